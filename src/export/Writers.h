#pragma once

#include "base/Result.h"
#include "export/VectorTarget.h"

#include <cstdint>
#include <string>

// Whole vectors of numbers appended to a file, one value per line or as one MATLAB assignment line.
// Each writer answers the failure, with the system's reason, when the file could not be opened or
// written.
namespace flim {

// For each value: the value, line end.
Status WriteIntList(const std::string &path, const std::uint32_t *values, std::int32_t count);
// name=[v1,v2,...]; and a line end. With a count of 0 or less no element is read and the line is
// name=[]; so that a script reading the file still finds the assignment.
Status WriteMatlabIntVector(const std::string &path, const std::string &name, const std::uint32_t *values,
                            std::int32_t count);
Status WriteMatlabRealVector(const std::string &path, const std::string &name, const double *values,
                             std::int32_t count);
Status WriteRealList(const std::string &path, const double *values, std::int32_t count);

// A vector export of a save dialog: the list or the MATLAB line of the vector "out", in the file that
// the form gives (VectorExportTarget).
Status WriteVectorExport(const std::string &fileName, VectorForm form, const std::uint32_t *values,
                         std::int32_t count);
Status WriteVectorExport(const std::string &fileName, VectorForm form, const double *values,
                         std::int32_t count);

// The text of the error box for a file that could not be written, naming the file and the reason:
// Cannot write the file "<path>": <reason>!!!
std::string WriteFailureText(const std::string &path, const std::string &reason);

} // namespace flim
