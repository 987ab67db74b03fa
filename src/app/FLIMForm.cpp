/*
 * Runs the main window: loads the sample, reference and background files, and keeps the controls
 * in step with the workbench state it inherits. Each load goes from a file dialog through
 * LoadFile, which reads away from the user-interface thread and then applies the result to the
 * state. The callers act on the outcome: a cancelled load puts the old name back, a refused one is
 * reported, and a finished one enables controls and joins the recent files. State changes come
 * back through FollowState, which sets the menu marks.
 */
#include "app/FLIMForm.h"

#include "app/LifetimeJobs.h"
#include "app/LocalFiles.h"
#include "app/PhasorForm.h"
#include "app/RecentFiles.h"
#include "platform/BusyProgress.h"
#include "platform/Chart.h"
#include "platform/Dialogs.h"
#include "platform/DrawGrid.h"
#include "view/ColourMap.h"
#include "workbench/Messages.h"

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

// The first step of the reference and background Loads: the dialog with their title, starting in the
// folder of their kind. False when the user cancels.
bool AskSetFile(TFLIMForm &form, const QString &title, const QString &folderKey) {
  // The same dialog serves the sample, reference and background loads, so title, folder, filter
  // and name are set anew before it opens.
  form.OpenDialog1->setTitle(title);
  form.OpenDialog1->setFolderKey(folderKey);
  form.OpenDialog1->setFilter("SDT file|*.sdt");
  form.OpenDialog1->setFileName({});
  return form.OpenDialog1->Execute();
}

} // namespace

// The layout comes first because FollowState uses the menu items without a null check.
TFLIMForm::TFLIMForm(flim::IDialogs &dialogs, QWidget *parent) : QMainWindow(parent), dialogs_(dialogs) {
  BuildLayout();
  Listen([this](flim::StateChange change) { FollowState(change); });
}

void TFLIMForm::FollowState(flim::StateChange change) {
  if (change == flim::StateChange::DisplayMode) {
    mMaxCnt->setChecked(displayMode() == flim::IntensityMode::Peak);
    mIntegr->setChecked(displayMode() == flim::IntensityMode::Sum);
  }
  // The contrast marks are set together with those of the shown set, so they match what contrast()
  // answers after the switch.
  if (change == flim::StateChange::ShownSet) {
    mSample->setChecked(shownSet() == flim::ShownSet::Sample);
    mRef->setChecked(shownSet() == flim::ShownSet::Reference);
    mBackg->setChecked(shownSet() == flim::ShownSet::Background);
    mFullRange->setChecked(contrast() == flim::Contrast::FullRange);
    mSaturated->setChecked(contrast() == flim::Contrast::Saturated);
    mSquareRoot->setChecked(contrast() == flim::Contrast::SquareRoot);
  }
}

TFLIMForm::~TFLIMForm() {
  // The phasor window listens to the state and a lifetime analysis reads it: both go while it exists,
  // before the state, a base of this window, is destroyed ahead of the window's children.
  LifetimeJobs->Cancel();
  // Deleting the child here also takes it off the parent's list, so Qt does not destroy it a
  // second time.
  delete PhasorForm;
}

// ToolKey gets each key first; what it does not take goes on. Return and the keypad's Enter press
// a button, other keys go to the base class.
void TFLIMForm::keyPressEvent(QKeyEvent *event) {
  if (ToolKey(event->key()))
    return;
  if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
    QMainWindow::keyPressEvent(event);
    return;
  }
  // The cast gives null when the focus is on something other than a push button, or nowhere, and
  // BitBtn1 stands in. If the button chosen is disabled, the key is used up without effect.
  auto *focused = qobject_cast<QPushButton *>(focusWidget());
  QPushButton *button = focused ? focused : BitBtn1;
  if (button->isEnabled())
    button->click();
}

void TFLIMForm::closeEvent(QCloseEvent *event) {
  QMainWindow::closeEvent(event);
  // Closing this window ends the program even while other windows are open, but not when the base
  // class leaves the event ignored.
  if (event->isAccepted())
    QCoreApplication::quit();
}

void TFLIMForm::Button1Click() {
  PrepareSampleLoad();
  if (OpenDialog1->Execute())
    LoadSampleFile();
}

