// libFuzzer target: any bytes as an SDT file. A refused file must leave the data set untouched, an
// accepted one must keep every curve inside the counts it owns; the inflate in one go and the inflate
// in slices must agree; every block the listing finds must load or be refused the same way.
#include "data/ByteSource.h"
#include "data/FlimImage.h"
#include "data/SdtReader.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

struct Snapshot {
  const std::uint16_t *curves;
  const std::uint32_t *wideCurves;
  std::size_t counts;
  std::int32_t pixels, width, height;
  std::int16_t channels;
  std::uint32_t windowBits; // bits, so that a NaN window compares equal to itself
  int block;
  bool operator==(const Snapshot &) const = default;
};

Snapshot Take(const CFlimImage &s) {
  return {s.curves(), s.wideCurves(), s.countsSize(),   s.pixelCount(),
          s.width(),  s.height(),     s.channelCount(), std::bit_cast<std::uint32_t>(s.timeWindow()),
          s.block()};
}

void Require(bool ok) {
  if (!ok)
    __builtin_trap();
}

bool SameCounts(const CFlimImage &a, const CFlimImage &b) {
  if (a.countBits() != b.countBits() || a.countsSize() != b.countsSize())
    return false;
  const std::size_t bytes = a.countsSize() * static_cast<std::size_t>(a.countBits() / 8);
  const void *pa = a.countBits() == 32 ? static_cast<const void *>(a.wideCurves()) : a.curves();
  const void *pb = b.countBits() == 32 ? static_cast<const void *>(b.wideCurves()) : b.curves();
  return bytes == 0 || std::memcmp(pa, pb, bytes) == 0;
}

void CheckLoaded(CFlimImage &set) {
  Require(set.channelCount() > 0);
  Require(static_cast<std::size_t>(set.pixelCount()) * static_cast<std::size_t>(set.channelCount()) <=
          set.countsSize());
  Require(static_cast<std::int64_t>(set.width()) * set.height() <= set.pixelCount());
  set.ComputeIntensity(1);
  for (std::size_t i = 0; i < set.intensitySize(); ++i)
    Require(set.intensity()[i] >= 0);
  set.ComputeIntensity(0);
  Require(set.intensitySize() == static_cast<std::size_t>(set.pixelCount()));
  if (set.pixelCount() > 0)
    Require(static_cast<bool>(set.Curve(static_cast<std::size_t>(set.pixelCount() - 1))));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  // one data set for the whole run, so that each input also replaces the previous one
  static CFlimImage set;
  flim::MemorySource source(data, size);
  const std::vector<flim::SdtBlockInfo> blocks = flim::ListSdtBlocks(source, nullptr);
  const int last = std::min<int>(static_cast<int>(blocks.size()), 4);
  for (int block = 1; block <= std::max(last, 1); ++block) {
    flim::SdtLoadOptions options;
    options.block = block;
    const Snapshot before = Take(set);
    const bool loaded = set.LoadSdt(source, options);
    if (!loaded)
      Require(Take(set) == before);
    // a listed block the listing calls loadable fails only on what lies in its counts
    if (block <= last && !blocks[static_cast<std::size_t>(block - 1)].refusal.empty())
      Require(!loaded);

    CFlimImage sliced;
    options.progress = [](std::int64_t, std::int64_t) { return true; };
    options.inflateInOneGoUpTo = 0;
    Require(sliced.LoadSdt(source, options) == loaded);
    if (!loaded)
      continue;
    Require(SameCounts(set, sliced));
    CheckLoaded(set);
  }
  return 0;
}
