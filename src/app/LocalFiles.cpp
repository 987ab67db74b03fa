#include "app/LocalFiles.h"

#include "export/Writers.h"

namespace flim {

QString WriteFailureBoxText(const std::string &localPath, const std::string &reason) {
  return QString::fromStdString(WriteFailureText(QFile::decodeName(localPath.c_str()).toStdString(), reason));
}

} // namespace flim
