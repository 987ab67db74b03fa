#pragma once

#include "platform/Dialogs.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <vector>

// Answers dialogs from a script and records every dialog and message box shown.
namespace flim::test {

class FakeDialogs : public IDialogs {
public:
  struct Answer {
    bool accept;
    QString fileName;
    int filterIndex; // 0 keeps the dialog's index
  };
  struct Shown {
    bool save;
    FileDialogState state; // as the dialog was opened
  };
  struct Box {
    QString text;
    QString title;
    QString detail;
  };

  // Script the next file dialogs, in order.
  void Accept(const QString &fileName, int filterIndex = 0) {
    answers.push_back({true, fileName, filterIndex});
  }
  void Cancel() { answers.push_back({false, {}, 0}); }
  // Script the next "already exists, replace?" questions; an unscripted one is answered Yes.
  void Replace(bool yes) { replies.push_back(yes); }

  bool ExecuteOpen(FileDialogState &state) override { return Run(false, state); }
  bool ExecuteSave(FileDialogState &state) override { return Run(true, state); }
  bool ConfirmReplace(const QString &title, const QString &path) override;
  void ShowError(const QString &text, const QString &title) override { boxes.push_back({text, title, {}}); }
  void ShowErrorWithDetail(const QString &text, const QString &title, const QString &detail) override {
    boxes.push_back({text, title, detail});
  }

  std::deque<Answer> answers;
  std::vector<Shown> dialogs;
  std::vector<Box> boxes;
  std::deque<bool> replies;
  std::vector<QString> replaceQuestions; // the path of each question asked

private:
  bool Run(bool save, FileDialogState &state);
};

} // namespace flim::test
