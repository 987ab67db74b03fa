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
  if (offset < 0 || static_cast<std::uint64_t>(offset) > size_ ||
      n > size_ - static_cast<std::size_t>(offset))
    return ReadResult::PastEnd;
  if (n > 0)
    std::memcpy(dst, data_ + offset, n);
  return ReadResult::Whole;
}

FileSource::~FileSource() {
  if (fd_ >= 0)
    ::close(fd_);
}

bool FileSource::Open(const char *path, std::string &reason) {
  fd_ = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    reason = std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  size_ = static_cast<std::int64_t>(info.st_size);
  return true;
}

ReadResult FileSource::ReadAt(std::int64_t offset, void *dst, std::size_t n) {
  if (offset < 0)
    return ReadResult::PastEnd;
  auto *out = static_cast<unsigned char *>(dst);
  while (n > 0) {
    const ssize_t got = ::pread(fd_, out, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0) {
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
