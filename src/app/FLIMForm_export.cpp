#include "app/FLIMForm.h"

#include "export/DataSetFile.h"
#include "export/PixelExport.h"
#include "export/Writers.h"
#include "platform/Dialogs.h"
#include "platform/ErrorReport.h"
#include "platform/NumberText.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>

#include <string>

// The export commands: each checks, asks the save dialog and hands the work to the core formats; a file
// that could not be written is reported and the command stops.
namespace {

const QString ErrorTitle = QStringLiteral("Error!!!");
const QString ExportTitle = QStringLiteral("Export selected traces");
constexpr int QorFilter = 3;

std::string LocalPath(const QString &fileName) {
  return QFile::encodeName(fileName).toStdString();
}

QString FailureText(const std::string &path, const std::string &reason) {
  return QString::fromStdString(
      flim::WriteFailureText(QFile::decodeName(path.c_str()).toStdString(), reason));
}

// The first message of the checks that guard "Save", or an empty text when every check passes.
QString SaveCheckMessage(const TFLIMForm &form) {
  const CFlimImage &sample = *form.sampleSet;
  if (form.CBBackg->isChecked()) {
    if (form.backgroundSet->pixelCount() != sample.pixelCount())
      return QStringLiteral("Image dimentions must agree!!!");
    if (form.backgroundSet->channelCount() != sample.channelCount())
      return QStringLiteral("Number of cannels must agree!!!");
  }
  if (!form.CBConv->isChecked())
    return {};
  if (form.RBScat->isChecked() || form.RBRef->isChecked()) {
    const std::int32_t pixels = form.referenceSet->pixelCount();
    if (pixels != 1 && pixels != sample.pixelCount())
      return QStringLiteral("Image dimentions must agree!!!");
    if (form.referenceSet->channelCount() != sample.channelCount())
      return QStringLiteral("Number of cannels must agree!!!");
  }
  if (form.RBRef->isChecked()) {
    try {
      flim::TextToReal(form.Edit2->text()); // only checked, never kept
    } catch (const flim::PlatformError &) {
      return QStringLiteral("You must enter correct reference life time!!!");
    }
  }
  return {};
}

// "ExportRef" and "ExportBG": channel sums of a set over the selection, appended to the chosen file.
void ExportSums(TFLIMForm &form, const CFlimImage &set, bool oneCurveTakenWhole) {
  form.SaveDialog1->setTitle(ExportTitle);
  if (!form.SaveDialog1->Execute())
    return;
  const auto sums = flim::ChannelSums(set, form.selectionMask, oneCurveTakenWhole);
  std::string written;
  std::string reason;
  if (!flim::WriteChannelSums(LocalPath(form.SaveDialog1->fileName()), form.SaveDialog1->filterIndex(), sums,
                              &written, &reason))
    form.dialogs().ShowError(FailureText(written, reason), ErrorTitle);
}

} // namespace

void TFLIMForm::BitBtn1Click() {
  const QString problem = SaveCheckMessage(*this);
  if (!problem.isEmpty()) {
    dialogs().ShowError(problem, ErrorTitle);
    return;
  }
  SaveDialog1->setTitle(QStringLiteral("Save QorFile"));
  SaveDialog1->setFilterIndex(QorFilter);
  if (!SaveDialog1->Execute())
    return;
  const std::string path = LocalPath(SaveDialog1->fileName());
  std::string reason;
  if (!flim::WriteDataSetFile(path, *sampleSet, selectionMask, selectedCount, &reason))
    dialogs().ShowError(FailureText(path, reason), ErrorTitle);
}

void TFLIMForm::BitBtn3Click() {
  SaveDialog1->setTitle(ExportTitle);
  if (!SaveDialog1->Execute())
    return;
  const std::string path = LocalPath(SaveDialog1->fileName());
  std::string reason;
  if (!flim::WritePixelExport(path, *sampleSet, selectionMask, &reason))
    dialogs().ShowError(FailureText(path, reason), ErrorTitle);
}

void TFLIMForm::BitBtn4Click() {
  ExportSums(*this, *referenceSet, true);
}

void TFLIMForm::BitBtn5Click() {
  ExportSums(*this, *backgroundSet, false);
}
