#pragma once

// What a random session answers the windows' dialogs with, made once in the running test's folder:
//
//   flim::test::SessionFiles files;
//   dialogs.Accept(QString::fromStdString(files.sets[2].path));   // a set that loads
//   dialogs.Accept(QString::fromStdString(files.refused[0].path)); // one the Loads refuse
//
// Sets come in several sizes and kinds (one curve, a grid of more cells than pixels, 32-bit and ZIP
// blocks); refused paths are damaged files, a folder, a pipe, a device and a missing file; save
// targets are files that can be written and paths that cannot (a missing folder, a folder, a full
// disk, a pipe that nobody reads).

#include <string>
#include <vector>

namespace flim::test {

struct SessionFile {
  std::string path;
  std::string what; // for the session's log
};

struct SessionFiles {
  SessionFiles();

  std::vector<SessionFile> sets;
  std::vector<SessionFile> refused;
  std::vector<SessionFile> targets;
  std::vector<SessionFile> unwritable;
};

} // namespace flim::test