// Reads the file into a result of its own and touches the sets only in Apply, after the read has
// ended. The reading lambda captures the path and block but not the window, so it cannot reach the
// state from the other thread. Holding the path by reference works because the result is waited
// for here.
TFLIMForm::LoadOutcome TFLIMForm::LoadFile(flim::SetRole role, const QString &fileName, int block,
                                           bool keepSelection) {
  const std::string path = flim::LocalPath(fileName);
  flim::WorkProgress progress;
  flim::Result<flim::SdtRead> read =
      flim::RunOffThread(this, "Loading " + QFileInfo(fileName).fileName() + " ...", loadFeedbackDelay,
                         progress, [&path, block](flim::WorkProgress &progress) {
                           flim::SdtLoadOptions options;
                           options.block = block;
                           options.progress = [&progress](std::int64_t done, std::int64_t total) {
                             return progress.Report(done, total);
                           };
                           return Read(path, options);
                         });
  // A cancel that comes after the reader has finished still counts: the finished read is dropped
  // for the cancelled error, and Apply sees no data.
  if (progress.cancelled())
    read = flim::Fail(flim::kSdtCancelled);
  // The file may have changed since its blocks were listed.
  blockLists_.erase(fileName);
  // A lifetime analysis reads the sets that are about to change.
  LifetimeJobs->Cancel();
  return Apply(role, path, std::move(read), keepSelection);
}

// The reason comes from the set itself, so this has to follow the load that was refused and be
// given the set of the same role.
void TFLIMForm::ReportRefusal(const CFlimImage &set) {
  dialogs_.ShowErrorWithDetail(flim::text::FileOpenError, flim::text::ErrorTitle,
                               QString::fromStdString(set.loadError()));
}

void TFLIMForm::PrepareSampleLoad() {
  // Must be taken before the base call below changes the mode; LoadSample gives it back when the
  // load is cancelled.
  modeBeforeLoad_ = displayMode();
  // The display mode goes back to photon sums even when the dialog is cancelled.
  WorkbenchState::PrepareSampleLoad();
  OpenDialog1->setTitle("Open Sample SDT File");
  OpenDialog1->setFolderKey("sample");
}

void TFLIMForm::LoadSampleFile() {
  LoadSample(OpenDialog1->fileName(), 1, false);
}

// Needs PrepareSampleLoad to have run before it, as a cancelled load restores the mode kept there.
// The new name is shown while the file is being read.
void TFLIMForm::LoadSample(const QString &fileName, int block, bool keepSelection) {
  const QString shown = Edit1->text();
  Edit1->setText(fileName);
  const LoadOutcome outcome = LoadFile(flim::SetRole::Sample, fileName, block, keepSelection);
  if (outcome == LoadOutcome::Cancelled) {
    // The set loaded before stays, and with it its name and display mode.
    Edit1->setText(shown);
    RestoreDisplayMode(modeBeforeLoad_);
    return;
  }
  // Unlike a cancel, a refusal leaves the new file's name in the field and the display mode as
  // PrepareSampleLoad set it.
  if (outcome == LoadOutcome::Refused) {
    ReportRefusal(*sampleSet);
    return;
  }
  DGImage->setEnabled(true);
  FitNewSize();
  DGImage->SetColCount(sampleSet->width());
  DGImage->SetRowCount(sampleSet->height());
  DGImage->Invalidate();
  CBBackg->setEnabled(true);
  CBConv->setEnabled(true);
  BitBtn3->setEnabled(true);
  LNum->setText(QString::number(selectedCount));
  LMaxInt->setText(QString::number(sampleSet->maxIntensity()));
  ShowLoadedSample();
  MarkPreviewEarlier(flim::SetRole::Sample);
  // The sample's size may have changed, so the other two sets are flagged again although they were
  // not loaded.
  FlagSetSize(flim::SetRole::Reference, false);
  FlagSetSize(flim::SetRole::Background, false);
  flim::AddRecentFile(flim::RecentKind::Sample, fileName);
}

void TFLIMForm::Button2Click() {
  if (AskSetFile(*this, "Open Scater/Refernce File", "reference"))
    OpenReferenceFile(OpenDialog1->fileName());
}

// The old name returns after a cancel alone; a refused file's name stays in the field.
void TFLIMForm::OpenReferenceFile(const QString &fileName) {
  const QString shown = EdRefName->text();
  EdRefName->setText(fileName);
  if (LoadReference(fileName, 1) == LoadOutcome::Cancelled)
    EdRefName->setText(shown);
}

