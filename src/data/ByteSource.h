#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Where the reader takes the bytes of an SDT file from: a file, or a buffer in memory (the fuzz target
// and the tests). Reads are positioned, so a source keeps no read position.
namespace flim {

enum class ReadResult {
  Whole,       // all bytes asked for were delivered
  PastEnd,     // the source ends first, or the offset is negative
  DeviceError, // the system could not read; ErrorText() tells why
};

class ByteSource {
public:
  virtual ~ByteSource() = default;
  // Bytes the source holds.
  virtual std::int64_t Size() const = 0;
  // Exactly n bytes from offset into dst.
  virtual ReadResult ReadAt(std::int64_t offset, void *dst, std::size_t n) = 0;
  // The system's text for the last DeviceError.
  virtual std::string ErrorText() const = 0;
};

// Exactly n bytes at offset, or false with the reason: pastEnd when the source ends first, the
// system's own text when the device fails.
bool ReadExactly(ByteSource &source, std::int64_t offset, void *dst, std::size_t n, std::string &reason,
                 const char *pastEnd);

// A buffer that outlives the source.
class MemorySource final : public ByteSource {
public:
  MemorySource(const void *data, std::size_t size)
      : data_(static_cast<const unsigned char *>(data)), size_(size) {}
  std::int64_t Size() const override { return static_cast<std::int64_t>(size_); }
  ReadResult ReadAt(std::int64_t offset, void *dst, std::size_t n) override;
  std::string ErrorText() const override { return {}; }

private:
  const unsigned char *data_;
  std::size_t size_;
};

// A file opened for reading; closed with the source.
class FileSource final : public ByteSource {
public:
  FileSource() = default;
  FileSource(const FileSource &) = delete;
  FileSource &operator=(const FileSource &) = delete;
  ~FileSource() override;

  // False with the system's reason when the file cannot be opened. A path that names no regular file
  // (a pipe, a device, a folder, a socket) is refused with a reason before anything waits on it, and
  // notRegular (if given) is set.
  bool Open(const char *path, std::string &reason, bool *notRegular = nullptr);
  std::int64_t Size() const override { return size_; }
  ReadResult ReadAt(std::int64_t offset, void *dst, std::size_t n) override;
  std::string ErrorText() const override;

private:
  int fd_ = -1;
  std::int64_t size_ = 0;
  int error_ = 0;
};

// The one wording of a file that could not be opened for reading, from what Open answered: a path that
// names no regular file says so alone, any other says that the file cannot be opened and why.
inline std::string OpenRefusal(const std::string &reason, bool notRegular) {
  return notRegular ? reason : "cannot open the file (" + reason + ")";
}

} // namespace flim
