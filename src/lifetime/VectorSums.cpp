#include "lifetime/VectorSums.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <cstdint>
#include <limits>
#include <vector>

// Why by hand: plain loops of doubles are not vectorised (the sums may not be reordered) and take six
// to ten times as long as one summing pass over a 512 x 512 x 256 set; these lanes about 1.4 times, and
// 1.2 times when the two halves of the window are folded first. The lanes add in another order than
// the plain loops, which changes the sums by rounding only.
namespace flim {

#if defined(__x86_64__)

namespace {

// Each sum in several lanes of its own, so that no addition waits for the one before it. Named one by
// one rather than in arrays, which the compiler would keep in memory.
struct Lanes {
  __m256d cosine0, cosine1, cosine2, cosine3;
  __m256d sine0, sine1, sine2, sine3;
  __m256i photons;
  __m256i moment0, moment1; // in 64 bits
};

// What every pixel shares: the tables and where the halves of a folded curve meet.
struct Plan {
  const double *cosine;
  const double *sine;
  const std::int16_t *index; // k
  std::size_t channels;
  std::size_t span; // channels, or the first half of them when folded
  // What the moment of the whole steps lacks: the moments count F - 32768 (below)
  double momentBias;
};

[[gnu::target("avx2,fma"), gnu::always_inline]] inline Lanes NoLanes() {
  const __m256d zero = _mm256_setzero_pd();
  const __m256i none = _mm256_setzero_si256();
  return {zero, zero, zero, zero, zero, zero, zero, zero, none, none, none};
}

// Eight 16-bit counts as 32-bit integers.
[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256i Widen(const std::uint16_t *counts) {
  return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(counts)));
}

// The sixteen integers of low and high (channels k to k + 15) as four vectors of doubles.
struct Quad {
  __m256d f0, f1, f2, f3;
};
[[gnu::target("avx2,fma"), gnu::always_inline]] inline Quad ToDoubles(__m256i low, __m256i high) {
  return {_mm256_cvtepi32_pd(_mm256_castsi256_si128(low)),
          _mm256_cvtepi32_pd(_mm256_extracti128_si256(low, 1)),
          _mm256_cvtepi32_pd(_mm256_castsi256_si128(high)),
          _mm256_cvtepi32_pd(_mm256_extracti128_si256(high, 1))};
}

// The products of the sixteen doubles with table[0] to table[15], four to a sum.
[[gnu::target("avx2,fma"), gnu::always_inline]] inline void
AddProducts(__m256d &a0, __m256d &a1, __m256d &a2, __m256d &a3, const Quad &q, const double *table) {
  a0 = _mm256_fmadd_pd(q.f0, _mm256_loadu_pd(table), a0);
  a1 = _mm256_fmadd_pd(q.f1, _mm256_loadu_pd(table + 4), a1);
  a2 = _mm256_fmadd_pd(q.f2, _mm256_loadu_pd(table + 8), a2);
  a3 = _mm256_fmadd_pd(q.f3, _mm256_loadu_pd(table + 12), a3);
}

[[gnu::target("avx2,fma"), gnu::always_inline]] inline void AddPhasor(Lanes &lanes, const Quad &q,
                                                                      const Plan &plan, std::size_t k) {
  AddProducts(lanes.cosine0, lanes.cosine1, lanes.cosine2, lanes.cosine3, q, plan.cosine + k);
  AddProducts(lanes.sine0, lanes.sine1, lanes.sine2, lanes.sine3, q, plan.sine + k);
}

// The sum of k F_k over sixteen channels in integers, exactly: F - 32768 times k is a product of 16-bit
// integers, two of which the processor adds in one step. At the speed of the summing pass, where
// doubles took 1.4 times as long.
[[gnu::target("avx2,fma"), gnu::always_inline]] inline void
AddMoment(Lanes &lanes, const std::uint16_t *counts, const std::int16_t *index) {
  const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(counts));
  const __m256i centred = _mm256_xor_si256(raw, _mm256_set1_epi16(std::numeric_limits<std::int16_t>::min()));
  const __m256i pairs =
      _mm256_madd_epi16(centred, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(index)));
  lanes.moment0 = _mm256_add_epi64(lanes.moment0, _mm256_cvtepi32_epi64(_mm256_castsi256_si128(pairs)));
  lanes.moment1 = _mm256_add_epi64(lanes.moment1, _mm256_cvtepi32_epi64(_mm256_extracti128_si256(pairs, 1)));
}

