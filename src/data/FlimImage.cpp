#include "data/FlimImage.h"

#include "data/ByteSource.h"
#include "data/SdtReader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sys/mman.h>

namespace {

// Park-Miller minimal standard generator with Schrage's factorisation, behind a Bays-Durham shuffle.
constexpr long IA = 16807;
constexpr long IM = 2147483647;
constexpr double AM = 1.0 / IM;
constexpr long IQ = 127773;
constexpr long IR = 2836;
constexpr int NTAB = 32;
constexpr long NDIV = 1 + (IM - 1) / NTAB;
constexpr double RNMX = 1.0 - 1.2e-7;

struct RandomState {
  long seed = 1; // positive: the first call turns it into 1
  long last = 0;
  long table[NTAB] = {};
};

RandomState &State() {
  static RandomState state;
  return state;
}

long Step(long seed) {
  const long k = seed / IQ;
  seed = IA * (seed - k * IQ) - IR * k;
  return seed < 0 ? seed + IM : seed;
}

} // namespace

double Random::Next() {
  RandomState &s = State();
  if (s.seed <= 0 || s.last == 0) {
    s.seed = 1;
    for (int j = NTAB + 7; j >= 0; --j) {
      s.seed = Step(s.seed);
      if (j < NTAB)
        s.table[j] = s.seed;
    }
    s.last = s.table[0];
  }
  s.seed = Step(s.seed);
  const int j = static_cast<int>(s.last / NDIV);
  s.last = s.table[j];
  s.table[j] = s.seed;
  return std::min(AM * static_cast<double>(s.last), RNMX);
}

int Random::One() {
  return 1;
}

void Random::Nothing() {}

const std::uint16_t *CFlimImage::GetCurve(int row, int col) const {
  return curves_.get() + (static_cast<std::ptrdiff_t>(row) * width_ + col) * channelCount_;
}

bool CFlimImage::ComputeIntensity(int mode) {
  if (!intensity_ || intensitySize_ != static_cast<std::size_t>(std::max(pixelCount_, 0))) {
    intensitySize_ = static_cast<std::size_t>(std::max(pixelCount_, 0));
    intensity_ = std::make_unique_for_overwrite<std::int32_t[]>(intensitySize_);
  }
  minIntensity_ = 65000;
  maxIntensity_ = 0;
  const std::size_t channels = static_cast<std::size_t>(std::max<std::int16_t>(channelCount_, 1));
  const std::uint16_t *curve = curves_.get();
  for (std::size_t i = 0; i < intensitySize_; ++i, curve += channels) {
    std::int32_t v = curve[0];
    if (mode == 1) {
      for (std::size_t j = 1; j < channels; ++j)
        v += curve[j];
    } else {
      // the peak found among 16-bit counts, which takes twice as many per vector step
      std::uint16_t peak = curve[0];
      for (std::size_t j = 1; j < channels; ++j)
        peak = std::max(peak, curve[j]);
      v = peak;
    }
    intensity_[i] = v;
    minIntensity_ = std::min(minIntensity_, v);
    maxIntensity_ = std::max(maxIntensity_, v);
  }
  return true;
}

void CFlimImage::CountsRelease::operator()(std::uint16_t *counts) const {
  std::free(counts);
}

CFlimImage::Counts CFlimImage::AllocateCounts(std::size_t n) {
  constexpr std::size_t kHugePage = 2u << 20;
  const std::size_t bytes = n * sizeof(std::uint16_t);
  if (bytes < 2 * kHugePage)
    return Counts(static_cast<std::uint16_t *>(std::malloc(bytes)));
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void *memory = std::aligned_alloc(kHugePage, rounded);
  if (memory)
    ::madvise(memory, rounded, MADV_HUGEPAGE); // only advice: without huge pages the block still works
  return Counts(static_cast<std::uint16_t *>(memory));
}

bool CFlimImage::Refuse(std::string reason) {
  loadError_ = std::move(reason);
  return false;
}

bool CFlimImage::LoadSdt(const char *fileName) {
  flim::FileSource file;
  std::string error;
  if (!file.Open(fileName, error)) {
    std::cout << "File not loaded" << std::endl;
    return Refuse("cannot open the file");
  }
  return LoadSdt(file);
}

bool CFlimImage::LoadSdt(flim::ByteSource &source) {
  flim::SdtLayout layout;
  std::string error;
  if (!flim::ReadSdtLayout(source, layout, error))
    return Refuse(error);
  const std::int64_t counts = layout.CountCount();
  // one spare entry takes the odd last byte of a compressed block
  Counts fresh = AllocateCounts(static_cast<std::size_t>(counts) + 1);
  if (!fresh)
    return Refuse("data block of " + std::to_string(layout.block.length) + " bytes cannot be allocated");
  if (!flim::ReadSdtCounts(source, layout, fresh.get(), error))
    return Refuse(error);

  curves_ = std::move(fresh);
  countsSize_ = static_cast<std::size_t>(counts);
  measMode_ = layout.measMode;
  pixelCount_ = static_cast<std::int32_t>(counts / layout.channelCount);
  width_ = static_cast<std::int32_t>(std::sqrt(static_cast<double>(pixelCount_)));
  height_ = width_;
  const long double window = static_cast<long double>(layout.timeRange) / layout.rangeDivisor * 1e9L;
  timeWindow_ = static_cast<float>(window);
  channelCount_ = layout.channelCount;
  channelWidth_ = static_cast<double>(timeWindow_) / channelCount_;
  countDivisor_ = layout.countIncrement;
  loadError_.clear();
  return true;
}
