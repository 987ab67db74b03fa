#include "app/FLIMForm.h"

#include "platform/BusyProgress.h"
#include "platform/Chart.h"
#include "platform/Dialogs.h"
#include "platform/DrawGrid.h"
#include "view/ColourMap.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace {

const QString ErrorTitle = QStringLiteral("Error!!!");
const QString FileOpenError = QStringLiteral("File open error!!!");

// The first steps of the reference and background Loads: the dialog with their title, and the chosen
// name shown in the group's field. False when the user cancels.
bool AskSetFile(TFLIMForm &form, const QString &title, QLineEdit *nameField) {
  form.OpenDialog1->setTitle(title);
  form.OpenDialog1->setFilter("SDT file|*.sdt");
  form.OpenDialog1->setFileName({});
  if (!form.OpenDialog1->Execute())
    return false;
  nameField->setText(form.OpenDialog1->fileName());
  return true;
}

// The view menu: the chosen set's item alone is checked, and the grid repaints with that set.
void ShowView(TFLIMForm &form, QAction *view) {
  for (QAction *item : {form.mSample, form.mRef, form.mBackg})
    item->setChecked(item == view);
  form.DGImage->Invalidate();
}

} // namespace

TFLIMForm::TFLIMForm(flim::IDialogs &dialogs, QWidget *parent) : QMainWindow(parent), dialogs_(dialogs) {
  BuildLayout();
  sampleSet = std::make_unique<CFlimImage>();
  referenceSet = std::make_unique<CFlimImage>();
  backgroundSet = std::make_unique<CFlimImage>();
  sampleColours.assign(flim::StartCells, flim::StartColour);
  selectedCount = 0;
}

TFLIMForm::~TFLIMForm() = default;

void TFLIMForm::keyPressEvent(QKeyEvent *event) {
  if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
    QMainWindow::keyPressEvent(event);
    return;
  }
  auto *focused = qobject_cast<QPushButton *>(focusWidget());
  QPushButton *button = focused ? focused : BitBtn1;
  if (button->isEnabled())
    button->click();
}

void TFLIMForm::closeEvent(QCloseEvent *event) {
  QMainWindow::closeEvent(event);
  if (event->isAccepted())
    QCoreApplication::quit();
}

void TFLIMForm::Button1Click() {
  PrepareSampleLoad();
  if (OpenDialog1->Execute())
    LoadSampleFile();
}

TFLIMForm::LoadOutcome TFLIMForm::LoadFile(CFlimImage &set, const QString &fileName, int block) {
  flim::BusyProgress progress(this, "Loading " + QFileInfo(fileName).fileName() + " ...", loadFeedbackDelay);
  flim::SdtLoadOptions options;
  options.block = block;
  options.progress = [&progress](std::int64_t done, std::int64_t total) {
    return progress.Report(done, total);
  };
  // The file may have changed since its blocks were listed.
  blockLists_.erase(fileName);
  if (set.LoadSdt(QFile::encodeName(fileName).constData(), options))
    return LoadOutcome::Loaded;
  return set.loadError() == flim::kSdtCancelled ? LoadOutcome::Cancelled : LoadOutcome::Refused;
}

void TFLIMForm::ReportRefusal(const CFlimImage &set) {
  dialogs_.ShowErrorWithDetail(FileOpenError, ErrorTitle, QString::fromStdString(set.loadError()));
}

void TFLIMForm::PrepareSampleLoad() {
  peaksBeforeLoad_ = mMaxCnt->isChecked();
  // The display mode goes back to photon sums even when the dialog is cancelled.
  mMaxCnt->setChecked(false);
  mIntegr->setChecked(true);
  OpenDialog1->setTitle("Open Sample SDT File");
}

void TFLIMForm::LoadSampleFile() {
  LoadSample(OpenDialog1->fileName(), 1, false);
}

void TFLIMForm::LoadSample(const QString &fileName, int block, bool keepSelection) {
  const QString shown = Edit1->text();
  const int width = sampleSet->width();
  const int height = sampleSet->height();
  Edit1->setText(fileName);
  const LoadOutcome outcome = LoadFile(*sampleSet, fileName, block);
  if (outcome == LoadOutcome::Cancelled) {
    // The set loaded before stays, and with it its name and display mode.
    Edit1->setText(shown);
    mMaxCnt->setChecked(peaksBeforeLoad_);
    mIntegr->setChecked(!peaksBeforeLoad_);
    return;
  }
  if (outcome == LoadOutcome::Refused) {
    ReportRefusal(*sampleSet);
    return;
  }
  sampleSet->ComputeIntensity(1);
  sumTrace.assign(static_cast<std::size_t>(std::max<int>(sampleSet->channelCount(), 0)), 0.0);
  // Another block of the same image keeps the pixels picked on the one before.
  if (keepSelection && sampleSet->width() == width && sampleSet->height() == height)
    flim::CarrySelection(selection(), *sampleSet);
  else
    flim::ClearSelection(selection(), *sampleSet);
  DGImage->setEnabled(true);
  DGImage->SetColCount(sampleSet->width());
  DGImage->SetRowCount(sampleSet->height());
  DGImage->Invalidate();
  CBBackg->setEnabled(true);
  CBConv->setEnabled(true);
  BitBtn3->setEnabled(true);
  LNum->setText(QString::number(selectedCount));
  LMaxInt->setText(QString::number(sampleSet->maxIntensity()));
  sampleFile_ = fileName;
  ShowLoadedSample();
}

