#include "support/OrdinaryUser.h"

#include <unistd.h>

namespace flim::test {
namespace {

constexpr uid_t Nobody = 65534;

} // namespace

bool RunAsOrdinaryUser(const std::function<void()> &f) {
  if (::geteuid() != 0) {
    f();
    return true;
  }
  // Only the effective ids change; the saved root id lets the process switch back.
  if (::setegid(Nobody) != 0)
    return false;
  if (::seteuid(Nobody) != 0) {
    (void)!::setegid(0);
    return false;
  }
  struct Restore {
    ~Restore() {
      (void)!::seteuid(0);
      (void)!::setegid(0);
    }
  } restore;
  f();
  return true;
}

} // namespace flim::test
