/*
 * Changes the limit and signal handler process-wide, so overlapping instances must end in reverse
 * order.
 */
#include "support/FileSizeLimit.h"

#include <csignal>

namespace flim::test {

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
  previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  getrlimit(RLIMIT_FSIZE, &previous_);
  rlimit limit = previous_;
  // The hard limit stays, since an ordinary user could not raise it back.
  limit.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
  setrlimit(RLIMIT_FSIZE, &previous_);
  std::signal(SIGXFSZ, previousHandler_);
}

} // namespace flim::test
