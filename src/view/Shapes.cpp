#include "view/Shapes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <utility>

namespace flim {
namespace {

constexpr int MinBrushRadius = 1;
constexpr int MaxBrushRadius = 20;

// Pixel indices [begin, end) along one axis.
struct Span {
  int begin = 0;
  int end = 0;
  bool empty() const { return begin >= end; }
  std::size_t size() const { return empty() ? 0 : static_cast<std::size_t>(end - begin); }
};

// The image, no pixels at all when either side is below 1.
struct Grid {
  Span columns;
  Span rows;
  Grid(int width, int height) {
    if (width > 0 && height > 0) {
      columns.end = width;
      rows.end = height;
    }
  }
  std::size_t Index(int row, int column) const {
    return static_cast<std::size_t>(row) * columns.size() + column;
  }
  std::vector<std::uint8_t> EmptyMask() const {
    return std::vector<std::uint8_t>(columns.size() * rows.size());
  }
};

// index held to [within.begin, within.end], in double before the cast so that coordinates far beyond
// the image, infinite or NaN (taken as the beginning) stay in range.
int Held(double index, Span within) {
  if (!(index > within.begin))
    return within.begin;
  return index < within.end ? static_cast<int>(index) : within.end;
}

// The first pixel whose centre lies at or beyond v.
int FirstCentreFrom(double v, Span within) {
  return Held(std::ceil(v - 0.5), within);
}

// The pixels whose centres lie in [low, high].
Span ClosedSpan(double low, double high, Span within) {
  return {FirstCentreFrom(low, within), Held(std::floor(high - 0.5) + 1, within)};
}

// Flags, over a box of the image, at the first pixel at or right of each crossing of a row of centres
// by an edge; a running parity along each row then tells the even-odd inside. That is one step per row
// an edge crosses and one per pixel of the box, where a test of every pixel against every edge would
// take seconds for a freehand lasso over a large image.
class CrossingFlags {
public:
  CrossingFlags(Span columns, Span rows)
      : columns_(columns), rows_(rows), flags_(columns.size() * rows.size()) {}

  // A row counts when its centre line lies in [lower y, higher y): a vertex on it is crossed once, and
  // a centre on the edge itself lands on the inside of a left edge only.
  void AddEdge(ImagePoint a, ImagePoint b) {
    if (a[1] == b[1])
      return;
    if (a[1] > b[1])
      std::swap(a, b);
    const double slope = (b[0] - a[0]) / (b[1] - a[1]);
    const int end = FirstCentreFrom(b[1], rows_);
    for (int r = FirstCentreFrom(a[1], rows_); r < end; ++r) {
      const int c = FirstCentreFrom(a[0] + (r + 0.5 - a[1]) * slope, columns_);
      if (c < columns_.end)
        flags_[static_cast<std::size_t>(r - rows_.begin) * columns_.size() + (c - columns_.begin)] ^= 1;
    }
  }

