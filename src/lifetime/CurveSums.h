#pragma once

#include <cstddef>
#include <vector>

class CFlimImage;

// The one pass over the counts that every lifetime map starts from: per pixel the sums over its curve
// that the phasor and the mean arrival time are ratios of. The sums are linear in the counts, so the
// binned sums are box sums of these (Binning.h).
namespace flim {

struct PhasorSetup;

// cos(w t_k) and sin(w t_k) of every channel k, t_k = k x channelWidth: computed once per analysis,
// not once per pixel.
struct ChannelTables {
  std::vector<double> cosine;
  std::vector<double> sine;
  // +1 or -1 when channel k + K/2 has the coefficients of channel k times this sign (one period per
  // time window, an even channel count K): the sums then add or subtract the two halves in integers
  // before anything is multiplied, which halves the multiplications. 0: no such symmetry.
  int fold = 0;
};
ChannelTables TablesFor(const PhasorSetup &setup);

// Where the sums of each pixel go, `pixels` values each. photons (sum of F_k) always; cosine and sine
// (sum of F_k cos(w t_k), sum of F_k sin(w t_k)) together or not at all; moment (sum of k F_k, exact
// in doubles below 2^53) when not null.
struct PixelSums {
  double *photons = nullptr;
  double *cosine = nullptr;
  double *sine = nullptr;
  double *moment = nullptr;
};

// Portable: plain loops on any processor and count width. Vector: AVX2 and FMA on 16-bit counts, the
// same sums in another order of addition.
enum class SumsKernel { Portable, Vector };
// Vector where the processor has it and the counts are 16-bit; Portable otherwise.
SumsKernel FastestKernel(const CFlimImage &set);
// Whether this processor runs the Vector kernel (on 16-bit counts).
bool VectorKernelAvailable();

// The sums of `pixels` curves of set from curve `first` on, into out's first `pixels` values. A Vector
// request that cannot be met runs Portable.
void SumCurves(const CFlimImage &set, std::size_t first, std::size_t pixels, const ChannelTables &tables,
               const PixelSums &out, SumsKernel kernel);

} // namespace flim