// Channels k to k + 15 of curve; folded, also channels span + k to span + k + 15, whose coefficients
// are those of k times Fold.
template <int Fold, bool Phasor, bool Moment>
[[gnu::target("avx2,fma"), gnu::always_inline]] inline void Step(Lanes &lanes, const std::uint16_t *curve,
                                                                 const Plan &plan, std::size_t k) {
  const __m256i low = Widen(curve + k);
  const __m256i high = Widen(curve + k + 8);
  if constexpr (Fold != 0) {
    const __m256i lateLow = Widen(curve + plan.span + k);
    const __m256i lateHigh = Widen(curve + plan.span + k + 8);
    const __m256i late = _mm256_add_epi32(lateLow, lateHigh);
    lanes.photons = _mm256_add_epi32(lanes.photons, _mm256_add_epi32(_mm256_add_epi32(low, high), late));
    if constexpr (Fold > 0)
      AddPhasor(lanes, ToDoubles(_mm256_add_epi32(low, lateLow), _mm256_add_epi32(high, lateHigh)), plan, k);
    else
      AddPhasor(lanes, ToDoubles(_mm256_sub_epi32(low, lateLow), _mm256_sub_epi32(high, lateHigh)), plan, k);
    if constexpr (Moment)
      AddMoment(lanes, curve + plan.span + k, plan.index + plan.span + k);
  } else {
    lanes.photons = _mm256_add_epi32(lanes.photons, _mm256_add_epi32(low, high));
    if constexpr (Phasor)
      AddPhasor(lanes, ToDoubles(low, high), plan, k);
  }
  if constexpr (Moment)
    AddMoment(lanes, curve + k, plan.index + k);
}

[[gnu::target("avx2,fma"), gnu::always_inline]] inline double Total(__m256d v) {
  alignas(32) double lane[4];
  _mm256_store_pd(lane, v);
  return (lane[0] + lane[1]) + (lane[2] + lane[3]);
}

[[gnu::target("avx2,fma"), gnu::always_inline]] inline double Total(__m256d a, __m256d b, __m256d c,
                                                                    __m256d d) {
  return Total(_mm256_add_pd(_mm256_add_pd(a, b), _mm256_add_pd(c, d)));
}

[[gnu::target("avx2,fma"), gnu::always_inline]] inline double Total(__m256i v) {
  alignas(32) std::int32_t lane[8];
  _mm256_store_si256(reinterpret_cast<__m256i *>(lane), v);
  std::int64_t sum = 0;
  for (const std::int32_t x : lane)
    sum += x;
  return static_cast<double>(sum);
}

[[gnu::target("avx2,fma"), gnu::always_inline]] inline double Total(__m256i a, __m256i b) {
  alignas(32) std::int64_t lane[4];
  _mm256_store_si256(reinterpret_cast<__m256i *>(lane), _mm256_add_epi64(a, b));
  return static_cast<double>((lane[0] + lane[1]) + (lane[2] + lane[3]));
}

struct Scalars {
  double photons, cosine, sine, moment, secondHalf;
};

// The channels from k that make no whole step, one at a time.
template <int Fold> void AddRest(Scalars &s, const std::uint16_t *curve, const Plan &plan, std::size_t k) {
  for (; k < plan.span; ++k) {
    const double early = curve[k];
    const double late = Fold != 0 ? curve[plan.span + k] : 0;
    const double folded = Fold > 0 ? early + late : early - late;
    s.photons += early + late;
    s.cosine += folded * plan.cosine[k];
    s.sine += folded * plan.sine[k];
    s.moment += (early + late) * static_cast<double>(k);
    s.secondHalf += late;
  }
}

