#pragma once

#include "platform/Dialogs.h"

#include <QString>

#include <cstdlib>

// Qt: for the window benchmark programs only (bench/ui), flimbenchsupport itself links no Qt.
namespace flim::bench {

// Answers every open dialog with the file the benchmark sets; a save dialog or an error box would mean
// the benchmark measures something else, so an error box ends the run.
class ScriptedDialogs : public IDialogs {
public:
  bool ExecuteOpen(FileDialogState &state) override {
    state.fileName = fileName;
    return true;
  }
  bool ExecuteSave(FileDialogState &) override { return false; }
  void ShowError(const QString &, const QString &) override { std::abort(); }

  QString fileName;
};

} // namespace flim::bench
