#include "app/FLIMForm.h"

#include "app/LocalFiles.h"
#include "export/DataSetFile.h"
#include "export/PixelExport.h"
#include "export/SaveChecks.h"
#include "export/Writers.h"
#include "platform/Dialogs.h"
#include "platform/NumberText.h"
#include "workbench/Messages.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QStatusBar>

#include <algorithm>
#include <string>

// The export commands: each checks, asks the save dialog and hands the work to the core formats; a file
// that could not be written is reported and the command stops.
namespace {

const QString ErrorTitle = flim::text::ErrorTitle;
const QString ExportTitle = QStringLiteral("Export selected traces");
constexpr int QorFilter = 3;

flim::SaveOptions SaveOptionsOf(const TFLIMForm &form) {
  flim::SaveOptions options;
  options.background = form.CBBackg->isChecked();
  options.convolution = form.CBConv->isChecked();
  options.scatter = form.RBScat->isChecked();
  options.reference = form.RBRef->isChecked();
  double lifetime = 0;
  if (flim::TextToReal(form.Edit2->text(), flim::DecimalSeparator(), lifetime))
    options.referenceLifetime = lifetime; // only checked, never kept
  return options;
}

// The shared dialog opens on the command's own last name, so that an export never offers the name of
// a data-set file (or the other way round); the filter index stays shared, it decides the forms.
bool AskName(flim::FileDialog &dialog, const QString &title, QString &lastName) {
  dialog.setTitle(title);
  dialog.setFileName(lastName);
  if (!dialog.Execute())
    return false;
  lastName = dialog.fileName();
  return true;
}

// Selected pixels among those of set: the ones whose curves a sum or an export takes.
long long SelectedIn(const CFlimImage &set, const std::vector<std::uint8_t> &mask) {
  const auto pixels = static_cast<std::size_t>(std::max(set.pixelCount(), 0));
  const auto end = mask.begin() + static_cast<std::ptrdiff_t>(std::min(mask.size(), pixels));
  return std::count_if(mask.begin(), end, [](std::uint8_t entry) { return entry != 0; });
}

QString PixelsAndChannels(long long pixels, int channels) {
  return flim::Counted(pixels, "pixel") + " x " + flim::Counted(channels, "channel");
}

void ShowWritten(TFLIMForm &form, const std::string &path, const QString &holds, flim::WriteKind kind) {
  form.statusBar()->showMessage(flim::WrittenMessage(path, holds, kind), flim::MessageTime);
}

// "ExportRef" and "ExportBG": channel sums of a set over the selection, appended to the chosen file.
void ExportSums(TFLIMForm &form, const CFlimImage &set, bool oneCurveTakenWhole, QString &lastName) {
  if (!AskName(*form.SaveDialog1, ExportTitle, lastName))
    return;
  const auto sums = flim::ChannelSums(set, form.selectionMask, oneCurveTakenWhole);
  const flim::VectorForm vectorForm = flim::VectorFormOfFilter(form.SaveDialog1->filterIndex());
  const std::string name = flim::LocalPath(form.SaveDialog1->fileName());
  const std::string target = flim::VectorExportTarget(name, vectorForm).path;
  if (const flim::Status written = flim::WriteChannelSums(name, vectorForm, sums); !written) {
    form.dialogs().ShowError(flim::WriteFailureBoxText(target, written.error()), ErrorTitle);
    return;
  }
  const bool whole = oneCurveTakenWhole && set.pixelCount() == 1;
  const QString over = whole ? "its one curve" : flim::Counted(SelectedIn(set, form.selectionMask), "pixel");
  ShowWritten(form, target,
              QString("sums of %1 over %2").arg(flim::Counted(set.channelCount(), "channel"), over),
              flim::WriteKind::Appended);
}

} // namespace

void TFLIMForm::BitBtn1Click() {
  if (const flim::Status checked =
          flim::CheckSave(*sampleSet, *referenceSet, *backgroundSet, SaveOptionsOf(*this));
      !checked) {
    dialogs().ShowError(QString::fromStdString(checked.error()), ErrorTitle);
    return;
  }
  SaveDialog1->setFilterIndex(QorFilter);
  if (!AskName(*SaveDialog1, QStringLiteral("Save QorFile"), saveName_))
    return;
  const std::string path = flim::LocalPath(SaveDialog1->fileName());
  if (!flim::MayReplace(dialogs(), SaveDialog1->title(), path))
    return;
  if (const flim::Status written = flim::WriteDataSetFile(path, *sampleSet, selectionMask, selectedCount);
      !written) {
    dialogs().ShowError(flim::WriteFailureBoxText(path, written.error()), ErrorTitle);
    return;
  }
  ShowWritten(*this, path,
              QString("data set of %1 x %2 pixels, %3 selected, %4")
                  .arg(sampleSet->width())
                  .arg(sampleSet->height())
                  .arg(selectedCount)
                  .arg(flim::Counted(sampleSet->channelCount(), "channel")),
              flim::WriteKind::Replaced);
}

void TFLIMForm::BitBtn3Click() {
  if (!AskName(*SaveDialog1, ExportTitle, pixelsName_))
    return;
  const std::string path = flim::LocalPath(SaveDialog1->fileName());
  if (!flim::MayReplace(dialogs(), SaveDialog1->title(), path))
    return;
  if (const flim::Status written = flim::WritePixelExport(path, *sampleSet, selectionMask); !written) {
    dialogs().ShowError(flim::WriteFailureBoxText(path, written.error()), ErrorTitle);
    return;
  }
  ShowWritten(*this, path,
              PixelsAndChannels(SelectedIn(*sampleSet, selectionMask), sampleSet->channelCount()),
              flim::WriteKind::Replaced);
}

void TFLIMForm::BitBtn4Click() {
  ExportSums(*this, *referenceSet, true, referenceName_);
}

void TFLIMForm::BitBtn5Click() {
  ExportSums(*this, *backgroundSet, false, backgroundName_);
}
