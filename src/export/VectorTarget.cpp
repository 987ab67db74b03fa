#include "export/VectorTarget.h"

namespace flim {

VectorTarget VectorExportTarget(const std::string &fileName, int filterIndex) {
  if (filterIndex == MatlabFilterIndex)
    return {fileName + ".m", VectorForm::Matlab};
  return {fileName, VectorForm::List};
}

} // namespace flim
