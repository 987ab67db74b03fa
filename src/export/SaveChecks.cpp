#include "export/SaveChecks.h"

#include "data/FlimImage.h"

#include <cstdint>

namespace flim {

namespace {

const char *const DimensionsMessage = "Image dimentions must agree!!!";
const char *const ChannelsMessage = "Number of cannels must agree!!!";
const char *const LifetimeMessage = "You must enter correct reference life time!!!";

} // namespace

std::optional<std::string> SaveCheckMessage(const CFlimImage &sample, const CFlimImage &reference,
                                            const CFlimImage &background, const SaveOptions &options) {
  if (options.background) {
    if (background.pixelCount() != sample.pixelCount())
      return DimensionsMessage;
    if (background.channelCount() != sample.channelCount())
      return ChannelsMessage;
  }
  if (!options.convolution)
    return std::nullopt;
  if (options.scatter || options.reference) {
    const std::int32_t pixels = reference.pixelCount();
    if (pixels != 1 && pixels != sample.pixelCount())
      return DimensionsMessage;
    if (reference.channelCount() != sample.channelCount())
      return ChannelsMessage;
  }
  if (options.reference && !options.referenceLifetime)
    return LifetimeMessage;
  return std::nullopt;
}

} // namespace flim
