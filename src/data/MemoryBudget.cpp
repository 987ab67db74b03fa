#include "data/MemoryBudget.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <string>
#include <unistd.h>
#include <utility>

namespace flim {
namespace {

constexpr std::int64_t kUnknown = std::numeric_limits<std::int64_t>::max();

// Set once per process, before its loads: flim-batch's workers are processes of one thread of loads.
MemoryShare shareOfThisProcess;
bool shareRefused = false;

// MemAvailable of /proc/meminfo: free memory plus what the kernel can reclaim without swapping.
std::int64_t SystemAvailable() {
  std::ifstream meminfo("/proc/meminfo");
  std::string name;
  std::int64_t kib = 0;
  std::string unit;
  while (meminfo >> name >> kib >> unit)
    if (name == "MemAvailable:")
      return kib * 1024;
  const long pages = ::sysconf(_SC_AVPHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  return pages > 0 && pageSize > 0 ? static_cast<std::int64_t>(pages) * pageSize : kUnknown;
}

std::int64_t ReadNumber(const std::string &path) {
  std::ifstream in(path);
  std::int64_t value = 0;
  return in >> value ? value : kUnknown;
}

// What the limit of this process's control group (version 2) still leaves, in a container say.
std::int64_t GroupAvailable() {
  std::ifstream cgroup("/proc/self/cgroup");
  for (std::string line; std::getline(cgroup, line);) {
    if (line.rfind("0::", 0) != 0)
      continue;
    const std::string folder = "/sys/fs/cgroup" + line.substr(3);
    const std::int64_t limit = ReadNumber(folder + "/memory.max"); // "max" reads as unknown
    const std::int64_t used = ReadNumber(folder + "/memory.current");
    if (limit == kUnknown || used == kUnknown)
      return kUnknown;
    return std::max<std::int64_t>(limit - used, 0);
  }
  return kUnknown;
}

} // namespace

std::int64_t AvailableMemory() {
  const std::int64_t available = std::min(SystemAvailable(), GroupAvailable());
  if (available == kUnknown)
    return kUnknown;
  return std::max<std::int64_t>(available - kMemoryMargin, 0);
}

void SetMemoryShare(MemoryShare share) {
  shareOfThisProcess = share;
}

MemoryShare CurrentMemoryShare() {
  return shareOfThisProcess;
}

void NoteShareRefusal() {
  shareRefused = true;
}

bool TakeShareRefusal() {
  return std::exchange(shareRefused, false);
}

} // namespace flim