void TFLIMForm::Button2Click() {
  const QString shown = EdRefName->text();
  if (!AskSetFile(*this, "Open Scater/Refernce File", EdRefName))
    return;
  if (LoadReference(OpenDialog1->fileName(), 1) == LoadOutcome::Cancelled)
    EdRefName->setText(shown);
}

TFLIMForm::LoadOutcome TFLIMForm::LoadReference(const QString &fileName, int block) {
  const LoadOutcome outcome = LoadFile(*referenceSet, fileName, block);
  if (outcome == LoadOutcome::Refused)
    ReportRefusal(*referenceSet);
  if (outcome != LoadOutcome::Loaded)
    return outcome;
  if (RBScat->isChecked())
    mRef->setText("Scater");
  if (RBRef->isChecked())
    mRef->setText("Reference");
  mRef->setEnabled(true);
  referenceFile_ = fileName;
  referenceSet->ComputeIntensity(0);
  referenceColours = flim::BuildColourMap(*referenceSet, nullptr);
  // No repaint of its own, but the next one, whatever asks for it, shows the new map.
  DGImage->ForgetColours();
  BitBtn4->setEnabled(true);
  return outcome;
}

void TFLIMForm::Button3Click() {
  const QString shown = Edit3->text();
  if (!AskSetFile(*this, "Open Bacground File", Edit3))
    return;
  if (LoadBackground(OpenDialog1->fileName(), 1) == LoadOutcome::Cancelled)
    Edit3->setText(shown);
}

TFLIMForm::LoadOutcome TFLIMForm::LoadBackground(const QString &fileName, int block) {
  // A refused file leaves an empty set in place of the old one; a cancelled load keeps the old one.
  auto loaded = std::make_unique<CFlimImage>();
  const LoadOutcome outcome = LoadFile(*loaded, fileName, block);
  if (outcome == LoadOutcome::Cancelled)
    return outcome;
  backgroundSet = std::move(loaded);
  // Also a refused file changes what the background view paints (an empty set).
  DGImage->ForgetColours();
  backgroundFile_.clear();
  if (outcome == LoadOutcome::Refused) {
    ReportRefusal(*backgroundSet);
    return outcome;
  }
  mBackg->setEnabled(true);
  backgroundFile_ = fileName;
  backgroundSet->ComputeIntensity(0);
  backgroundColours = flim::BuildColourMap(*backgroundSet, nullptr);
  BitBtn5->setEnabled(true);
  return outcome;
}

void TFLIMForm::CBConvClick() {
  const bool on = CBConv->isChecked();
  for (QWidget *w : {static_cast<QWidget *>(GBConv), static_cast<QWidget *>(RBScat),
                     static_cast<QWidget *>(RBRef), static_cast<QWidget *>(EdRefName)})
    w->setEnabled(on);
  if (RBScat->isChecked() || RBRef->isChecked())
    Button2->setEnabled(on);
  Label1->setEnabled(on);
  Label3->setEnabled(on);
  Edit2->setEnabled(on);
}

void TFLIMForm::CBBackgClick() {
  const bool on = CBBackg->isChecked();
  Label4->setEnabled(on);
  Edit3->setEnabled(on);
  Button3->setEnabled(on);
}

void TFLIMForm::RBScatClick() {
  Label3->setVisible(RBRef->isChecked());
  Edit2->setVisible(RBRef->isChecked());
  Button2->setEnabled(true);
}

void TFLIMForm::RBRefClick() {
  RBScatClick();
}

void TFLIMForm::mSampleClick() {
  ShowView(*this, mSample);
}

void TFLIMForm::mRefClick() {
  ShowView(*this, mRef);
}

void TFLIMForm::mBackgClick() {
  ShowView(*this, mBackg);
}

void TFLIMForm::Chart1DblClick() {
  Chart1->SetLogarithmic(!Chart1->Logarithmic());
}
