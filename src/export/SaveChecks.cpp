/*
 * Decides whether a save may go ahead by comparing set sizes with the sample and stopping at the
 * first mismatch. It reads only counts and options, so nothing is changed by a refusal.
 */
#include "export/SaveChecks.h"

#include "data/FlimImage.h"

#include <cstdint>

namespace flim {

namespace {

const char *const DimensionsMessage = "Image dimentions must agree!!!";
const char *const ChannelsMessage = "Number of cannels must agree!!!";
const char *const LifetimeMessage = "You must enter correct reference life time!!!";

} // namespace

Status CheckSave(const CFlimImage &sample, const CFlimImage &reference, const CFlimImage &background,
                 const SaveOptions &options) {
  if (options.background) {
    if (background.pixelCount() != sample.pixelCount())
      return Fail(DimensionsMessage);
    if (background.channelCount() != sample.channelCount())
      return Fail(ChannelsMessage);
  }
  // Without convolution, scatter, reference and the lifetime are ignored, even if still set.
  if (!options.convolution)
    return {};
  if (options.scatter || options.reference) {
    const std::int32_t pixels = reference.pixelCount();
    // For a sample of 4096 pixels, 1 or 4096 pass and 64 fails.
    if (pixels != 1 && pixels != sample.pixelCount())
      return Fail(DimensionsMessage);
    if (reference.channelCount() != sample.channelCount())
      return Fail(ChannelsMessage);
  }
  if (options.reference && !options.referenceLifetime)
    return Fail(LifetimeMessage);
  return {};
}

} // namespace flim
