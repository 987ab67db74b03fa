#pragma once

#include "base/Result.h"

#include "export/NumberForms.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>

// The text output stream every file of the program is written through: CR LF line ends on every
// platform, one fixed printed form per kind of number, and a failure that is remembered rather than
// thrown.
namespace flim {

enum class OpenMode {
  // The new content takes the file's place only once all of it was written, on the disk and closed;
  // until then the previous file stays as it was. A file the user may not write is refused, as an
  // append to it would be.
  Replace,
  // Every write goes to the current end of the file, also when others added to it meanwhile. A write
  // that fails part-way takes back all that this stream had added, so no half line remains.
  Append,
};

class TextStream {
public:
  TextStream();
  TextStream(const std::string &path, OpenMode mode);
  TextStream(const TextStream &) = delete;
  TextStream &operator=(const TextStream &) = delete;
  // Closes the file. A Replace-mode stream that was not closed explicitly is abandoned and the previous
  // file kept: leaving early (an exception) must not put half a file in its place.
  ~TextStream();

  // Opens path; a failure puts the stream in its failed state. Answers !failed().
  bool Open(const std::string &path, OpenMode mode);

  // Text goes out unchanged except that each line feed becomes CR LF.
  TextStream &operator<<(std::string_view text) {
    // Short literals (separators, names) are the common case: copied here without a search.
    if (text.size() > 64 || !Room(2 * text.size()))
      return WriteLong(text);
    char *p = buffer_.get() + used_;
    for (const char c : text) {
      if (c == '\n')
        *p++ = '\r';
      *p++ = c;
    }
    used_ = static_cast<std::size_t>(p - buffer_.get());
    return *this;
  }
  TextStream &operator<<(const char *text) { return *this << std::string_view(text); }
  TextStream &operator<<(const std::string &text) { return *this << std::string_view(text); }
  TextStream &operator<<(std::int32_t value) {
    if (Room(NumberRoom))
      used_ += PrintSigned(buffer_.get() + used_, value);
    return *this;
  }
  TextStream &operator<<(std::int16_t value) { return *this << static_cast<std::int32_t>(value); }
  TextStream &operator<<(std::uint16_t value) { return *this << static_cast<std::uint32_t>(value); }
  TextStream &operator<<(std::uint32_t value) {
    if (Room(NumberRoom))
      used_ += PrintUnsigned(buffer_.get() + used_, value);
    return *this;
  }
  // General notation with 6 significant digits; "inf" and "nan", signed by the sign bit.
  TextStream &operator<<(double value) {
    if (Room(NumberRoom))
      used_ += PrintReal(buffer_.get() + used_, value);
    return *this;
  }

  // Each count followed by the separator (line feeds in it become CR LF): the rows of counts of the
  // exports, without a check of room per number. A separator of up to 8 bytes as written is stored
  // whole after every count; a longer one goes the way of operator<<.
  TextStream &WriteCounts(const std::uint16_t *counts, std::size_t n, std::string_view separator);
  TextStream &WriteCounts(const std::uint32_t *counts, std::size_t n, std::string_view separator);
  // Each real followed by the separator (line feeds in it become CR LF): the lists of reals, with the
  // write position kept in a register rather than stored back after every number.
  TextStream &WriteReals(const double *values, std::size_t n, std::string_view separator);

  // CR LF. Lines are handed to the file whole, a bufferful at a time, and the rest at Close: a
  // system call per line would make exports of whole images many times slower than the disk.
  TextStream &EndLine() {
    if (Room(2)) {
      buffer_[used_++] = '\r';
      buffer_[used_++] = '\n';
    }
    return *this;
  }

  // Flushes and closes; in Replace mode then puts the new file in place of the old. Answers the first
  // failure with the system's reason. Harmless on a failed or closed stream.
  Status Close();

  // The first failure (open, write, flush, close or rename) is kept with the system's reason; every
  // later write does nothing.
  bool failed() const { return !error_.empty(); }
  const std::string &error() const { return error_; }
  const std::string &path() const { return path_; }

private:
  TextStream &WriteLong(std::string_view text);
  void Fail(int errorNumber);
  void Flush(bool wholeLines);
  void Discard();
  void TakeBackAppended();
  // Makes room for at least n bytes in the buffer; false on a failed or unopened stream.
  bool Room(std::size_t n) { return (open_ && used_ + n <= BufferSize) || Reserve(n); }
  // Writes n items, each printed by print(p, i) (answering the new end, at most perItem bytes), in
  // chunks that need one check of room each.
  template <typename Print> void WriteItems(std::size_t n, std::size_t perItem, Print print);
  template <typename Count>
  TextStream &WriteCountRow(const Count *counts, std::size_t n, std::string_view separator);
  bool Reserve(std::size_t n);

  static constexpr std::size_t BufferSize = std::size_t{1} << 18;

  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  int fd_ = -1;
  bool open_ = false; // open and not failed: writes may go to the buffer
  OpenMode mode_ = OpenMode::Append;
  std::string path_;
  std::string finalPath_; // Replace mode: the file the temporary one is renamed to
  std::string tempPath_;
  off_t appendStart_ = -1; // Append mode: the file's length before this stream's first write
  off_t appended_ = 0;     // bytes this stream has added since
  std::string error_;
};

} // namespace flim
