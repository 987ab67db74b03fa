#include "app/FLIMForm.h"

#include "app/RecentFiles.h"
#include "platform/Dialogs.h"
#include "platform/ErrorReport.h"
#include "workbench/Messages.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>

// File > "Open recent": the samples first, the scatter/reference and background sets in submenus of
// their own. The lists are read as the menu opens, so that a second window's loads show too.
namespace {

void FillList(TFLIMForm &form, QMenu *menu, flim::RecentKind kind, bool offered) {
  const QStringList files = flim::RecentFiles(kind);
  for (const QString &file : files) {
    QAction *item = menu->addAction(QDir::toNativeSeparators(file));
    item->setToolTip(file);
    item->setEnabled(offered);
    QObject::connect(item, &QAction::triggered, &form,
                     [&form, kind, file] { flim::RunHandler([&] { form.OpenRecent(kind, file); }); });
  }
  if (files.isEmpty())
    menu->addAction("(none)")->setEnabled(false);
}

} // namespace

void TFLIMForm::FillRecentMenu() {
  // The lines go with their menus; the two submenus stay and only come back below the samples.
  for (QMenu *menu : {mOpenRecent, mRecentReference, mRecentBackground})
    menu->clear();
  FillList(*this, mOpenRecent, flim::RecentKind::Sample, Button1->isEnabled());
  mOpenRecent->addSeparator();
  mOpenRecent->addMenu(mRecentReference);
  mOpenRecent->addMenu(mRecentBackground);
  FillList(*this, mRecentReference, flim::RecentKind::Reference, Button2->isEnabled());
  FillList(*this, mRecentBackground, flim::RecentKind::Background, Button3->isEnabled());
}

void TFLIMForm::OpenRecent(flim::RecentKind kind, const QString &fileName) {
  // A file moved or deleted since: the sets loaded stay, and the stale line goes.
  if (!QFileInfo(fileName).isFile()) {
    flim::RemoveRecentFile(kind, fileName);
    dialogs_.ShowErrorWithDetail(flim::text::FileOpenError, flim::text::ErrorTitle,
                                 QString("%1 is no longer there; it has left the recent files.")
                                     .arg(QDir::toNativeSeparators(fileName)));
    return;
  }
  switch (kind) {
  case flim::RecentKind::Sample:
    PrepareSampleLoad();
    OpenDialog1->setFileName(fileName);
    LoadSampleFile();
    return;
  case flim::RecentKind::Reference:
    OpenReferenceFile(fileName);
    return;
  case flim::RecentKind::Background:
    OpenBackgroundFile(fileName);
    return;
  }
}
