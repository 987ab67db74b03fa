#pragma once

#include "base/Result.h"

#include <string>

namespace flim::test {

// Whether a write succeeded, its reason into reason when not: for tests that look at the reason of
// work done inside a limit or as another user.
inline bool Written(const Status &status, std::string &reason) {
  if (!status)
    reason = status.error();
  return status.ok();
}

} // namespace flim::test
