#include "export/TextStream.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace flim {

namespace {

constexpr std::size_t BufferSize = 1 << 16;
// Room for the longest printed number ("-1.23457e+308", "-4294967295") with some to spare.
constexpr std::size_t NumberRoom = 32;
constexpr mode_t NewFileMode = 0666; // narrowed by the user's umask, as for any new file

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

// A link is replaced through its target, so that the link itself stays a link.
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

TextStream::TextStream() : buffer_(new char[BufferSize]) {}

TextStream::TextStream(const std::string &path, OpenMode mode) : TextStream() {
  Open(path, mode);
}

TextStream::~TextStream() {
  if (mode_ == OpenMode::Replace && !tempPath_.empty())
    Discard();
  else
    Close();
}

bool TextStream::Open(const std::string &path, OpenMode mode) {
  Close();
  error_.clear();
  path_ = path;
  mode_ = mode;
  used_ = 0;
  if (mode == OpenMode::Append) {
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, NewFileMode);
    if (fd_ < 0)
      Fail(errno);
    return !failed();
  }
  finalPath_ = ResolvedTarget(path);
  struct stat st {};
  const bool exists = stat(finalPath_.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    // Devices, pipes and folders cannot be replaced by a file; write to them (or fail on them) in place.
    fd_ = open(finalPath_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd_ < 0)
      Fail(errno);
    return !failed();
  }
  fd_ = OpenTemporaryBeside(finalPath_, tempPath_);
  if (fd_ < 0) {
    tempPath_.clear();
    Fail(errno);
  } else if (exists) {
    fchmod(fd_, st.st_mode & 07777);
  }
  return !failed();
}

void TextStream::Fail(int errorNumber) {
  used_ = 0;
  if (failed())
    return;
  error_ = std::strerror(errorNumber);
}

void TextStream::Flush() {
  std::size_t done = 0;
  while (done < used_ && !failed()) {
    const ssize_t n = write(fd_, buffer_.get() + done, used_ - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      Fail(n < 0 ? errno : EIO);
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  used_ = 0;
}

bool TextStream::Reserve(std::size_t n) {
  if (fd_ < 0 || failed())
    return false;
  if (used_ + n > BufferSize)
    Flush();
  return !failed();
}

TextStream &TextStream::operator<<(std::string_view text) {
  while (!text.empty()) {
    if (!Reserve(2))
      return *this;
    const std::size_t room = BufferSize - used_ - 1; // keeps space for the CR of a line feed
    const std::size_t take = text.size() < room ? text.size() : room;
    const void *lf = std::memchr(text.data(), '\n', take);
    const std::size_t plain =
        lf ? static_cast<std::size_t>(static_cast<const char *>(lf) - text.data()) : take;
    std::memcpy(buffer_.get() + used_, text.data(), plain);
    used_ += plain;
    text.remove_prefix(plain);
    if (lf) {
      buffer_[used_++] = '\r';
      buffer_[used_++] = '\n';
      text.remove_prefix(1);
    }
  }
  return *this;
}

namespace {

template <typename T> std::size_t PrintInto(char *out, T value) {
  return static_cast<std::size_t>(std::to_chars(out, out + NumberRoom, value).ptr - out);
}

std::size_t PrintReal(char *out, double value) {
  if (value == 0)
    value = 0; // a negative zero prints as "0" like any zero
  return static_cast<std::size_t>(
      std::to_chars(out, out + NumberRoom, value, std::chars_format::general, 6).ptr - out);
}

} // namespace

TextStream &TextStream::operator<<(std::int32_t value) {
  if (Reserve(NumberRoom))
    used_ += PrintInto(buffer_.get() + used_, value);
  return *this;
}

TextStream &TextStream::operator<<(std::uint16_t value) {
  if (Reserve(NumberRoom))
    used_ += PrintInto(buffer_.get() + used_, value);
  return *this;
}

TextStream &TextStream::operator<<(std::uint32_t value) {
  if (Reserve(NumberRoom))
    used_ += PrintInto(buffer_.get() + used_, value);
  return *this;
}

TextStream &TextStream::operator<<(double value) {
  if (Reserve(NumberRoom))
    used_ += PrintReal(buffer_.get() + used_, value);
  return *this;
}

TextStream &TextStream::EndLine() {
  if (!Reserve(2))
    return *this;
  buffer_[used_++] = '\r';
  buffer_[used_++] = '\n';
  if (tempPath_.empty())
    Flush();
  return *this;
}

bool TextStream::Close() {
  if (fd_ < 0)
    return !failed();
  if (!failed())
    Flush();
  if (close(fd_) != 0)
    Fail(errno);
  fd_ = -1;
  if (!tempPath_.empty()) {
    if (!failed() && rename(tempPath_.c_str(), finalPath_.c_str()) != 0)
      Fail(errno);
    if (failed())
      unlink(tempPath_.c_str());
    tempPath_.clear();
  }
  return !failed();
}

void TextStream::Discard() {
  if (fd_ >= 0)
    close(fd_);
  fd_ = -1;
  unlink(tempPath_.c_str());
  tempPath_.clear();
}

} // namespace flim
