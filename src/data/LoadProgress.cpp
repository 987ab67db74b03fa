/*
 * Cuts a long read into pieces, such as 4, 4 and 2 MiB for 10 MiB, so that a hook can cancel
 * between them.
 */
#include "data/LoadProgress.h"

#include "data/ByteSource.h"
#include "data/SdtReader.h"

#include <algorithm>

namespace flim {

bool ReadInSteps(ByteSource &source, std::int64_t offset, unsigned char *dst, std::int64_t n,
                 LoadProgress &progress, const char *pastEnd, std::string &error,
                 const std::function<void(std::int64_t)> &onFilled) {
  for (std::int64_t at = 0; at < n; at += LoadProgress::kStep) {
    const std::int64_t m = std::min(LoadProgress::kStep, n - at);
    if (!ReadExactly(source, offset + at, dst + at, static_cast<std::size_t>(m), error, pastEnd))
      return false;
    if (onFilled)
      onFilled(at + m);
    // Asked after the last piece too, so a cancel can return false with all n bytes already in
    // dst.
    if (!progress.Advance(m)) {
      error = kSdtCancelled;
      return false;
    }
  }
  return true;
}

} // namespace flim
