#include "export/FileReplacement.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace flim {

namespace {

std::string FolderOf(const std::string &path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  if (slash == 0)
    return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string &path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ResolvedTarget(const std::string &path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
    return path;
  char *resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr)
    return path;
  std::string target(resolved);
  std::free(resolved);
  return target;
}

// Asked by opening it, so that the answer and its reason are the system's own.
bool WritableInPlace(const std::string &path) {
  const int fd = OpenForWriting(path, 0);
  if (fd < 0)
    return false;
  close(fd);
  return true;
}

// Makes a rename in folder last through a power cut. Some file systems cannot sync a folder; the
// new file is in place by then either way, so a refusal is no failure of the write.
void SyncFolder(const std::string &folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return;
  fsync(fd);
  close(fd);
}

int OpenTemporaryBeside(const std::string &target, std::string &tempPath) {
  static unsigned counter = 0;
  const std::string stem = FolderOf(target) + "/." + NameOf(target) + ".tmp" + std::to_string(getpid()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = stem + std::to_string(++counter);
    const int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, NewFileMode);
    if (fd >= 0 || errno != EEXIST)
      return fd;
  }
  return -1;
}

} // namespace

int OpenForWriting(const std::string &path, int flags, mode_t mode) {
  const int fd = open(path.c_str(), flags | O_WRONLY | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd >= 0)
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int OpenReplacement(const std::string &path, std::string &target, std::string &temporary) {
  temporary.clear();
  target = ResolvedTarget(path);
  struct stat st {};
  const bool exists = stat(target.c_str(), &st) == 0;
  // Devices, pipes and folders cannot be replaced by a file; write to them (or fail on them) in place.
  if (exists && !S_ISREG(st.st_mode))
    return OpenForWriting(target, O_TRUNC);
  // The rename would replace a file the user may not write, where an append is refused.
  if (exists && !WritableInPlace(target))
    return -1;
  const int fd = OpenTemporaryBeside(target, temporary);
  if (fd < 0)
    temporary.clear();
  else if (exists)
    fchmod(fd, st.st_mode & 07777);
  return fd;
}

int CommitReplacement(int fd, const std::string &temporary, const std::string &target) {
  if (temporary.empty())
    return close(fd) != 0 ? errno : 0;
  int error = fsync(fd) != 0 ? errno : 0;
  if (close(fd) != 0 && error == 0)
    error = errno;
  if (error == 0 && rename(temporary.c_str(), target.c_str()) != 0)
    error = errno;
  if (error != 0) {
    unlink(temporary.c_str());
    return error;
  }
  SyncFolder(FolderOf(target));
  return 0;
}

void AbandonReplacement(int fd, const std::string &temporary) {
  close(fd);
  if (!temporary.empty())
    unlink(temporary.c_str());
}

} // namespace flim
