/*
 * Appends vectors of numbers to text files, each call through a TextStream of its own. The
 * save-dialog entry points share one template, which asks VectorExportTarget for the path and form
 * and then picks the MATLAB line or the list writer for the element type. The stream keeps its
 * first failure and ignores later writes, so a writer's result is the Status of Close.
 */
#include "export/Writers.h"

#include "export/TextStream.h"
#include "export/VectorTarget.h"

#include <type_traits>

namespace flim {

namespace {

template <typename T>
Status WriteMatlabVector(const std::string &path, const std::string &name, const T *values,
                         std::int32_t count) {
  TextStream out(path, OpenMode::Append);
  out << name << "=[";
  for (std::int32_t i = 0; i < count; ++i) {
    // The comma goes before each value but the first: 3 and 5 give name=[3,5]; with none trailing.
    if (i > 0)
      out << ",";
    out << values[i];
  }
  (out << "];").EndLine();
  return out.Close();
}

template <typename T>
Status WriteVectorExportOf(const std::string &fileName, VectorForm form, const T *values,
                           std::int32_t count) {
  const VectorTarget target = VectorExportTarget(fileName, form);
  if (target.form == VectorForm::Matlab)
    return WriteMatlabVector(target.path, "out", values, count);
  // Needs if constexpr: each list writer takes one element type, so the branch not chosen would
  // not compile.
  if constexpr (std::is_same_v<T, double>)
    return WriteRealList(target.path, values, count);
  else
    return WriteIntList(target.path, values, count);
}

} // namespace

Status WriteIntList(const std::string &path, const std::uint32_t *values, std::int32_t count) {
  TextStream out(path, OpenMode::Append);
  // Stops at the first failure, as later writes would do nothing.
  for (std::int32_t i = 0; i < count && !out.failed(); ++i)
    (out << values[i]).EndLine();
  return out.Close();
}

Status WriteMatlabIntVector(const std::string &path, const std::string &name, const std::uint32_t *values,
                            std::int32_t count) {
  return WriteMatlabVector(path, name, values, count);
}

Status WriteMatlabRealVector(const std::string &path, const std::string &name, const double *values,
                             std::int32_t count) {
  return WriteMatlabVector(path, name, values, count);
}

Status WriteRealList(const std::string &path, const double *values, std::int32_t count) {
  TextStream out(path, OpenMode::Append);
  // A negative count must not reach the cast, which would make it a huge length. The separator
  // also follows the last value, as in WriteIntList.
  if (count > 0)
    out.WriteReals(values, static_cast<std::size_t>(count), "\n");
  return out.Close();
}

Status WriteVectorExport(const std::string &fileName, VectorForm form, const std::uint32_t *values,
                         std::int32_t count) {
  return WriteVectorExportOf(fileName, form, values, count);
}

Status WriteVectorExport(const std::string &fileName, VectorForm form, const double *values,
                         std::int32_t count) {
  return WriteVectorExportOf(fileName, form, values, count);
}

std::string WriteFailureText(const std::string &path, const std::string &reason) {
  return "Cannot write the file \"" + path + "\": " + reason + "!!!";
}

} // namespace flim
