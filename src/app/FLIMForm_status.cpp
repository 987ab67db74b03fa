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

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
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

// The facts of a set as a table: what a user calls them, with units, and the data set's own names.
struct InfoRow {
  QString what;
  QString value;
  QString raw;
};

// The smallest and largest entry of the intensity map as it stands. The set's minIntensity() is not
// that: it starts at 65000 and keeps that value when every pixel holds more.
std::pair<std::int32_t, std::int32_t> IntensityRange(const CFlimImage &set) {
  if (!set.intensity() || set.intensitySize() == 0)
    return {0, 0};
  const auto [low, high] = std::minmax_element(set.intensity(), set.intensity() + set.intensitySize());
  return {*low, *high};
}

std::vector<InfoRow> InfoRows(const CFlimImage &set, const QString &file) {
  const auto [low, high] = IntensityRange(set);
  const QString ns = QStringLiteral(" ns");
  return {
      {"", "", "Name in the data set"},
      {"File", QFileInfo(file).fileName(), "file name"},
      {"Data block", QString::number(set.block()), "block"},
      {"Image size", QString("%1 x %2 pixels").arg(set.width()).arg(set.height()), "width x height"},
      {"Decay curves", QString::number(set.pixelCount()), "pixelCount"},
      {"Time channels", QString::number(set.channelCount()), "channelCount"},
      {"Channel width", QString::number(set.channelWidth(), 'g', 6) + ns, "channelWidth"},
      {"Time window", QString::number(static_cast<double>(set.timeWindow()), 'g', 6) + ns, "timeWindow"},
      {"Counts held in", QString("%1 bits").arg(set.countBits()), "countBits"},
      {"Smallest intensity", QString::number(low), "minimum of intensity"},
      {"Largest intensity", QString::number(high), "maxIntensity"},
      {"Sync rate", QString("%1 to %2 Hz").arg(set.minSyncRate()).arg(set.maxSyncRate()),
       "minSyncRate, maxSyncRate"},
      {"Count divisor", QString::number(set.countDivisor()), "countDivisor"},
      {"Measurement mode", QString::number(set.measMode()), "measMode"},
  };
}

// Columns padded for the dialog's fixed-pitch font.
QString InfoTable(const std::vector<InfoRow> &rows) {
  qsizetype whatWidth = 0;
  qsizetype valueWidth = 0;
  for (const InfoRow &row : rows) {
    whatWidth = std::max(whatWidth, row.what.size());
    valueWidth = std::max(valueWidth, row.value.size());
  }
  QString table;
  for (const InfoRow &row : rows)
    table += row.what.leftJustified(whatWidth + 2) + row.value.leftJustified(valueWidth + 2) + row.raw + "\n";
  return table;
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
    statusBar()->showMessage(flag, flim::MessageTime);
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
    statusBar()->showMessage("one curve: click the cell to see its decay", flim::MessageTime);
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
  // The table of the set as loaded, then the file as sdt-info reports it.
  if (!file.isEmpty())
    FileInfoDialog->Show("File information - " + QFileInfo(file).fileName(),
                         InfoTable(InfoRows(ViewedSet(), file)) + "\n" +
                             FileReport(flim::LocalPath(file), block));
}
