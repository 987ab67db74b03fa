#pragma once

#include "base/Result.h"

#include <optional>
#include <string>

class CFlimImage;

// The checks that guard the data-set save: the sets that the chosen options bring in must agree with
// the sample, and a reference lifetime must be given when the reference is chosen. The checks only
// decide whether the file is written; the file holds the sample alone.
namespace flim {

struct SaveOptions {
  bool background = false;  // "Background": the background set is compared with the sample
  bool convolution = false; // "Convolution", with "Scatter" or "Reference" chosen below
  bool scatter = false;
  bool reference = false;                  // also asks for the lifetime
  std::optional<double> referenceLifetime; // the typed lifetime; empty when the text is not a number
};

// The first check that fails (background set, then reference set, then lifetime) with its message, or
// success when the save may go on. Pixel counts compare as 32-bit, channel counts as 16-bit values; a
// reference set of one curve fits a sample of any size.
Status CheckSave(const CFlimImage &sample, const CFlimImage &reference, const CFlimImage &background,
                 const SaveOptions &options);

} // namespace flim
