/*
 * Holds one loaded data set and derives its per-pixel intensity map, next to a small random
 * generator with a state of its own. A load runs from LoadSdt through ReadSdtFile or ReadSdtSource
 * to Adopt, which takes over the counts and header values or records why there are none.
 * ComputeIntensity is a separate step afterwards: it builds the map from the 16- or 32-bit curves,
 * or from values gathered while streaming when no curves are held. The curve loops exist in a
 * portable form and an AVX2 form that give the same results.
 */
#include "data/FlimImage.h"

#include "data/ByteSource.h"
#include "data/SdtReader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Park-Miller minimal standard generator with Schrage's factorisation, behind a Bays-Durham shuffle.
constexpr long IA = 16807;
constexpr long IM = 2147483647;
constexpr double AM = 1.0 / IM;
// IQ and IR are the quotient and remainder of IM / IA: 16807 * 127773 + 2836 = 2147483647. Step
// relies on this, so the four constants can only change together.
constexpr long IQ = 127773;
constexpr long IR = 2836;
constexpr int NTAB = 32;
// Comes to 67108864, so that the largest state, 2147483646, divided by it gives 31, the last index
// of the table.
constexpr long NDIV = 1 + (IM - 1) / NTAB;
// Upper limit of the result: the largest state times AM would lie closer to 1 than this.
constexpr double RNMX = 1.0 - 1.2e-7;

struct RandomState {
  long seed = 1; // positive: the first call turns it into 1
  long last = 0;
  long table[NTAB] = {};
};

// One state for the whole process: every call of Next draws from the same sequence, so a caller's
// numbers depend on the draws made before it.
RandomState &State() {
  static RandomState state;
  return state;
}

// IA * seed modulo IM without forming the full product, so the steps fit 32 bits. Seed 127773
// gives k = 1, then 0 - 2836, and adding IM yields 2147480811, which is 16807 * 127773. The seed
// must lie between 1 and IM - 1; 0 would stay 0.
long Step(long seed) {
  const long k = seed / IQ;
  seed = IA * (seed - k * IQ) - IR * k;
  return seed < 0 ? seed + IM : seed;
}

} // namespace

double Random::Next() {
  RandomState &s = State();
  // last is 0 only before the first call; afterwards it comes from the table, whose entries are
  // not 0.
  if (s.seed <= 0 || s.last == 0) {
    s.seed = 1;
    // 40 steps: the first 8 values are dropped as a warm-up, the other 32 fill the table from the
    // end to the start.
    for (int j = NTAB + 7; j >= 0; --j) {
      s.seed = Step(s.seed);
      if (j < NTAB)
        s.table[j] = s.seed;
    }
    s.last = s.table[0];
  }
  s.seed = Step(s.seed);
  // The previous output picks the slot; its old value becomes the new output and the fresh state
  // takes its place. This breaks up the correlation between successive states.
  const int j = static_cast<int>(s.last / NDIV);
  s.last = s.table[j];
  s.table[j] = s.seed;
  return std::min(AM * static_cast<double>(s.last), RNMX);
}

int Random::One() {
  return 1;
}

void Random::Nothing() {}

// For 16-bit counts only; wide ones are reached through Curve. The row is widened before
// multiplying, so large images do not overflow int. With width 256 and 256 channels, row 2, column
// 3 starts at (2 * 256 + 3) * 256 = 131840. Neither index is checked.
const std::uint16_t *CFlimImage::GetCurve(int row, int col) const {
  return curves_.get() + (static_cast<std::ptrdiff_t>(row) * width_ + col) * channelCount_;
}

// The pixel index runs row by row and is not checked against the pixel count. Without counts in
// memory the result is an empty reference.
flim::CurveRef CFlimImage::Curve(std::size_t pixel) const {
  const std::size_t first = pixel * static_cast<std::size_t>(std::max<std::int16_t>(channelCount_, 0));
  if (wideCurves_)
    return wideCurves_.get() + first;
  if (curves_)
    return curves_.get() + first;
  return {};
}

