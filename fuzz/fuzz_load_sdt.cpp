// libFuzzer target: any bytes as an SDT file. A refused file must leave the data set untouched, an
// accepted one must keep every curve inside the counts it owns.
#include "data/ByteSource.h"
#include "data/FlimImage.h"

#include <bit>
#include <cstdint>

namespace {

struct Snapshot {
  const std::uint16_t *curves;
  std::size_t counts;
  std::int32_t pixels, width, height;
  std::int16_t channels;
  std::uint32_t windowBits; // bits, so that a NaN window compares equal to itself
  bool operator==(const Snapshot &) const = default;
};

Snapshot Take(const CFlimImage &s) {
  return {s.curves(),
          s.countsSize(),
          s.pixelCount(),
          s.width(),
          s.height(),
          s.channelCount(),
          std::bit_cast<std::uint32_t>(s.timeWindow())};
}

void Require(bool ok) {
  if (!ok)
    __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  // one data set for the whole run, so that each input also replaces the previous one
  static CFlimImage set;
  flim::MemorySource source(data, size);
  const Snapshot before = Take(set);
  if (!set.LoadSdt(source)) {
    Require(Take(set) == before);
    return 0;
  }
  Require(set.channelCount() > 0);
  Require(static_cast<std::size_t>(set.pixelCount()) * static_cast<std::size_t>(set.channelCount()) <=
          set.countsSize());
  Require(static_cast<std::int64_t>(set.width()) * set.height() <= set.pixelCount());
  set.ComputeIntensity(1);
  set.ComputeIntensity(0);
  Require(set.intensitySize() == static_cast<std::size_t>(set.pixelCount()));
  if (set.pixelCount() > 0)
    Require(set.GetCurve(set.height() - 1 < 0 ? 0 : set.height() - 1, 0) != nullptr);
  return 0;
}
