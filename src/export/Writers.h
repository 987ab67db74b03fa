#pragma once

#include "export/VectorTarget.h"

#include <cstdint>
#include <string>

// Whole vectors of numbers appended to a file, one value per line or as one MATLAB assignment line.
// Each writer answers false when the file could not be opened or written; reason, when given, then
// receives the system's reason.
namespace flim {

// For each value: the value, line end.
bool WriteIntList(const std::string &path, const std::uint32_t *values, std::int32_t count,
                  std::string *reason = nullptr);
// name=[v1,v2,...]; and a line end. With a count of 0 or less no element is read and the line is
// name=[]; so that a script reading the file still finds the assignment.
bool WriteMatlabIntVector(const std::string &path, const std::string &name, const std::uint32_t *values,
                          std::int32_t count, std::string *reason = nullptr);
bool WriteMatlabRealVector(const std::string &path, const std::string &name, const double *values,
                           std::int32_t count, std::string *reason = nullptr);
bool WriteRealList(const std::string &path, const double *values, std::int32_t count,
                   std::string *reason = nullptr);

// A vector export of a save dialog: the list or the MATLAB line of the vector "out", in the file that
// the form gives (VectorExportTarget). writtenPath, when given, receives that file.
bool WriteVectorExport(const std::string &fileName, VectorForm form, const std::uint32_t *values,
                       std::int32_t count, std::string *writtenPath = nullptr, std::string *reason = nullptr);
bool WriteVectorExport(const std::string &fileName, VectorForm form, const double *values, std::int32_t count,
                       std::string *writtenPath = nullptr, std::string *reason = nullptr);

// The text of the error box for a file that could not be written, naming the file and the reason:
// Cannot write the file "<path>": <reason>!!!
std::string WriteFailureText(const std::string &path, const std::string &reason);

} // namespace flim