namespace {

// The photon sum and the peak of every curve, each only where asked for (in one loop over the counts
// when both are); a load guarantees that no sum of 32-bit counts passes 2^31 - 1.
template <bool Sums, bool Peaks, typename Count>
[[gnu::always_inline]] inline void IntensitiesOf(const Count *curve, std::size_t pixels, std::size_t channels,
                                                 std::int32_t *sums, std::int32_t *peaks) {
  using Sum = std::conditional_t<sizeof(Count) == 2, std::int32_t, std::int64_t>;
  // Each curve must have at least one channel, as its first count is read unconditionally. For
  // 16-bit counts a 32-bit sum is enough: channelCount_ is at most 32767, and 32767 * 65535 =
  // 2147385345 still fits.
  for (std::size_t i = 0; i < pixels; ++i, curve += channels) {
    Sum sum = curve[0];
    // the peak found among counts of their own width: 16-bit ones take twice as many per vector step
    Count peak = curve[0];
    for (std::size_t j = 1; j < channels; ++j) {
      if constexpr (Sums)
        sum += curve[j];
      if constexpr (Peaks)
        peak = std::max(peak, curve[j]);
    }
    if constexpr (Sums)
      sums[i] = static_cast<std::int32_t>(sum);
    if constexpr (Peaks)
      peaks[i] = static_cast<std::int32_t>(peak);
  }
}

#if defined(__x86_64__)
// Both intensities of 16-bit curves in 256-bit steps: each count less 2^15 taken as signed, so that one
// multiply-add of pairs by 1 sums 16 counts into 8 lanes of 32 bits; the 2^15 of every count is added back
// after. Two sums a step of 32 counts keep the additions from waiting on each other.
[[gnu::target("avx2")]] void BothIntensities16(const std::uint16_t *curve, std::size_t pixels,
                                               std::size_t channels, std::int32_t *sums,
                                               std::int32_t *peaks) {
  // Flipping the top bit equals subtracting 32768 when the result is read as signed: a count of 5
  // becomes -32763. madd multiplies signed values, so without this, counts from 32768 up would be
  // added as negative.
  const __m256i bias = _mm256_set1_epi16(static_cast<short>(0x8000));
  const __m256i ones = _mm256_set1_epi16(1);
  // Channels covered by whole vectors: of 100 channels 96 are, and the last 4 go through the
  // scalar loop below.
  const std::size_t vectors = channels / 16 * 16;
  for (std::size_t i = 0; i < pixels; ++i, curve += channels) {
    __m256i first = _mm256_setzero_si256();
    __m256i second = _mm256_setzero_si256();
    __m256i top = _mm256_setzero_si256();
    std::size_t j = 0;
    for (; j + 32 <= vectors; j += 32) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(curve + j));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(curve + j + 16));
      // The peak is taken from the counts as stored, with an unsigned comparison, so it needs no
      // correction afterwards.
      top = _mm256_max_epu16(top, _mm256_max_epu16(a, b));
      first = _mm256_add_epi32(first, _mm256_madd_epi16(_mm256_xor_si256(a, bias), ones));
      second = _mm256_add_epi32(second, _mm256_madd_epi16(_mm256_xor_si256(b, bias), ones));
    }
    // Runs at most once, for the 16 channels left when vectors is not a multiple of 32.
    for (; j < vectors; j += 16) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(curve + j));
      top = _mm256_max_epu16(top, a);
      first = _mm256_add_epi32(first, _mm256_madd_epi16(_mm256_xor_si256(a, bias), ones));
    }
    alignas(32) std::int32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i *>(lanes), _mm256_add_epi32(first, second));
    alignas(32) std::uint16_t highest[16];
    _mm256_store_si256(reinterpret_cast<__m256i *>(highest), top);
    // Gives back the 32768 taken from each count in the vector part: 96 channels need 3145728.
    std::int64_t sum = static_cast<std::int64_t>(vectors) * 0x8000;
    for (const std::int32_t lane : lanes)
      sum += lane;
    // With fewer than 16 channels no vector was read, so the peak starts from the first count
    // instead.
    std::uint16_t peak = vectors > 0 ? *std::max_element(highest, highest + 16) : curve[0];
    for (; j < channels; ++j) {
      sum += curve[j];
      peak = std::max(peak, curve[j]);
    }
    sums[i] = static_cast<std::int32_t>(sum);
    peaks[i] = peak;
  }
}

