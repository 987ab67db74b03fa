/*
 * Plays scripted answers back in order and records each file dialog and replace question; a file
 * dialog without an answer fails the test and counts as cancelled.
 */
#include "support/ui/FakeDialogs.h"

#include <gtest/gtest.h>

namespace flim::test {

bool FakeDialogs::Run(bool save, FileDialogState &state) {
  // Copied before the answer changes state, so the record keeps what the caller passed in.
  dialogs.push_back({save, state});
  if (answers.empty()) {
    ADD_FAILURE() << "a dialog was shown that the test did not script: " << state.title.toStdString();
    return false;
  }
  const Answer answer = answers.front();
  answers.pop_front();
  if (!answer.accept)
    return false;
  state.fileName = answer.fileName;
  if (answer.filterIndex > 0)
    state.filterIndex = answer.filterIndex;
  return true;
}

bool FakeDialogs::ConfirmReplace(const QString &, const QString &path) {
  replaceQuestions.push_back(path);
  if (replies.empty())
    return true;
  const bool yes = replies.front();
  replies.pop_front();
  return yes;
}

} // namespace flim::test
