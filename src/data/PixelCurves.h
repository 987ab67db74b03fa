#pragma once

#include "base/Result.h"
#include "data/FlimImage.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The curves of the selected pixels of a data set, pixel after pixel in increasing order: from a set that
// holds its counts (the window, a ZIP block), or read again from the file in steps (the command line on
// an uncompressed block), so that the writers and the summed decay take them the same way from either.
namespace flim {

class PixelCurves {
public:
  using Take = std::function<bool(std::size_t pixel, CurveRef curve)>;
  virtual ~PixelCurves() = default;

  // Whole curves there are to take.
  virtual std::size_t Pixels() const = 0;
  // take(p, curve) for every p below pixels with mask[p] != 0 (pixels no larger than the mask and
  // Pixels()), in increasing order, until a take answers false (a writer whose stream failed); false with
  // the reason where the counts could not be read, after the pixels before it were taken.
  virtual bool Selected(const std::vector<std::uint8_t> &mask, std::size_t pixels, const Take &take,
                        std::string &reason) = 0;
  // Whether a curve handed to take stays readable as long as the source lives; else only during take.
  virtual bool Lasting() const = 0;
};

// The curves a data set holds.
class HeldCurves final : public PixelCurves {
public:
  explicit HeldCurves(const CFlimImage &set) : set_(set) {}
  std::size_t Pixels() const override;
  bool Selected(const std::vector<std::uint8_t> &mask, std::size_t pixels, const Take &take,
                std::string &reason) override;
  bool Lasting() const override { return true; }

private:
  const CFlimImage &set_;
};

// Bytes of counts read in one step: a few hundred KiB stay in the core's own cache between the read and
// their use.
inline constexpr std::size_t kCurveStepBytes = std::size_t{256} << 10;

// Reads block `block` of the file at path for the command line. An uncompressed block is read once in
// steps of whole curves into one reused buffer: the read holds the intensities of both modes and no
// counts, and curves is set to read the selected curves from the file again, with positioned reads of
// the still open file (never a memory map, whose file may shrink under it). A ZIP block is loaded as a
// data set loads it, its counts held, and curves is left empty. Refusals are a quiet load's, word for
// word; a file that shrinks between the reads fails with the reason of a short block.
//
// seen, where given, is told of every step in order while its counts are at hand: the block, the step's
// first pixel, its n curves one after the other, and their photon sums and peaks. readers 2 reads every
// other step in a thread of its own, for a core that would otherwise wait; seen is then called from
// either thread, one call at a time, and what it throws is thrown here.
using StepSeen = std::function<void(const SdtBlockInfo &block, std::size_t first, std::size_t n,
                                    CurveRef curves, const std::int32_t *sums, const std::int32_t *peaks)>;
Result<SdtRead> ReadSdtInSteps(const std::string &path, int block, std::unique_ptr<PixelCurves> &curves,
                               std::size_t stepBytes = kCurveStepBytes, const StepSeen &seen = {},
                               unsigned readers = 1);

} // namespace flim