// Asked of the processor once and remembered, since the answer cannot change during the run.
bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

template <typename Count>
[[gnu::always_inline]] inline void Intensities(const Count *curves, std::size_t n, std::size_t channels,
                                               std::int32_t *sums, std::int32_t *peaks) {
#if defined(__x86_64__)
  // The check has to come before the call, because AVX2 instructions stop the program on a
  // processor without them. It is made at run time since this body is also inlined into the
  // default clone.
  if constexpr (sizeof(Count) == sizeof(std::uint16_t))
    if (sums && peaks && HasAvx2())
      return BothIntensities16(curves, n, channels, sums, peaks);
#endif
  // A null pointer means that intensity is not wanted. The choice is made once here, outside the
  // loops, so each instantiation does only the work asked for.
  if (sums && peaks)
    IntensitiesOf<true, true>(curves, n, channels, sums, peaks);
  else if (sums)
    IntensitiesOf<true, false>(curves, n, channels, sums, peaks);
  else if (peaks)
    IntensitiesOf<false, true>(curves, n, channels, sums, peaks);
}

} // namespace

namespace flim {

// In 256-bit steps where the processor has them: the loop runs at the speed of the memory then.
[[gnu::target_clones("avx2", "default")]] void CurveIntensities(const std::uint16_t *curves, std::size_t n,
                                                                std::size_t channels, std::int32_t *sums,
                                                                std::int32_t *peaks) {
  Intensities(curves, n, channels, sums, peaks);
}

[[gnu::target_clones("avx2", "default")]] void CurveIntensities(const std::uint32_t *curves, std::size_t n,
                                                                std::size_t channels, std::int32_t *sums,
                                                                std::int32_t *peaks) {
  Intensities(curves, n, channels, sums, peaks);
}

} // namespace flim

// Mode 1 gives photon sums, any other mode the peaks. The counts are left as they are, so the map
// can be rebuilt in either mode.
bool CFlimImage::ComputeIntensity(int mode) {
  // The buffer is kept while the pixel count stays the same. A new one is uninitialised, which is
  // why each branch below writes every entry.
  if (!intensity_ || intensitySize_ != static_cast<std::size_t>(std::max(pixelCount_, 0))) {
    intensitySize_ = static_cast<std::size_t>(std::max(pixelCount_, 0));
    intensity_ = std::make_unique_for_overwrite<std::int32_t[]>(intensitySize_);
  }
  minIntensity_ = 65000;
  maxIntensity_ = 0;
  std::int32_t *out = intensity_.get();
  // Without curves, the map is copied from what streaming gathered; pixels beyond that are set to
  // 0.
  if (!curves_ && !wideCurves_ && streamed_.sums) {
    const std::int32_t *learned = mode == 1 ? streamed_.sums.get() : streamed_.peaks.get();
    const std::size_t known = std::min(intensitySize_, streamed_.size);
    std::copy_n(learned, known, out);
    std::fill(out + known, out + intensitySize_, 0);
  } else if (curves_ || wideCurves_) {
    const std::size_t channels = static_cast<std::size_t>(std::max<std::int16_t>(channelCount_, 1));
    VisitCounts([&](const auto *counts) {
      flim::CurveIntensities(counts, intensitySize_, channels, mode == 1 ? out : nullptr,
                             mode == 1 ? nullptr : out);
    });
  } else {
    std::fill(out, out + intensitySize_, 0);
  }
  // Sums of 3, 70000 and 12 give the limits 3 and 70000. An empty map leaves the starting values,
  // 65000 and 0.
  for (std::size_t i = 0; i < intensitySize_; ++i) {
    minIntensity_ = std::min(minIntensity_, out[i]);
    maxIntensity_ = std::max(maxIntensity_, out[i]);
  }
  return true;
}

