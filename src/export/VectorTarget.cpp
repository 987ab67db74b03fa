/*
 * Turns a file name and a form into the path and form that a vector export writes.
 */
#include "export/VectorTarget.h"

namespace flim {

VectorTarget VectorExportTarget(const std::string &fileName, VectorForm form) {
  if (form == VectorForm::Matlab)
    return {fileName + ".m", VectorForm::Matlab};
  return {fileName, VectorForm::List};
}

} // namespace flim
