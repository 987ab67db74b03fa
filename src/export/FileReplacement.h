#pragma once

#include <string>
#include <sys/types.h>

// A new file takes an old one's place only once it is complete: it is written beside the old one under
// a temporary name and renamed over it, so that a failure part-way leaves the old file as it was.
namespace flim {

// The permissions of a new file, narrowed by the user's umask as for any new file.
constexpr mode_t NewFileMode = 0666;

// Opens path for writing without waiting: a pipe that nobody reads would block the open for ever, and
// is refused at once instead ("No such device or address"). Writes then wait as usual.
int OpenForWriting(const std::string &path, int flags, mode_t mode = 0);

// Opens the file that replaces path: a temporary file beside target with the old file's permissions,
// where target is path or, for a link, its target (so that the link stays a link). What is no regular
// file (a device, a pipe) is opened in place with temporary left empty. A file the user may not write
// is refused, as an append to it would be. Answers the descriptor, or -1 with errno set.
int OpenReplacement(const std::string &path, std::string &target, std::string &temporary);

// Closes fd and puts the temporary file in target's place, on the disk first: a power cut must leave
// the one or the other. Answers 0, or the errno of the step that failed; then the temporary file is
// removed and target kept. Without a temporary file (written in place) only closes fd.
int CommitReplacement(int fd, const std::string &temporary, const std::string &target);

// Closes fd and removes the temporary file, if any; target stays as it was.
void AbandonReplacement(int fd, const std::string &temporary);

} // namespace flim