  // Adds the inside to mask, so that polygons filled one after the other make their union.
  void CoverInto(std::vector<std::uint8_t> &mask, const Grid &grid) const {
    for (int r = rows_.begin; r < rows_.end; ++r) {
      const std::uint8_t *flag = flags_.data() + static_cast<std::size_t>(r - rows_.begin) * columns_.size();
      std::uint8_t *out = mask.data() + grid.Index(r, columns_.begin);
      std::uint8_t inside = 0;
      for (std::size_t i = 0; i < columns_.size(); ++i) {
        inside ^= flag[i];
        out[i] |= inside;
      }
    }
  }

private:
  Span columns_;
  Span rows_;
  std::vector<std::uint8_t> flags_;
};

// The pixels whose centres the rings' bounding box holds, with its left and top sides as for an edge.
std::pair<Span, Span> CentreBox(std::span<const Ring> rings, const Grid &grid) {
  double low[2] = {HUGE_VAL, HUGE_VAL};
  double high[2] = {-HUGE_VAL, -HUGE_VAL};
  for (const Ring &ring : rings) {
    for (const ImagePoint &p : ring) {
      for (int axis = 0; axis < 2; ++axis) {
        low[axis] = std::min(low[axis], p[axis]);
        high[axis] = std::max(high[axis], p[axis]);
      }
    }
  }
  return {{FirstCentreFrom(low[0], grid.columns), FirstCentreFrom(high[0], grid.columns)},
          {FirstCentreFrom(low[1], grid.rows), FirstCentreFrom(high[1], grid.rows)}};
}

void FillEvenOdd(std::span<const Ring> rings, const Grid &grid, std::vector<std::uint8_t> &mask) {
  const auto [columns, rows] = CentreBox(rings, grid);
  if (columns.empty() || rows.empty())
    return;
  CrossingFlags flags(columns, rows);
  for (const Ring &ring : rings) {
    for (std::size_t i = 0, previous = ring.size() - 1; i < ring.size(); previous = i++)
      flags.AddEdge(ring[previous], ring[i]);
  }
  flags.CoverInto(mask, grid);
}

bool Beyond(std::span<const Ring> rings, const Grid &grid) {
  const auto outside = [&](const ImagePoint &p) {
    return p[0] < grid.columns.begin || p[0] > grid.columns.end || p[1] < grid.rows.begin ||
           p[1] > grid.rows.end;
  };
  return std::any_of(rings.begin(), rings.end(),
                     [&](const Ring &ring) { return std::any_of(ring.begin(), ring.end(), outside); });
}

// Covers the centres within radius of the segment from a to b (a point when they are the same),
// looking only at the segment's box widened by the radius.
void CoverSegment(ImagePoint a, ImagePoint b, double radius, const Grid &grid,
                  std::vector<std::uint8_t> &mask) {
  const Span columns = ClosedSpan(std::min(a[0], b[0]) - radius, std::max(a[0], b[0]) + radius, grid.columns);
  const Span rows = ClosedSpan(std::min(a[1], b[1]) - radius, std::max(a[1], b[1]) + radius, grid.rows);
  const double dx = b[0] - a[0];
  const double dy = b[1] - a[1];
  const double length2 = dx * dx + dy * dy;
  for (int r = rows.begin; r < rows.end; ++r) {
    for (int c = columns.begin; c < columns.end; ++c) {
      const double px = c + 0.5 - a[0];
      const double py = r + 0.5 - a[1];
      const double t = length2 > 0 ? std::clamp((px * dx + py * dy) / length2, 0.0, 1.0) : 0.0;
      const double ex = px - t * dx;
      const double ey = py - t * dy;
      if (ex * ex + ey * ey <= radius * radius)
        mask[grid.Index(r, c)] = 1;
    }
  }
}

} // namespace

std::vector<std::uint8_t> RectangleMask(ImagePoint corner, ImagePoint opposite, int width, int height) {
  const Grid grid(width, height);
  std::vector<std::uint8_t> mask = grid.EmptyMask();
  const Span columns =
      ClosedSpan(std::min(corner[0], opposite[0]), std::max(corner[0], opposite[0]), grid.columns);
  const Span rows = ClosedSpan(std::min(corner[1], opposite[1]), std::max(corner[1], opposite[1]), grid.rows);
  for (int r = rows.begin; r < rows.end; ++r)
    std::fill_n(mask.begin() + static_cast<std::ptrdiff_t>(grid.Index(r, columns.begin)), columns.size(), 1);
  return mask;
}

std::vector<std::uint8_t> EllipseMask(ImagePoint corner, ImagePoint opposite, int width, int height) {
  const Grid grid(width, height);
  std::vector<std::uint8_t> mask = grid.EmptyMask();
  const double cx = (corner[0] + opposite[0]) / 2;
  const double cy = (corner[1] + opposite[1]) / 2;
  const double rx = std::abs(corner[0] - opposite[0]) / 2;
  const double ry = std::abs(corner[1] - opposite[1]) / 2;
  const Span columns = ClosedSpan(cx - rx, cx + rx, grid.columns);
  const Span rows = ClosedSpan(cy - ry, cy + ry, grid.rows);
  // Without divisions, so that a box of no width or height still covers its centre line, and exact for
  // corners on whole or half pixels: a centre on the outline is found on it.
  for (int r = rows.begin; r < rows.end; ++r) {
    const double dy = r + 0.5 - cy;
    for (int c = columns.begin; c < columns.end; ++c) {
      const double dx = c + 0.5 - cx;
      mask[grid.Index(r, c)] = dx * dx * ry * ry + dy * dy * rx * rx <= rx * rx * ry * ry ? 1 : 0;
    }
  }
  return mask;
}

std::vector<std::uint8_t> PolygonMask(const Ring &vertices, int width, int height) {
  const Grid grid(width, height);
  std::vector<std::uint8_t> mask = grid.EmptyMask();
  FillEvenOdd(std::span<const Ring>(&vertices, 1), grid, mask);
  return mask;
}

std::vector<std::uint8_t> BrushMask(const std::vector<ImagePoint> &path, int radius, int width, int height) {
  const Grid grid(width, height);
  std::vector<std::uint8_t> mask = grid.EmptyMask();
  const double reach = std::clamp(radius, MinBrushRadius, MaxBrushRadius);
  if (path.size() == 1)
    CoverSegment(path[0], path[0], reach, grid, mask);
  for (std::size_t i = 1; i < path.size(); ++i)
    CoverSegment(path[i - 1], path[i], reach, grid, mask);
  return mask;
}

PolygonsCover CoverPolygons(const std::vector<std::vector<Ring>> &polygons, int width, int height) {
  const Grid grid(width, height);
  PolygonsCover cover{grid.EmptyMask()};
  for (const std::vector<Ring> &rings : polygons) {
    FillEvenOdd(rings, grid, cover.mask);
    cover.cut = cover.cut || Beyond(rings, grid);
  }
  return cover;
}

} // namespace flim
