#include "app/FLIMForm.h"

#include "app/LocalFiles.h"
#include "data/DataSetReport.h"
#include "data/SdtReader.h"
#include "platform/TextDialog.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLabel>

#include <cstdint>
#include <string>
#include <vector>

// What is loaded: the sample in the status line and the caption, and the report of sdt-info for the
// file of the set the grid shows.
namespace {

// The photons of all pixels: right after a Load the intensities are photon sums.
std::int64_t PhotonTotal(const CFlimImage &set) {
  std::int64_t total = 0;
  for (std::size_t i = 0; set.intensity() && i < set.intensitySize(); ++i)
    total += set.intensity()[i];
  return total;
}

// As sdt-info prints it for the file and block of a set: read afresh, so that the window's own set
// (its display mode, its selection) stays as it is.
QString FileReport(const std::string &path, int block) {
  const flim::FileReport report = flim::ReportFile(path, block);
  const std::string head = report.refusal.empty() ? report.dataSet : path + ": " + report.refusal + "\n";
  return QString::fromStdString(head + report.blocks);
}

} // namespace

void TFLIMForm::ShowLoadedSample() {
  const CFlimImage &set = *sampleSet;
  const std::string &path = FileOf(flim::SetRole::Sample);
  const QString name = QFileInfo(QFile::decodeName(path.c_str())).fileName();
  const auto blocks = flim::ListSdtBlocks(path.c_str(), nullptr, false);
  setWindowTitle("FLIM - " + name);
  StatusSample->setText(
      QString("%1   %2 x %3 x %4   channel %5 ns   window %6 ns   block %7 of %8   %9 photons")
          .arg(name)
          .arg(set.width())
          .arg(set.height())
          .arg(set.channelCount())
          .arg(set.channelWidth(), 0, 'g', 4)
          .arg(static_cast<double>(set.timeWindow()), 0, 'g', 4)
          .arg(set.block())
          .arg(std::max<std::size_t>(blocks.size(), 1))
          .arg(PhotonTotal(set)));
}

const CFlimImage &TFLIMForm::ViewedSet() const {
  return Shown();
}

QString TFLIMForm::ViewedFile(int *block) const {
  if (block)
    *block = std::max(Shown().block(), 1);
  return QFile::decodeName(FileOf(shownSet()).c_str());
}

void TFLIMForm::mFileInfoClick() {
  int block = 1;
  const QString file = ViewedFile(&block);
  if (!file.isEmpty())
    FileInfoDialog->Show("File information - " + QFileInfo(file).fileName(),
                         FileReport(flim::LocalPath(file), block));
}
