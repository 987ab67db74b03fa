#pragma once

class QSettings;

namespace flim {

// The one settings object of the process (recent files, the dialogs' folders). Qt writes its changes
// to the disk from the event loop, after the command that made them: a new object for each change
// would write and flush the file inside a load (about 2 ms, once 45 ms on a busy disk).
QSettings &KeptSettings();

} // namespace flim
