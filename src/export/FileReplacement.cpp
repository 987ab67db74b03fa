#include "export/FileReplacement.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace flim {

namespace {

std::atomic<TemporaryFileWatch *> theWatch{nullptr};

std::string FolderOf(const std::string &path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  if (slash == 0)
    return "/";
  return path.substr(0, slash);
}

// The kernel's own file systems: their files are its settings and reports, which an output must never
// land in (writing into /proc/sys/kernel/hostname renames the machine).
const char *KernelFileSystem(const std::string &path) {
  struct statfs fs {};
  if (statfs(path.c_str(), &fs) != 0)
    return nullptr;
  switch (static_cast<unsigned long>(fs.f_type)) {
  case PROC_SUPER_MAGIC:
    return "proc";
  case SYSFS_MAGIC:
    return "sysfs";
  case DEBUGFS_MAGIC:
  case TRACEFS_MAGIC:
    return "debugfs";
  case SECURITYFS_MAGIC:
    return "securityfs";
  case CGROUP_SUPER_MAGIC:
  case CGROUP2_SUPER_MAGIC:
    return "cgroup";
  case BPF_FS_MAGIC:
    return "bpf";
  case EFIVARFS_MAGIC:
    return "efivarfs";
  case PSTOREFS_MAGIC:
    return "pstore";
  default:
    return nullptr;
  }
}

std::string ReadLink(const std::string &path) {
  std::string text(PATH_MAX, '\0');
  const ssize_t n = readlink(path.c_str(), text.data(), text.size());
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return text;
}

// Where a write to path lands: through its links one at a time, also to a file that does not exist
// yet. A link of the kernel's own (the /proc/self/fd/1 behind /dev/stdout) names an open file, not a
// path, and is where the hops stop.
struct Destination {
  std::string path;
  bool kernelLink = false;
};

Destination Follow(const std::string &path) {
  Destination d{path};
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (lstat(d.path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
      return d;
    if (KernelFileSystem(FolderOf(d.path)) != nullptr) {
      d.kernelLink = true;
      return d;
    }
    const std::string next = ReadLink(d.path);
    if (next.empty())
      return d;
    d.path = next.front() == '/' ? next : FolderOf(d.path) + "/" + next;
  }
  return d; // a loop of links: the open tells so
}

enum class Kind {
  Missing,     // a new file
  Regular,     // replaced
  InPlace,     // a device, a pipe, or the open file behind a kernel link
  Folder,      // refused by the system
  Socket,      // refused
  KernelFile,  // refused
  Unreachable, // the system's error
};

struct Target {
  std::string path;
  Kind kind = Kind::Missing;
  mode_t mode = 0;
  int error = 0;
  const char *system = nullptr; // of a kernel file
};

Kind KindOf(mode_t mode, bool kernelLink) {
  if (S_ISSOCK(mode))
    return Kind::Socket;
  if (S_ISDIR(mode))
    return Kind::Folder;
  // the file behind a link of the kernel's is someone's open file: it stays the file they hold
  return !S_ISREG(mode) || kernelLink ? Kind::InPlace : Kind::Regular;
}

Target Examine(const std::string &path) {
  const Destination d = Follow(path);
  Target t{d.path};
  struct stat st {};
  if (stat(d.path.c_str(), &st) != 0) {
    t.error = errno;
    t.kind = t.error == ENOENT ? Kind::Missing : Kind::Unreachable;
    if (t.kind == Kind::Missing && (t.system = KernelFileSystem(FolderOf(d.path))) != nullptr)
      t.kind = Kind::KernelFile;
    return t;
  }
  t.mode = st.st_mode;
  t.kind = KindOf(st.st_mode, d.kernelLink);
  if (t.kind == Kind::Regular && (t.system = KernelFileSystem(d.path)) != nullptr)
    t.kind = Kind::KernelFile;
  return t;
}

// An open that went wrong: the system's error, and our words where the system's would mislead.
struct Opening {
  OpenedOutput out;
  int error = 0;
  std::string refusal;
};

// What no writer opens: a socket, a file of the kernel's, a path the system cannot look at.
bool Unwritable(const Target &t) {
  return t.kind == Kind::Socket || t.kind == Kind::KernelFile || t.kind == Kind::Unreachable;
}

Opening Refused(const Target &t) {
  if (t.kind == Kind::Unreachable)
    return {{}, t.error, {}};
  if (t.kind == Kind::Socket)
    return {{}, ENXIO, "the path names a socket, not a file or device to write to"};
  return {{},
          EPERM,
          std::string("the path names a file of the kernel's ") + t.system +
              " file system, not a file to write to"};
}

Opening Opened(int fd, const Target &t) {
  Opening opening;
  opening.error = fd < 0 ? errno : 0;
  opening.out.fd = fd;
  opening.out.target = t.path;
  return opening;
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

void Making(const std::string &path) {
  if (TemporaryFileWatch *watch = theWatch.load())
    watch->Making(path);
}

void Gone(const std::string &path) {
  if (TemporaryFileWatch *watch = theWatch.load())
    watch->Gone(path);
}

// Fourteen bytes, the least any file system allows in a name, so that a folder that takes the final
// name takes this one too; nine random letters keep the names of runs on several hosts apart.
std::string TemporaryName() {
  static constexpr char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t bits = 0;
  if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits))
    bits = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           (static_cast<std::uint64_t>(getpid()) << 40) ^ (++counter * 0x9E3779B97F4A7C15u);
  std::string name = ".flim";
  for (int i = 0; i < 9; ++i, bits /= 36)
    name += kLetters[bits % 36];
  return name;
}

int OpenTemporaryBeside(const std::string &target, std::string &tempPath) {
  const std::string folder = FolderOf(target) + "/";
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = folder + TemporaryName();
    Making(tempPath);
    const int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, NewFileMode);
    if (fd >= 0)
      return fd;
    const int error = errno;
    Gone(tempPath);
    errno = error;
    if (error != EEXIST)
      break;
  }
  tempPath.clear();
  return -1;
}