TFLIMForm::LoadOutcome TFLIMForm::LoadReference(const QString &fileName, int block) {
  const LoadOutcome outcome = LoadFile(flim::SetRole::Reference, fileName, block);
  if (outcome == LoadOutcome::Refused)
    ReportRefusal(*referenceSet);
  // Refused and cancelled loads both end here, so the menu item, the button and the recent files
  // change for a loaded file only.
  if (outcome != LoadOutcome::Loaded)
    return outcome;
  // The caption is taken from the radio buttons at the moment of loading; clicking the other one
  // later does not change it until the next load. With neither checked it stays as it was.
  if (RBScat->isChecked())
    mRef->setText("Scater");
  if (RBRef->isChecked())
    mRef->setText("Reference");
  mRef->setEnabled(true);
  // No repaint of its own, but the next one, whatever asks for it, shows the new map.
  DGImage->ForgetColours();
  BitBtn4->setEnabled(true);
  MarkPreviewEarlier(flim::SetRole::Reference);
  FlagSetSize(flim::SetRole::Reference, true);
  flim::AddRecentFile(flim::RecentKind::Reference, fileName);
  return outcome;
}

void TFLIMForm::Button3Click() {
  if (AskSetFile(*this, "Open Bacground File", "background"))
    OpenBackgroundFile(OpenDialog1->fileName());
}

void TFLIMForm::OpenBackgroundFile(const QString &fileName) {
  const QString shown = Edit3->text();
  Edit3->setText(fileName);
  if (LoadBackground(fileName, 1) == LoadOutcome::Cancelled)
    Edit3->setText(shown);
}

TFLIMForm::LoadOutcome TFLIMForm::LoadBackground(const QString &fileName, int block) {
  // A refused file leaves an empty set in place of the old one; a cancelled load keeps the old one.
  const LoadOutcome outcome = LoadFile(flim::SetRole::Background, fileName, block);
  if (outcome == LoadOutcome::Cancelled)
    return outcome;
  // Also a refused file changes what the background view paints (an empty set).
  DGImage->ForgetColours();
  if (outcome == LoadOutcome::Refused) {
    ReportRefusal(*backgroundSet);
    return outcome;
  }
  // Reached by a loaded file only, so a refused one neither enables these controls nor enters the
  // recent files.
  mBackg->setEnabled(true);
  BitBtn5->setEnabled(true);
  MarkPreviewEarlier(flim::SetRole::Background);
  FlagSetSize(flim::SetRole::Background, true);
  flim::AddRecentFile(flim::RecentKind::Background, fileName);
  return outcome;
}

void TFLIMForm::CBConvClick() {
  const bool on = CBConv->isChecked();
  // The casts give the list one element type, which a loop over a braced list needs.
  for (QWidget *w : {static_cast<QWidget *>(GBConv), static_cast<QWidget *>(RBScat),
                     static_cast<QWidget *>(RBRef), static_cast<QWidget *>(EdRefName)})
    w->setEnabled(on);
  // With neither kind chosen, Button2 is left as it is; RBScatClick enables it once one is picked.
  if (RBScat->isChecked() || RBRef->isChecked())
    Button2->setEnabled(on);
  Label1->setEnabled(on);
  Label3->setEnabled(on);
  Edit2->setEnabled(on);
  LRefUnit->setEnabled(on);
}

void TFLIMForm::CBBackgClick() {
  const bool on = CBBackg->isChecked();
  Label4->setEnabled(on);
  Edit3->setEnabled(on);
  Button3->setEnabled(on);
}

// Serves both radio buttons: it reads the state of RBRef rather than which one was clicked. The
// fields hidden here are enabled separately, by CBConvClick.
void TFLIMForm::RBScatClick() {
  Label3->setVisible(RBRef->isChecked());
  Edit2->setVisible(RBRef->isChecked());
  LRefUnit->setVisible(RBRef->isChecked());
  Button2->setEnabled(true);
}

void TFLIMForm::RBRefClick() {
  RBScatClick();
}

// The menu marks are not set here but in FollowState, when the state reports the change of set;
// the grid has to be asked to repaint.
void TFLIMForm::mSampleClick() {
  SetShownSet(flim::ShownSet::Sample);
  DGImage->Invalidate();
}

void TFLIMForm::mRefClick() {
  SetShownSet(flim::ShownSet::Reference);
  DGImage->Invalidate();
}

void TFLIMForm::mBackgClick() {
  SetShownSet(flim::ShownSet::Background);
  DGImage->Invalidate();
}

void TFLIMForm::Chart1DblClick() {
  // The chart alone holds the scale, so there is no second copy to keep in step.
  Chart1->SetLogarithmic(!Chart1->Logarithmic());
}
