#include "export/TextStream.h"

#include "export/FileReplacement.h"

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

// Counts below 10000, the bulk of any decay, as ready characters: a table look-up instead of
// divisions per count.
struct SmallCounts {
  char text[10000][4];
  std::uint8_t length[10000];
  SmallCounts() {
    char scratch[NumberRoom];
    for (std::uint32_t v = 0; v < 10000; ++v) {
      length[v] = static_cast<std::uint8_t>(PrintUnsigned(scratch, v));
      std::memcpy(text[v], scratch, 4);
    }
  }
};

const SmallCounts &SmallCountTable() {
  static const SmallCounts table;
  return table;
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
    static_cast<void>(Close()); // nobody is left to tell: a writer that cares closes first
}

bool TextStream::Open(const std::string &path, OpenMode mode) {
  static_cast<void>(Close()); // the file before is done with, whatever became of it
  error_.clear();
  path_ = path;
  mode_ = mode;
  used_ = 0;
  appendStart_ = -1;
  appended_ = 0;
  Result<OpenedOutput> opened = mode == OpenMode::Append ? OpenAppending(path) : OpenReplacing(path);
  open_ = opened.ok();
  if (!open_) {
    error_ = opened.error();
    return false;
  }
  fd_ = opened->fd;
  finalPath_ = opened->target;
  // Appending, a file this stream made is as provisional as a temporary one: it stays only with what
  // the stream wrote into it.
  tempPath_ = mode == OpenMode::Replace ? opened->temporary : opened->created ? opened->target : "";
  return true;
}

void TextStream::Fail(int errorNumber) {
  used_ = 0;
  open_ = false;
  if (failed())
    return;
  error_ = WriteFailure(fd_, errorNumber);
}

void TextStream::Flush(bool wholeLines) {
  std::size_t end = used_;
  if (wholeLines) {
    // Hand over complete lines only, so that lines of others appending to the same file never land
    // inside one of ours; a line longer than the buffer goes out in pieces.
    const void *lastFeed = memrchr(buffer_.get(), '\n', used_);
    if (lastFeed != nullptr)
      end = static_cast<std::size_t>(static_cast<const char *>(lastFeed) - buffer_.get()) + 1;
  }
  if (mode_ == OpenMode::Append && appendStart_ < 0 && end > 0)
    appendStart_ = lseek(fd_, 0, SEEK_END);
  std::size_t done = 0;
  while (done < end && !failed()) {
    const ssize_t n = write(fd_, buffer_.get() + done, end - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      Fail(n < 0 ? errno : EIO);
      TakeBackAppended();
      return;
    }
    done += static_cast<std::size_t>(n);
    appended_ += n;
  }
  std::memmove(buffer_.get(), buffer_.get() + end, used_ - end);
  used_ -= end;
}

bool TextStream::Reserve(std::size_t n) {
  if (!open_)
    return false;
  if (used_ + n > BufferSize)
    Flush(true);
  if (!failed() && used_ + n > BufferSize)
    Flush(false);
  return !failed();
}

TextStream &TextStream::WriteLong(std::string_view text) {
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

// The separator as it reaches the file, in one 8-byte store; false when longer.
bool PaddedSeparator(std::string_view separator, char (&padded)[8], std::size_t &length) {
  length = 0;
  std::memset(padded, 0, sizeof padded);
  for (const char c : separator) {
    if (length + (c == '\n' ? 2 : 1) > sizeof padded)
      return false;
    if (c == '\n')
      padded[length++] = '\r';
    padded[length++] = c;
  }
  return true;
}

} // namespace

template <typename Print> void TextStream::WriteItems(std::size_t n, std::size_t perItem, Print print) {
  constexpr std::size_t Chunk = 1024;
  for (std::size_t start = 0; start < n; start += Chunk) {
    const std::size_t end = n - start < Chunk ? n : start + Chunk;
    if (!Room((end - start) * perItem + 8))
      return;
    char *p = buffer_.get() + used_;
    for (std::size_t i = start; i < end; ++i)
      p = print(p, i);
    used_ = static_cast<std::size_t>(p - buffer_.get());
  }
}

