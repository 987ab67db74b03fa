#pragma once

#include <QString>

// Every modal dialog and message box goes through IDialogs, so that tests answer them from a script.
namespace flim {

// What a file dialog component keeps between uses, like the open and save dialogs of a window.
struct FileDialogState {
  QString title;
  QString filter;      // "Text|*.txt|All|*.*": description and pattern pairs
  int filterIndex = 1; // 1-based, as the user last chose
  QString fileName;    // remembered from the last use, or the chosen one after an accept
  QString folder;      // where the dialog starts while fileName names no folder of its own
};

class IDialogs {
public:
  virtual ~IDialogs() = default;
  // Run a modal dialog; on accept store the chosen name and filter index in state and answer true.
  // A save dialog adds no extension and asks no confirmation for an existing file: only the command
  // knows which file it will really write, and whether it replaces or appends (ConfirmReplace).
  virtual bool ExecuteOpen(FileDialogState &state) = 0;
  virtual bool ExecuteSave(FileDialogState &state) = 0;
  // The desktop's "already exists, replace?" question about path, titled as the dialog that chose it;
  // true for Yes. Without a desktop to ask, a replace goes on as before.
  virtual bool ConfirmReplace(const QString &title, const QString &path) {
    (void)title;
    (void)path;
    return true;
  }
  // Modal message box with the error icon and one OK button.
  virtual void ShowError(const QString &text, const QString &title) = 0;
  // The same with the reason behind the message as the box's detail text.
  virtual void ShowErrorWithDetail(const QString &text, const QString &title, const QString &) {
    ShowError(text, title);
  }
};

// The dialogs of the desktop.
class QtDialogs : public IDialogs {
public:
  bool ExecuteOpen(FileDialogState &state) override;
  bool ExecuteSave(FileDialogState &state) override;
  bool ConfirmReplace(const QString &title, const QString &path) override;
  void ShowError(const QString &text, const QString &title) override;
  void ShowErrorWithDetail(const QString &text, const QString &title, const QString &detail) override;
};

// A window's dialog component: its state plus the dialogs that run it.
class FileDialog {
public:
  enum class Kind { Open, Save };
  FileDialog(IDialogs &dialogs, Kind kind, QString filter);

  void setTitle(const QString &title) { state_.title = title; }
  void setFilter(const QString &filter) { state_.filter = filter; }
  void setFileName(const QString &name) { state_.fileName = name; }
  void setFilterIndex(int index) { state_.filterIndex = index; }
  const QString &title() const { return state_.title; }
  const QString &filter() const { return state_.filter; }
  const QString &fileName() const { return state_.fileName; }
  int filterIndex() const { return state_.filterIndex; }
  const QString &folder() const { return state_.folder; }
  // The name under which the folder of the last file chosen is kept between runs, per user; the
  // dialog starts there. Empty keeps nothing.
  void setFolderKey(const QString &key) { folderKey_ = key; }
  bool Execute();

private:
  IDialogs &dialogs_;
  Kind kind_;
  FileDialogState state_;
  QString folderKey_;
};

// The folder kept under key, empty when none is.
QString KeptFolder(const QString &key);

} // namespace flim
