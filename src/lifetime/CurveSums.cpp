/*
 * Computes the photon, cosine, sine and moment sums of each pixel in one pass over its curve.
 * TablesFor prepares the coefficients once; SumCurves then applies them to a run of pixels,
 * through the vector code or the plain loops here. Null output pointers tell the plain loops which
 * sums to leave out. When the phasor is wanted, the tables must cover every channel of the set.
 */
#include "lifetime/CurveSums.h"

#include "data/FlimImage.h"
#include "lifetime/Phasor.h"
#include "lifetime/VectorSums.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace flim {
namespace {

// The flags are template parameters so that sums not asked for cost no test or multiplication in
// the inner loop.
template <bool Phasor, bool Moment, typename Count>
void PortableSums(const Count *counts, std::size_t pixels, std::size_t channels, const ChannelTables &tables,
                  const PixelSums &out) {
  const Count *curve = counts;
  for (std::size_t p = 0; p < pixels; ++p, curve += channels) {
    // Added as integers, so the photon count is exact until its one conversion to double.
    std::uint64_t photons = 0;
    double cosine = 0, sine = 0, moment = 0;
    for (std::size_t k = 0; k < channels; ++k) {
      const double f = curve[k];
      photons += curve[k];
      if constexpr (Phasor) {
        cosine += f * tables.cosine[k];
        sine += f * tables.sine[k];
      }
      if constexpr (Moment)
        moment += f * static_cast<double>(k);
    }
    out.photons[p] = static_cast<double>(photons);
    if constexpr (Phasor) {
      out.cosine[p] = cosine;
      out.sine[p] = sine;
    }
    if constexpr (Moment)
      out.moment[p] = moment;
  }
}

template <typename Count>
void PortableSums(const Count *counts, std::size_t pixels, std::size_t channels, const ChannelTables &tables,
                  const PixelSums &out) {
  // Only cosine is tested for the phasor, so sine must be non-null whenever cosine is.
  const bool phasor = out.cosine != nullptr, moment = out.moment != nullptr;
  if (phasor && moment)
    PortableSums<true, true>(counts, pixels, channels, tables, out);
  else if (phasor)
    PortableSums<true, false>(counts, pixels, channels, tables, out);
  else if (moment)
    PortableSums<false, true>(counts, pixels, channels, tables, out);
  else
    PortableSums<false, false>(counts, pixels, channels, tables, out);
}

} // namespace

ChannelTables TablesFor(const PhasorSetup &setup) {
  ChannelTables tables;
  const auto channels = static_cast<std::size_t>(std::max(setup.channels, 0));
  tables.cosine.resize(channels);
  tables.sine.resize(channels);
  for (std::size_t k = 0; k < channels; ++k) {
    // At 0.5027 rad/ns and 0.05 ns per channel, channel 50 lies at 2.5 ns and has phase 1.257.
    const double phase = setup.omega * (static_cast<double>(k) * setup.channelWidthNs);
    tables.cosine[k] = std::cos(phase);
    tables.sine[k] = std::sin(phase);
  }
  // w K dt = 2 pi harmonic: half a window on, every coefficient is multiplied by (-1)^harmonic
  if (setup.source == FrequencySource::Window && channels % 2 == 0)
    tables.fold = setup.harmonic % 2 == 0 ? 1 : -1;
  // Otherwise fold stays 0: a File or Typed frequency need not fit whole periods into the window,
  // and an odd count has no channel exactly half a window on.
  return tables;
}

bool VectorKernelAvailable() {
  return VectorSumsAvailable();
}

SumsKernel FastestKernel(const CFlimImage &set) {
  return set.countBits() == 16 && VectorSumsAvailable() ? SumsKernel::Vector : SumsKernel::Portable;
}

void SumCurves(const CFlimImage &set, std::size_t first, std::size_t pixels, const ChannelTables &tables,
               const PixelSums &out, SumsKernel kernel) {
  const auto channels = static_cast<std::size_t>(std::max<std::int16_t>(set.channelCount(), 0));
  // Returns with out untouched, so its arrays keep whatever the caller put there.
  if (pixels == 0 || channels == 0 || (set.curves() == nullptr && set.wideCurves() == nullptr))
    return;
  // Counted in counts, not bytes: pixel 10 of 256 channels starts at 2560. Only the input is
  // offset; out is filled from its index 0.
  const std::size_t start = first * channels;
  if (kernel == SumsKernel::Vector && set.countBits() == 16 && VectorSumsAvailable()) {
    VectorSums(set.curves() + start, pixels, channels, tables, out);
    return;
  }
  set.VisitCounts([&](const auto *counts) { PortableSums(counts + start, pixels, channels, tables, out); });
}

} // namespace flim