// Returns false so that a caller can store the reason and leave in one statement.
bool CFlimImage::Refuse(std::string reason) {
  loadError_ = std::move(reason);
  return false;
}

bool CFlimImage::LoadSdt(const char *fileName) {
  return LoadSdt(fileName, flim::SdtLoadOptions{});
}

bool CFlimImage::LoadSdt(const char *fileName, const flim::SdtLoadOptions &options) {
  return Adopt(flim::ReadSdtFile(fileName, options));
}

bool CFlimImage::LoadSdt(flim::ByteSource &source, const flim::SdtLoadOptions &options) {
  return Adopt(flim::ReadSdtSource(source, options));
}

// A failed read changes nothing but loadError_, so an earlier set stays usable. A successful one
// replaces counts and header values but not the intensity map, which describes the new set only
// after ComputeIntensity.
bool CFlimImage::Adopt(flim::Result<flim::SdtRead> read) {
  if (!read)
    return Refuse(read.error());
  flim::SdtBlockInfo &block = read->block;
  flim::SdtCounts &counts = read->counts;
  // Both widths are assigned, which also releases the array of an earlier load. A wide array left
  // behind would be preferred by Curve over the new narrow one.
  curves_ = std::move(counts.narrow);
  wideCurves_ = std::move(counts.wide);
  countsSize_ = counts.size;
  streamed_ = std::move(read->streamed);
  measMode_ = block.measMode;
  pixelCount_ = block.pixelCount;
  width_ = block.width;
  height_ = block.height;
  timeWindow_ = block.timeWindow;
  channelCount_ = block.channelCount;
  channelWidth_ = block.channelWidth;
  countDivisor_ = block.countIncrement;
  minSyncRate_ = block.minSyncRate;
  maxSyncRate_ = block.maxSyncRate;
  block_ = block.number;
  loadError_.clear();
  return true;
}

namespace flim {

Result<SdtRead> ReadSdtSource(ByteSource &source, const SdtLoadOptions &options) {
  SdtRead read;
  std::string error;
  if (!ReadSdtBlock(source, options, read.block, read.counts, error))
    return Fail(std::move(error));
  return read;
}

// The console message is printed only for a regular file that could not be opened, and only when
// asked for; the reason is returned either way. The file is closed on return, as the result does
// not refer to it.
Result<SdtRead> ReadSdtFile(const char *fileName, const SdtLoadOptions &options, OpenFailure openFailure) {
  FileSource file;
  std::string error;
  bool notRegular = false;
  if (!file.Open(fileName, error, &notRegular)) {
    if (!notRegular && openFailure == OpenFailure::Announced)
      std::cout << "File not loaded" << std::endl;
    return Fail(OpenRefusal(error, notRegular));
  }
  return ReadSdtSource(file, options);
}

// Covers every count held, also those after the last whole curve; the overload with n can stop
// earlier.
CountTotals TotalsOf(const CFlimImage &set) {
  return TotalsOf(set, set.countsSize());
}

// n must not exceed the number of counts held, as the loop does not check it.
CountTotals TotalsOf(const CFlimImage &set, std::size_t n) {
  return set.VisitCounts([&](const auto *counts) {
    CountTotals totals;
    for (std::size_t i = 0; i < n; ++i) {
      totals.sum += counts[i];
      totals.peak = std::max<std::uint32_t>(totals.peak, counts[i]);
    }
    return totals;
  });
}

} // namespace flim
