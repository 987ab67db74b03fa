#include "export/Writers.h"

#include "export/TextStream.h"

namespace flim {

namespace {

template <typename T>
bool WriteMatlabVector(const std::string &path, const std::string &name, const T *values, std::int32_t count,
                       std::string *reason) {
  TextStream out(path, OpenMode::Append);
  out << name << "=[";
  for (std::int32_t i = 0; i < count; ++i) {
    if (i > 0)
      out << ",";
    out << values[i];
  }
  (out << "];").EndLine();
  return out.Close(reason);
}

} // namespace

bool WriteIntList(const std::string &path, const std::uint32_t *values, std::int32_t count,
                  std::string *reason) {
  TextStream out(path, OpenMode::Append);
  for (std::int32_t i = 0; i < count && !out.failed(); ++i)
    (out << values[i]).EndLine();
  return out.Close(reason);
}

bool WriteMatlabIntVector(const std::string &path, const std::string &name, const std::uint32_t *values,
                          std::int32_t count, std::string *reason) {
  return WriteMatlabVector(path, name, values, count, reason);
}

bool WriteMatlabRealVector(const std::string &path, const std::string &name, const double *values,
                           std::int32_t count, std::string *reason) {
  return WriteMatlabVector(path, name, values, count, reason);
}

bool WriteRealList(const std::string &path, const double *values, std::int32_t count, std::string *reason) {
  TextStream out(path, OpenMode::Append);
  if (count > 0)
    out.WriteReals(values, static_cast<std::size_t>(count), "\n");
  return out.Close(reason);
}

std::string WriteFailureText(const std::string &path, const std::string &reason) {
  return "Cannot write the file \"" + path + "\": " + reason + "!!!";
}

} // namespace flim