Opening Beside(const Target &t) {
  Opening opening;
  opening.out.target = t.path;
  opening.out.fd = OpenTemporaryBeside(t.path, opening.out.temporary);
  if (opening.out.fd < 0)
    opening.error = errno;
  else if (t.kind == Kind::Regular)
    fchmod(opening.out.fd, t.mode & 07777);
  return opening;
}

Opening Replacing(const std::string &path) {
  const Target t = Examine(path);
  if (Unwritable(t))
    return Refused(t);
  if (t.kind == Kind::InPlace || t.kind == Kind::Folder)
    return Opened(OpenForWriting(t.path, O_TRUNC), t);
  // the rename would replace a file the user may not write, where an append is refused
  if (t.kind == Kind::Regular && !WritableInPlace(t.path))
    return {{}, errno, {}};
  return Beside(t);
}

Opening Appending(const std::string &path) {
  const Target t = Examine(path);
  if (Unwritable(t))
    return Refused(t);
  if (t.kind != Kind::Missing)
    return Opened(OpenForWriting(t.path, O_APPEND), t);
  Opening opening = Opened(OpenForWriting(t.path, O_CREAT | O_EXCL | O_APPEND, NewFileMode), t);
  opening.out.created = opening.out.fd >= 0;
  // made by another meanwhile: appended to as it is
  if (opening.error == EEXIST)
    opening = Opened(OpenForWriting(t.path, O_APPEND), t);
  return opening;
}

Result<OpenedOutput> Answer(Opening opening) {
  if (opening.out.fd >= 0)
    return std::move(opening.out);
  return Fail(opening.refusal.empty() ? std::strerror(opening.error) : opening.refusal);
}

} // namespace

int OpenForWriting(const std::string &path, int flags, mode_t mode) {
  const int fd = open(path.c_str(), flags | O_WRONLY | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd >= 0)
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

Result<OpenedOutput> OpenReplacing(const std::string &path) {
  return Answer(Replacing(path));
}

Result<OpenedOutput> OpenAppending(const std::string &path) {
  return Answer(Appending(path));
}

std::string WriteFailure(int fd, int error) {
  struct stat st {};
  if (fstat(fd, &st) == 0 && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)))
    return std::string("the device refuses the write (") + std::strerror(error) + ")";
  return std::strerror(error);
}

Status WriteWholeFile(const std::string &path, std::string_view bytes) {
  Result<OpenedOutput> opened = OpenReplacing(path);
  if (!opened)
    return Fail(opened.error());
  while (!bytes.empty()) {
    const ssize_t n = write(opened->fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      std::string reason = WriteFailure(opened->fd, n < 0 ? errno : EIO);
      AbandonReplacement(opened->fd, opened->temporary);
      return Fail(std::move(reason));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (const int error = CommitReplacement(opened->fd, opened->temporary, opened->target); error != 0)
    return Fail(std::strerror(error));
  return {};
}

int OpenReplacement(const std::string &path, std::string &target, std::string &temporary) {
  Opening opening = Replacing(path);
  target = std::move(opening.out.target);
  temporary = std::move(opening.out.temporary);
  errno = opening.error;
  return opening.out.fd;
}

int CommitReplacement(int fd, const std::string &temporary, const std::string &target) {
  if (temporary.empty())
    return close(fd) != 0 ? errno : 0;
  int error = fsync(fd) != 0 ? errno : 0;
  if (close(fd) != 0 && error == 0)
    error = errno;
  if (error == 0 && rename(temporary.c_str(), target.c_str()) != 0)
    error = errno;
  if (error != 0)
    unlink(temporary.c_str());
  Gone(temporary);
  if (error == 0)
    SyncFolder(FolderOf(target));
  return error;
}

void AbandonReplacement(int fd, const std::string &temporary) {
  close(fd);
  if (temporary.empty())
    return;
  unlink(temporary.c_str());
  Gone(temporary);
}

void WatchTemporaryFiles(TemporaryFileWatch *watch) {
  theWatch.store(watch);
}

} // namespace flim
