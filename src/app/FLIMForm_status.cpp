#include "app/FLIMForm.h"

#include "app/LocalFiles.h"
#include "data/DataSetReport.h"
#include "data/SdtReader.h"
#include "export/SaveChecks.h"
#include "platform/TextDialog.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>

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

QString SizeText(const CFlimImage &set) {
  return QString("%1 x %2 pixels of %3")
      .arg(set.width())
      .arg(set.height())
      .arg(flim::Counted(set.channelCount(), "channel"));
}

} // namespace

void TFLIMForm::FlagSetSize(flim::SetRole role, bool tell) {
  const bool reference = role == flim::SetRole::Reference;
  QLineEdit *field = reference ? EdRefName : Edit3;
  const CFlimImage &set = reference ? *referenceSet : *backgroundSet;
  // The very checks of "Save", so that the flag and the refusal never disagree.
  flim::SaveOptions options;
  options.convolution = options.scatter = reference;
  options.background = !reference;
  const flim::Status fits = flim::CheckSave(*sampleSet, set, set, options);
  const QString tip = field->property(flim::BaseToolTip).toString();
  if (fits || set.pixelCount() == 0) {
    field->setToolTip(tip);
    return;
  }
  const QString name = QFileInfo(QFile::decodeName(FileOf(role).c_str())).fileName();
  const QString flag =
      QString("%1 holds %2, the sample %3: \"Save\" will refuse it (%4)")
          .arg(name, SizeText(set), SizeText(*sampleSet), QString::fromStdString(fits.error()));
  field->setToolTip(tip + "\n" + flag);
  if (tell)
    statusBar()->showMessage(flag);
}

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
  // A single curve fills one cell, which is easy to take for an empty grid.
  if (set.pixelCount() == 1)
    statusBar()->showMessage("one curve: click the cell to see its decay");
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
