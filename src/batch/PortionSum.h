#pragma once

#include "data/FlimImage.h"
#include "data/PixelCurves.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The summed decay of "Select" at a portion, gathered while the counts of a block read in steps pass by
// once, so that the curves need not be read again: each curve that may still end up selected (brighter
// than the portion of the brightest so far) is added to the sums of its band of intensities, about 3 %
// wide. Once the brightest is known, the bands above the threshold are taken whole and only the selected
// pixels of the band the threshold falls in are read again.
namespace flim::batch {

class PortionSum {
public:
  // portion: that of "Select"; mode: the intensity it compares.
  PortionSum(double portion, IntensityMode mode);

  // A step of the block read in steps (StepSeen).
  void Take(const SdtBlockInfo &block, std::size_t first, std::size_t n, CurveRef curves,
            const std::int32_t *sums, const std::int32_t *peaks);

  // Whether the sums give SumSelection's trace to the last digit: every partial sum of the trace stays a
  // whole number below 2^53 and the bands stayed within their memory. Else the trace is summed as usual.
  bool Exact() const { return usable_ && photons_ < (std::uint64_t{1} << 53); }

  // The trace of the pixels of the image brighter than the portion of the brightest of set (whose
  // intensities are those of the mode), as SumSelection gives it from set's selection of "Select"; false
  // with the reason where a curve of the boundary band could not be read again.
  bool Finish(const CFlimImage &set, PixelCurves &curves, std::vector<double> &trace, std::string &reason);

private:
  struct Band {
    std::vector<std::uint64_t> sums; // empty until a curve is added
    // 16-bit counts are added in 32 bits, twice as many a vector step, and folded into sums before
    // they could pass 2^32
    std::vector<std::uint32_t> recent;
    std::uint32_t recentCurves = 0;
    std::int32_t lowest = INT32_MAX;
    std::int32_t highest = INT32_MIN;

    void Fold();
  };
  static std::size_t BandOf(std::int32_t intensity);

  double portion_;
  IntensityMode mode_;
  std::size_t imagePixels_ = 0;
  std::size_t channels_ = 0;
  bool usable_;
  std::int32_t brightest_ = 0;
  std::uint64_t photons_ = 0;
  std::size_t bandsHeld_ = 0;
  std::vector<Band> bands_;
};

} // namespace flim::batch
