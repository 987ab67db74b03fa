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

// "ExportRef" and "ExportBG": channel sums of a set over the selection, appended to the chosen file.
void ExportSums(TFLIMForm &form, const CFlimImage &set, bool oneCurveTakenWhole) {
  form.SaveDialog1->setTitle(ExportTitle);
  if (!form.SaveDialog1->Execute())
    return;
  const auto sums = flim::ChannelSums(set, form.selectionMask, oneCurveTakenWhole);
  const flim::VectorForm vectorForm = flim::VectorFormOfFilter(form.SaveDialog1->filterIndex());
  const std::string name = flim::LocalPath(form.SaveDialog1->fileName());
  if (const flim::Status written = flim::WriteChannelSums(name, vectorForm, sums); !written)
    form.dialogs().ShowError(
        flim::WriteFailureBoxText(flim::VectorExportTarget(name, vectorForm).path, written.error()),
        ErrorTitle);
}

} // namespace

void TFLIMForm::BitBtn1Click() {
  if (const flim::Status checked =
          flim::CheckSave(*sampleSet, *referenceSet, *backgroundSet, SaveOptionsOf(*this));
      !checked) {
    dialogs().ShowError(QString::fromStdString(checked.error()), ErrorTitle);
    return;
  }
  SaveDialog1->setTitle(QStringLiteral("Save QorFile"));
  SaveDialog1->setFilterIndex(QorFilter);
  if (!SaveDialog1->Execute())
    return;
  const std::string path = flim::LocalPath(SaveDialog1->fileName());
  if (const flim::Status written = flim::WriteDataSetFile(path, *sampleSet, selectionMask, selectedCount);
      !written)
    dialogs().ShowError(flim::WriteFailureBoxText(path, written.error()), ErrorTitle);
}

void TFLIMForm::BitBtn3Click() {
  SaveDialog1->setTitle(ExportTitle);
  if (!SaveDialog1->Execute())
    return;
  const std::string path = flim::LocalPath(SaveDialog1->fileName());
  if (const flim::Status written = flim::WritePixelExport(path, *sampleSet, selectionMask); !written)
    dialogs().ShowError(flim::WriteFailureBoxText(path, written.error()), ErrorTitle);
}

void TFLIMForm::BitBtn4Click() {
  ExportSums(*this, *referenceSet, true);
}

void TFLIMForm::BitBtn5Click() {
  ExportSums(*this, *backgroundSet, false);
}
