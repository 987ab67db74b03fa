#pragma once

#include <array>
#include <cstdint>
#include <vector>

// The pixels a drawn shape covers, as a mask over an image of width x height pixels (index row x width
// + column, 1 covered). Pixel (column c, row r) is the square from (c, r) to (c + 1, r + 1) and is
// covered when its centre (c + 0.5, r + 0.5) lies inside the shape; what lies beyond the image is cut
// off. A width or height below 1 gives an empty mask. How the mask meets the selection is the
// selection's business, not the shape's.
namespace flim {

// A point of the image plane as {x, y}: x along the columns, y down the rows, one pixel's side 1. Plain
// numbers rather than a type of our own, so that the polygons of a region file pass here unchanged.
using ImagePoint = std::array<double, 2>;
// Closed by the straight line from its last point back to its first.
using Ring = std::vector<ImagePoint>;

// The centres inside the rectangle of the two corners (in any order), its sides included: a drag from
// one pixel's centre to another's covers both.
std::vector<std::uint8_t> RectangleMask(ImagePoint corner, ImagePoint opposite, int width, int height);

// The centres inside the ellipse that fills the rectangle of the two corners, its outline included.
std::vector<std::uint8_t> EllipseMask(ImagePoint corner, ImagePoint opposite, int width, int height);

// The centres inside the polygon of the vertices, or the lasso of a freehand path, by the even-odd rule.
// A centre exactly on an edge counts as inside on left and top edges only, so that polygons sharing an
// edge never both cover a pixel there and leave no gap between them.
std::vector<std::uint8_t> PolygonMask(const Ring &vertices, int width, int height);

// The centres within radius (in pixels, held to 1..20) of the path: of any of its segments, a path of
// one point being a disc.
std::vector<std::uint8_t> BrushMask(const std::vector<ImagePoint> &path, int radius, int width, int height);

struct PolygonsCover {
  std::vector<std::uint8_t> mask;
  // Some vertex lies beyond the image, so part of a polygon was cut at the image edges.
  bool cut = false;
};

// The union of the polygons, each a list of rings (an outline and its holes) covering by the even-odd
// rule over all its rings, as PolygonMask covers.
PolygonsCover CoverPolygons(const std::vector<std::vector<Ring>> &polygons, int width, int height);

} // namespace flim