// The same channels two curves on: left to the processor alone, the pass takes a sixth longer (it follows
// the two halves of a folded curve less well). A hint only, which past the last curve reads nothing.
template <int Fold>
[[gnu::target("avx2,fma"), gnu::always_inline]] inline void Prefetch(const std::uint16_t *curve,
                                                                     const Plan &plan, std::size_t k) {
  const std::uintptr_t ahead =
      reinterpret_cast<std::uintptr_t>(curve + k) + 2 * plan.channels * sizeof(std::uint16_t);
  _mm_prefetch(reinterpret_cast<const char *>(ahead), _MM_HINT_T0);
  if constexpr (Fold != 0)
    _mm_prefetch(reinterpret_cast<const char *>(ahead + plan.span * sizeof(std::uint16_t)), _MM_HINT_T0);
}

template <int Fold, bool Phasor, bool Moment>
[[gnu::target("avx2,fma")]] void Pixels(const std::uint16_t *counts, std::size_t pixels, const Plan &plan,
                                        const PixelSums &out) {
  const std::uint16_t *curve = counts;
  for (std::size_t p = 0; p < pixels; ++p, curve += plan.channels) {
    Lanes lanes = NoLanes();
    std::size_t k = 0;
    for (; k + 16 <= plan.span; k += 16) {
      Prefetch<Fold>(curve, plan, k);
      Step<Fold, Phasor, Moment>(lanes, curve, plan, k);
    }
    Scalars s{Total(lanes.photons), Total(lanes.cosine0, lanes.cosine1, lanes.cosine2, lanes.cosine3),
              Total(lanes.sine0, lanes.sine1, lanes.sine2, lanes.sine3),
              Total(lanes.moment0, lanes.moment1) + plan.momentBias, 0};
    AddRest<Fold>(s, curve, plan, k);
    out.photons[p] = s.photons;
    if constexpr (Phasor) {
      out.cosine[p] = s.cosine;
      out.sine[p] = s.sine;
    }
    if constexpr (Moment)
      out.moment[p] = s.moment + static_cast<double>(plan.span) * s.secondHalf;
  }
}

// 32768 times the sum of the k that whole steps cover: channels 0 to m - 1, and span to span + m - 1
// when folded.
double MomentBias(std::size_t span, bool folded) {
  const auto m = static_cast<double>(span / 16 * 16);
  const double early = m * (m - 1) / 2;
  return 32768 * (folded ? 2 * early + static_cast<double>(span) * m : early);
}

template <bool Phasor, bool Moment>
void Dispatch(int fold, const std::uint16_t *counts, std::size_t pixels, const Plan &plan,
              const PixelSums &out) {
  if (fold > 0)
    Pixels<1, Phasor, Moment>(counts, pixels, plan, out);
  else if (fold < 0)
    Pixels<-1, Phasor, Moment>(counts, pixels, plan, out);
  else
    Pixels<0, Phasor, Moment>(counts, pixels, plan, out);
}

} // namespace

bool VectorSumsAvailable() {
  static const bool available = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return available;
}

void VectorSums(const std::uint16_t *counts, std::size_t pixels, std::size_t channels,
                const ChannelTables &tables, const PixelSums &out) {
  // channel counts are 16-bit numbers: every k fits
  std::vector<std::int16_t> index(channels);
  for (std::size_t k = 0; k < channels; ++k)
    index[k] = static_cast<std::int16_t>(k);
  const bool phasor = out.cosine != nullptr;
  // folding needs the phasor, whose symmetry it is
  const int fold = phasor ? tables.fold : 0;
  const std::size_t span = fold != 0 ? channels / 2 : channels;
  const Plan plan{tables.cosine.data(),       tables.sine.data(), index.data(), channels, span,
                  MomentBias(span, fold != 0)};
  if (phasor && out.moment != nullptr)
    Dispatch<true, true>(fold, counts, pixels, plan, out);
  else if (phasor)
    Dispatch<true, false>(fold, counts, pixels, plan, out);
  else if (out.moment != nullptr)
    Pixels<0, false, true>(counts, pixels, plan, out);
  else
    Pixels<0, false, false>(counts, pixels, plan, out);
}

#else

bool VectorSumsAvailable() {
  return false;
}

void VectorSums(const std::uint16_t *, std::size_t, std::size_t, const ChannelTables &, const PixelSums &) {}

#endif

} // namespace flim
