#include "lifetime/Binning.h"

#include <algorithm>

namespace flim {
namespace {

// Each of the n values of a row: the sum of those within bin places of it.
void RowSums(double *values, std::size_t n, std::size_t bin, std::vector<double> &copy) {
  copy.assign(values, values + n);
  double run = 0;
  for (std::size_t i = 0; i < std::min(bin, n); ++i)
    run += copy[i];
  for (std::size_t i = 0; i < n; ++i) {
    if (i + bin < n)
      run += copy[i + bin];
    if (i > bin)
      run -= copy[i - bin - 1];
    values[i] = run;
  }
}

// The same down the columns, a whole row at a time so that the rows are read in order. The rows that
// leave the square again are kept in a ring of bin + 1 rows: the map itself holds sums by then.
void ColumnSums(std::vector<double> &map, std::size_t width, std::size_t height, std::size_t bin) {
  std::vector<double> run(width, 0.0);
  std::vector<double> ring((bin + 1) * width);
  auto row = [&](std::size_t y) { return map.data() + y * width; };
  auto add = [&](const double *from, double sign) {
    for (std::size_t x = 0; x < width; ++x)
      run[x] += sign * from[x];
  };
  for (std::size_t y = 0; y < std::min(bin, height); ++y)
    add(row(y), 1);
  for (std::size_t y = 0; y < height; ++y) {
    if (y + bin < height)
      add(row(y + bin), 1);
    // the slot of row y - bin - 1, which row y takes over
    double *slot = ring.data() + y % (bin + 1) * width;
    if (y > bin)
      add(slot, -1);
    std::copy(row(y), row(y) + width, slot);
    std::copy(run.begin(), run.end(), row(y));
  }
}

} // namespace

void BoxSum(std::vector<double> &map, std::size_t width, std::size_t height, std::size_t bin) {
  if (bin == 0 || width == 0 || height == 0 || map.size() < width * height)
    return;
  std::vector<double> copy;
  for (std::size_t y = 0; y < height; ++y)
    RowSums(map.data() + y * width, width, bin, copy);
  ColumnSums(map, width, height, bin);
}

} // namespace flim
