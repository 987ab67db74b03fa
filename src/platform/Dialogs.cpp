/*
 * Runs modal file dialogs and message boxes through Qt, and remembers per key the folder a file
 * was last chosen from. A FileDialog loads the kept folder into its state and hands that state to
 * its IDialogs. In QtDialogs both open and save end in one helper, which sets up a QFileDialog
 * from the state and writes the choice back on accept. The folder of the chosen file is then
 * stored for the next run.
 */
#include "platform/Dialogs.h"
#include "platform/Settings.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QSettings>
#include <QStringList>

#include <utility>

namespace flim {
namespace {

// "Text|*.txt|All|*.*" becomes Qt's "Text (*.txt)" entries.
QStringList QtFilters(const QString &filter) {
  const QStringList parts = filter.split('|');
  QStringList filters;
  // Parts are taken in pairs, so a last description without a pattern is dropped, and an empty
  // filter gives no entries. "Pictures|*.a;*.b" becomes "Pictures (*.a *.b)", since Qt separates
  // patterns by spaces.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
    filters << QStringLiteral("%1 (%2)").arg(parts[i], QString(parts[i + 1]).replace(';', ' '));
  return filters;
}

// Icons and types from names alone. Qt's own provider reads the first bytes of every file the dialog
// lists to learn its type, on the window's thread: listing /proc then blocks for ever in /proc/kmsg.
class NameOnlyIconProvider : public QFileIconProvider {
public:
  using QFileIconProvider::icon;
  QIcon icon(const QFileInfo &info) const override {
    // Asked before isDir, because a root is a directory too and would get the folder icon.
    if (info.isRoot())
      return icon(Drive);
    return icon(info.isDir() ? Folder : File);
  }
  QString type(const QFileInfo &info) const override {
    if (!info.isFile()) // folders, links and devices are told apart by their status alone
      return QFileIconProvider::type(info);
    // MatchExtension looks at the name alone, so the file is never opened.
    const QMimeType mime = names_.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    return mime.comment().isEmpty() ? mime.name() : mime.comment();
  }

private:
  QMimeDatabase names_;
};

bool Execute(FileDialogState &state, QFileDialog::AcceptMode mode) {
  NameOnlyIconProvider names; // outlives the dialog
  QFileDialog dialog(QApplication::activeWindow(), state.title);
  // A desktop's own dialog would learn types its own way, reading the files.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setIconProvider(&names);
  dialog.setAcceptMode(mode);
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  const QStringList filters = QtFilters(state.filter);
  dialog.setNameFilters(filters);
  // The index is 1-based: 2 selects filters[1]. One out of range leaves the dialog's own choice.
  if (state.filterIndex >= 1 && state.filterIndex <= filters.size())
    dialog.selectNameFilter(filters[state.filterIndex - 1]);
  // A name with a folder of its own decides where the dialog starts, through selectFile below;
  // state.folder then stays unused.
  const bool ownFolder = QDir::fromNativeSeparators(state.fileName).contains('/');
  if (!ownFolder && !state.folder.isEmpty() && QFileInfo(state.folder).isDir())
    dialog.setDirectory(state.folder);
  if (!state.fileName.isEmpty())
    dialog.selectFile(state.fileName);
  // Cancelling returns before state is touched, so the earlier name and filter index survive.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return false;
  state.fileName = dialog.selectedFiles().constFirst();
  // Of two identical filter entries the first is reported.
  const qsizetype chosen = filters.indexOf(dialog.selectedNameFilter());
  if (chosen >= 0)
    state.filterIndex = static_cast<int>(chosen) + 1;
  return true;
}

} // namespace

bool QtDialogs::ExecuteOpen(FileDialogState &state) {
  return Execute(state, QFileDialog::AcceptOpen);
}

bool QtDialogs::ExecuteSave(FileDialogState &state) {
  return Execute(state, QFileDialog::AcceptSave);
}

bool QtDialogs::ConfirmReplace(const QString &title, const QString &path) {
  const QString text =
      QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(path).fileName());
  // No is the default button, so a stray Enter does not replace the file.
  return QMessageBox::warning(QApplication::activeWindow(), title, text, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) == QMessageBox::Yes;
}

void QtDialogs::ShowError(const QString &text, const QString &title) {
  QMessageBox::critical(QApplication::activeWindow(), title, text, QMessageBox::Ok);
}

void QtDialogs::ShowErrorWithDetail(const QString &text, const QString &title, const QString &detail) {
  QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, QApplication::activeWindow());
  box.setDetailedText(detail);
  box.exec();
}

FileDialog::FileDialog(IDialogs &dialogs, Kind kind, QString filter) : dialogs_(dialogs), kind_(kind) {
  state_.filter = std::move(filter);
}

namespace {

QString FolderSetting(const QString &key) {
  return QStringLiteral("folders/") + key;
}

} // namespace

QString KeptFolder(const QString &key) {
  return KeptSettings().value(FolderSetting(key)).toString();
}

// The kept folder replaces state_.folder at each run, so dialogs sharing a key follow one another.
// After an accept through QtDialogs fileName holds a full path, whose folder takes precedence next
// time unless setFileName changes it.
bool FileDialog::Execute() {
  if (!folderKey_.isEmpty())
    state_.folder = KeptFolder(folderKey_);
  const bool accepted = kind_ == Kind::Open ? dialogs_.ExecuteOpen(state_) : dialogs_.ExecuteSave(state_);
  if (accepted && !folderKey_.isEmpty() && !state_.fileName.isEmpty())
    KeptSettings().setValue(FolderSetting(folderKey_), QFileInfo(state_.fileName).absolutePath());
  return accepted;
}

} // namespace flim
