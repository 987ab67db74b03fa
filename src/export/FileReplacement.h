#pragma once

#include "base/Result.h"

#include <string>
#include <string_view>
#include <sys/types.h>

// The one rule for every file the program writes. A regular file is replaced only once its new content
// is complete: that is written beside it under a short temporary name and renamed over it, so that a
// failure part-way leaves the old file as it was; a link to one stays a link and its file is replaced.
// What is no regular file (a device, a pipe) is written in place, never removed or replaced; a folder,
// a socket and the files of the kernel's own file systems (/proc, /sys) are refused with what they are.
namespace flim {

// The permissions of a new file, narrowed by the user's umask as for any new file.
constexpr mode_t NewFileMode = 0666;

// Opens path for writing without waiting: a pipe that nobody reads would block the open for ever, and
// is refused at once instead ("No such device or address"). Writes then wait as usual.
int OpenForWriting(const std::string &path, int flags, mode_t mode = 0);

// A file opened to be written by the rule above.
struct OpenedOutput {
  int fd = -1;
  std::string target;    // the file written: the path, or where its links lead
  std::string temporary; // replacing: the new file, renamed to target at the commit; empty in place
  bool created = false;  // appending: the file was made by this open
};

// Opens the file that replaces path: a temporary file beside target with the old file's permissions,
// or the path in place. A file the user may not write is refused, as an append to it would be.
Result<OpenedOutput> OpenReplacing(const std::string &path);
// Opens path for writes at its end, made when it does not exist.
Result<OpenedOutput> OpenAppending(const std::string &path);

// The words for a system error of a write to fd: a device that refuses the write is named as the one
// that refused, so that its reason is not taken for the disk's.
std::string WriteFailure(int fd, int error);

// All of bytes as the file at path, by the rule above: for a picture encoded in memory. The failure
// with the system's reason, or the words of OpenReplacing.
Status WriteWholeFile(const std::string &path, std::string_view bytes);

// The same opening as OpenReplacing for writers that carry the system's error number: the descriptor,
// or -1 with errno set (the refusals of a socket or a file of the kernel's as the system would refuse
// a write to them).
int OpenReplacement(const std::string &path, std::string &target, std::string &temporary);

// Closes fd and puts the temporary file in target's place, on the disk first: a power cut must leave
// the one or the other. Answers 0, or the errno of the step that failed; then the temporary file is
// removed and target kept. Without a temporary file (written in place) only closes fd.
int CommitReplacement(int fd, const std::string &temporary, const std::string &target);

// Closes fd and removes the temporary file, if any; target stays as it was.
void AbandonReplacement(int fd, const std::string &temporary);

// Told of every temporary file of this process just before it is made and once it is gone (renamed into
// place, removed, or never made), on the thread that writes it: whoever runs the writers (flim-batch's
// workers) can then remove what an interrupted one leaves. A name is on no one else's file: it holds
// enough random letters to be told apart from those of other runs, on other hosts too.
class TemporaryFileWatch {
public:
  virtual void Making(const std::string &path) = 0;
  virtual void Gone(const std::string &path) = 0;

protected:
  ~TemporaryFileWatch() = default;
};
// One watch for the whole process, or none (null).
void WatchTemporaryFiles(TemporaryFileWatch *watch);

} // namespace flim