template <typename Count>
TextStream &TextStream::WriteCountRow(const Count *counts, std::size_t n, std::string_view separator) {
  char padded[8];
  std::size_t length = 0;
  if (!PaddedSeparator(separator, padded, length)) {
    for (std::size_t i = 0; i < n; ++i)
      *this << counts[i] << separator;
    return *this;
  }
  const SmallCounts &small = SmallCountTable();
  // the digits (5 for 16-bit counts, 10 for 32-bit ones) and the 8 bytes of the separator store per count
  WriteItems(n, sizeof(Count) == 2 ? 16 : 18, [&](char *p, std::size_t i) {
    const Count v = counts[i];
    if (v < 10000) {
      std::memcpy(p, small.text[v], 4);
      p += small.length[v];
    } else {
      p += PrintUnsigned(p, v);
    }
    std::memcpy(p, padded, 8);
    return p + length;
  });
  return *this;
}

TextStream &TextStream::WriteCounts(const std::uint16_t *counts, std::size_t n, std::string_view separator) {
  return WriteCountRow(counts, n, separator);
}

TextStream &TextStream::WriteCounts(const std::uint32_t *counts, std::size_t n, std::string_view separator) {
  return WriteCountRow(counts, n, separator);
}

TextStream &TextStream::WriteReals(const double *values, std::size_t n, std::string_view separator) {
  char padded[8];
  std::size_t length = 0;
  if (!PaddedSeparator(separator, padded, length)) {
    for (std::size_t i = 0; i < n; ++i)
      *this << values[i] << separator;
    return *this;
  }
  WriteItems(n, NumberRoom + 8, [&](char *p, std::size_t i) {
    p += PrintReal(p, values[i]);
    std::memcpy(p, padded, 8);
    return p + length;
  });
  return *this;
}

namespace {

// A failed append whose stream made the file leaves no file, unless others have written into it
// meanwhile (what TakeBackAppended left is then theirs).
void CloseFailedAppend(int fd, const std::string &made) {
  struct stat opened {};
  struct stat named {};
  if (!made.empty() && fstat(fd, &opened) == 0 && opened.st_size == 0 && stat(made.c_str(), &named) == 0 &&
      named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
    unlink(made.c_str());
  close(fd);
}

// Closes fd, putting a replacement in place or throwing it away; 0 or the system's error.
int Finish(OpenMode mode, int fd, bool failed, const std::string &temporary, const std::string &target) {
  if (mode == OpenMode::Replace && failed)
    AbandonReplacement(fd, temporary);
  else if (mode == OpenMode::Replace)
    return CommitReplacement(fd, temporary, target);
  else if (failed)
    CloseFailedAppend(fd, temporary);
  else if (close(fd) != 0)
    return errno;
  return 0;
}

} // namespace

Status TextStream::Close() {
  open_ = false;
  if (fd_ >= 0) {
    if (!failed())
      Flush(false);
    if (const int error = Finish(mode_, fd_, failed(), tempPath_, finalPath_); error != 0)
      Fail(error);
    fd_ = -1;
    tempPath_.clear();
  }
  if (failed())
    return flim::Fail(error_);
  return {};
}

void TextStream::TakeBackAppended() {
  if (mode_ != OpenMode::Append || appendStart_ < 0)
    return;
  // Only while the file ends with this stream's bytes: what others appended meanwhile stays theirs.
  struct stat st {};
  if (fstat(fd_, &st) == 0 && st.st_size == appendStart_ + appended_ && ftruncate(fd_, appendStart_) == 0)
    appended_ = 0;
}

void TextStream::Discard() {
  open_ = false;
  if (fd_ >= 0)
    AbandonReplacement(fd_, tempPath_);
  fd_ = -1;
  tempPath_.clear();
}

} // namespace flim
