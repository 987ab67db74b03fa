#pragma once

#include <cstddef>
#include <vector>

// Binning of the per-pixel sums. Every map the lifetimes come from is a ratio of sums that are linear in
// the counts, so the sums of a pixel's binned decay are the box sums of the pixels' own sums: binning
// them gives the sums of the binned decays exactly, but for the order of the additions, without
// adding any curve to another.
namespace flim {

// Replaces every value of the width x height map (row after row) by the sum of the values in the
// (2 bin + 1) x (2 bin + 1) square around it, cut at the edges of the image. Running sums along the
// rows, then along the columns: a few additions per value whatever the bin size.
void BoxSum(std::vector<double> &map, std::size_t width, std::size_t height, std::size_t bin);

} // namespace flim
