/*
 * Reads exact byte ranges at given offsets from memory or from a regular file, and turns failures
 * into text. A FileSource has to be opened before it is read, and it keeps its descriptor until
 * destruction, even when Open fails after obtaining one. ReadExactly works on either source and
 * maps the ReadResult to a bool and a reason.
 */
#include "data/ByteSource.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace flim {

bool ReadExactly(ByteSource &source, std::int64_t offset, void *dst, std::size_t n, std::string &reason,
                 const char *pastEnd) {
  switch (source.ReadAt(offset, dst, n)) {
  case ReadResult::Whole:
    return true;
  case ReadResult::PastEnd:
    reason = pastEnd;
    return false;
  case ReadResult::DeviceError:
    break;
  }
  reason = "the file cannot be read (" + source.ErrorText() + ")";
  return false;
}

ReadResult MemorySource::ReadAt(std::int64_t offset, void *dst, std::size_t n) {
  // The offset is checked first so that the subtraction cannot wrap. With 10 bytes held, 3 bytes
  // from offset 8 are refused since only 2 remain, while 0 bytes from offset 10 count as whole.
  if (offset < 0 || static_cast<std::uint64_t>(offset) > size_ ||
      n > size_ - static_cast<std::size_t>(offset))
    return ReadResult::PastEnd;
  // memcpy requires valid pointers even for zero bytes, and an empty buffer may be null.
  if (n > 0)
    std::memcpy(dst, data_ + offset, n);
  return ReadResult::Whole;
}

FileSource::~FileSource() {
  if (fd_ >= 0)
    ::close(fd_);
}

namespace {

// What a path names when it is not a regular file, or null when it is one.
const char *Kind(mode_t mode) {
  if (S_ISREG(mode))
    return nullptr;
  if (S_ISFIFO(mode))
    return "a named pipe";
  if (S_ISDIR(mode))
    return "a folder";
  if (S_ISCHR(mode))
    return "a character device";
  if (S_ISBLK(mode))
    return "a block device";
  if (S_ISSOCK(mode))
    return "a socket";
  return "a special file";
}

} // namespace

bool FileSource::Open(const char *path, std::string &reason, bool *notRegular) {
  if (notRegular)
    *notRegular = false;
  auto refuse = [&](const char *kind) {
    if (notRegular)
      *notRegular = true;
    reason = std::string("the path names ") + kind + ", not a regular file";
    return false;
  };
  // Looked at before opening: opening a pipe without a writer, or some devices, would wait for ever.
  struct stat info {};
  // stat follows symbolic links, so a link to a regular file is accepted.
  if (::stat(path, &info) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  if (const char *kind = Kind(info.st_mode))
    return refuse(kind);
  // and again on what was opened, without waiting, in case the path was replaced in between
  fd_ = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0 || ::fstat(fd_, &info) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  if (const char *kind = Kind(info.st_mode))
    return refuse(kind);
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  size_ = static_cast<std::int64_t>(info.st_size);
  return true;
}

ReadResult FileSource::ReadAt(std::int64_t offset, void *dst, std::size_t n) {
  if (offset < 0)
    return ReadResult::PastEnd;
  auto *out = static_cast<unsigned char *>(dst);
  // pread may deliver less than asked for, so the loop goes on behind the bytes already there.
  // size_ is not consulted: a file cut short after opening shows up as a read of 0 bytes. On
  // failure dst may be partly filled.
  while (n > 0) {
    const ssize_t got = ::pread(fd_, out, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0) {
      // Kept at once, since later calls may change errno before ErrorText is asked for.
      error_ = errno;
      return ReadResult::DeviceError;
    }
    if (got == 0)
      return ReadResult::PastEnd;
    out += got;
    offset += got;
    n -= static_cast<std::size_t>(got);
  }
  return ReadResult::Whole;
}

std::string FileSource::ErrorText() const {
  return std::strerror(error_);
}

} // namespace flim
