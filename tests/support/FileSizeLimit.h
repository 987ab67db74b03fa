#pragma once

#include <sys/resource.h>

namespace flim::test {

// A write that fails part-way, as on a full disk: while it lives, the process may not grow a file
// beyond the given bytes, and the system refuses the write instead of ending the process.
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit &) = delete;
  FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
};

} // namespace flim::test
