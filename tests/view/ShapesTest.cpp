/*
 * Compares the masks of rectangles, ellipses, polygons and brush strokes with drawn pictures and
 * with slower reference calculations. A mask holds one byte per pixel, row by row, and the pixel
 * in column c and row r is judged by its centre (c + 0.5, r + 0.5). ShapeRow keeps a shape as a
 * function of width and height, so the picture alone sets the image size. Seeded random paths then
 * set PolygonMask against InsideByRay and BrushMask against SegmentDistance, and the closing cases
 * cover shared edges, limits and unions of polygons with holes.
 */
#include "view/Shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using flim::ImagePoint;
using flim::Ring;
using Picture = std::vector<std::string>;

// The mask as rows of '#' (covered) and '.', so that a failure shows the shape.
Picture PictureOf(const std::vector<std::uint8_t> &mask, int width, int height) {
  Picture rows(static_cast<std::size_t>(height), std::string(static_cast<std::size_t>(width), '?'));
  // A mask of the wrong length becomes one line of text that matches no drawn picture, so the
  // failure shows the length and the loop below cannot index past the rows.
  if (mask.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    return {"mask of " + std::to_string(mask.size()) + " entries"};
  for (std::size_t i = 0; i < mask.size(); ++i)
    rows[i / width][i % width] = mask[i] ? '#' : '.';
  return rows;
}

using MaskOfShape = std::function<std::vector<std::uint8_t>(int width, int height)>;

struct ShapeRow {
  std::string name;
  MaskOfShape mask;
  Picture expected; // its size is the image's
};

class ShapeCoverage : public testing::TestWithParam<ShapeRow> {};

TEST_P(ShapeCoverage, CoversThePixelsWhoseCentresLieInside) {
  const ShapeRow &row = GetParam();
  const int width = static_cast<int>(row.expected.front().size());
  const int height = static_cast<int>(row.expected.size());
  EXPECT_EQ(PictureOf(row.mask(width, height), width, height), row.expected);
}

// The corners are captured by value, because the function is called from the test, long after
// these parameters have gone.
MaskOfShape Rectangle(ImagePoint a, ImagePoint b) {
  return [=](int w, int h) { return flim::RectangleMask(a, b, w, h); };
}
MaskOfShape Ellipse(ImagePoint a, ImagePoint b) {
  return [=](int w, int h) { return flim::EllipseMask(a, b, w, h); };
}
MaskOfShape Polygon(Ring vertices) {
  return [=](int w, int h) { return flim::PolygonMask(vertices, w, h); };
}
MaskOfShape Brush(std::vector<ImagePoint> path, int radius) {
  return [=](int w, int h) { return flim::BrushMask(path, radius, w, h); };
}

// Both sides of a rectangle count: from 1.5 to 3.5 the centres 1.5, 2.5 and 3.5 are in, which is
// columns 1 to 3. From 0.7 to 3.2 just 1.5 and 2.5 are.
INSTANTIATE_TEST_SUITE_P(
    Rectangles, ShapeCoverage,
    testing::Values(ShapeRow{"CornersInEitherOrderSidesOnCentres",
                             Rectangle({3.5, 3.5}, {1.5, 1.5}),
                             {".....", ".###.", ".###.", ".###.", "....."}},
                    ShapeRow{"BetweenCentresOnAnEvenGrid",
                             Rectangle({0.7, 2.9}, {3.2, 0.2}),
                             {".##...", ".##...", ".##...", "......"}},
                    ShapeRow{"CutAtTheEdges", Rectangle({-3, 10}, {2, -2}), {"##..", "##..", "##.."}},
                    ShapeRow{
                        "APointOnACentre", Rectangle({2.5, 1.5}, {2.5, 1.5}), {".....", "..#..", "....."}},
                    ShapeRow{"WhollyBeyondTheImage", Rectangle({10, 10}, {12, 12}), {"...", "..."}}),
    [](const auto &info) { return info.param.name; });

// The outline belongs to the ellipse. In the circle of radius 2.5 round (2.5, 2.5) the corner
// centre (0.5, 0.5) is 2.83 away and out, while (1.5, 0.5) is 2.24 away and in. The flat box has a
// vertical radius of 0, which cannot be divided by, yet still covers its line.
INSTANTIATE_TEST_SUITE_P(
    Ellipses, ShapeCoverage,
    testing::Values(
        ShapeRow{"CircleOnAnOddGrid", Ellipse({0, 0}, {5, 5}), {".###.", "#####", "#####", "#####", ".###."}},
        ShapeRow{"WideOnAnEvenGrid", Ellipse({6, 4}, {0, 0}), {".####.", "######", "######", ".####."}},
        // radius 2 around (2.5, 2.5): the centres two pixels straight out lie on the outline
        ShapeRow{"OutlineThroughCentres",
                 Ellipse({0.5, 0.5}, {4.5, 4.5}),
                 {"..#..", ".###.", "#####", ".###.", "..#.."}},
        ShapeRow{"CutAtTheEdges", Ellipse({-2, -2}, {4, 4}), {"####", "####", "####", "###."}},
        ShapeRow{"FlatBoxCoversItsCentreLine", Ellipse({0.5, 1.5}, {3.5, 1.5}), {".....", "####.", "....."}}),
    [](const auto &info) { return info.param.name; });

// Unlike rectangles, polygons leave out centres on their right and bottom edges: the box from
// (0.5, 0.5) to (3.5, 2.5) covers columns 0 to 2 and rows 0 and 1. In the triangle's first row the
// long side is met at x = 4.5, so four pixels remain.
INSTANTIATE_TEST_SUITE_P(
    Polygons, ShapeCoverage,
    testing::Values(
        // the centres on the long side lie on a right-hand edge: outside
        ShapeRow{
            "Triangle", Polygon({{0, 0}, {5, 0}, {0, 5}}), {"####.", "###..", "##...", "#....", "....."}},
        ShapeRow{"DiamondOnAnOddGrid",
                 Polygon({{2.5, 0}, {5, 2.5}, {2.5, 5}, {0, 2.5}}),
                 {"..#..", ".###.", "#####", ".###.", "..#.."}},
        ShapeRow{"CrossedBowTie",
                 Polygon({{0, 0}, {6, 4}, {6, 0}, {0, 4}}),
                 {"#....#", "##..##", "##..##", "#....#"}},
        // once round the outside, then once more round the middle: even-odd leaves the middle out
        ShapeRow{"TwiceRoundTheMiddle",
                 Polygon({{0, 0}, {5, 0}, {5, 5}, {0, 5}, {0, 0}, {1, 1}, {4, 1}, {4, 4}, {1, 4}, {1, 1}}),
                 {"#####", "#...#", "#...#", "#...#", "#####"}},
        ShapeRow{"LassoClosedBackToItsStart",
                 Polygon({{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 4}, {0, 4}}),
                 {"####.", "#....", "#....", "#....", "....."}},
        ShapeRow{"VerticesOnCentresCoverLeftAndTopSides",
                 Polygon({{0.5, 0.5}, {3.5, 0.5}, {3.5, 2.5}, {0.5, 2.5}}),
                 {"###..", "###..", ".....", "....."}},
        ShapeRow{"CutAtTheEdges", Polygon({{-2, -2}, {8, -2}, {-2, 8}}), {"####", "####", "###."}},
        ShapeRow{"TwoPointsCoverNothing", Polygon({{0, 0}, {3, 3}}), {"...", "...", "..."}}),
    [](const auto &info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Brushes, ShapeCoverage,
    testing::Values(
        ShapeRow{"PointIsADisc", Brush({{2.5, 2.5}}, 1), {".....", "..#..", ".###.", "..#..", "....."}},
        ShapeRow{"DiscOfTwo", Brush({{2.5, 2.5}}, 2), {"..#..", ".###.", "#####", ".###.", "..#.."}},
        ShapeRow{"SegmentWithRoundEnds",
                 Brush({{1.5, 1.5}, {5.5, 1.5}}, 1),
                 {".#####.", "#######", ".#####.", "......."}},
        ShapeRow{"DiagonalBand",
                 Brush({{0.5, 0.5}, {4.5, 4.5}}, 1),
                 {"##...", "###..", ".###.", "..###", "...##"}},
        ShapeRow{"CutAtTheCorner", Brush({{0, 0}}, 2), {"##..", "#...", "....", "...."}},
        ShapeRow{
            "RadiusBelowOneIsOne", Brush({{2.5, 2.5}}, 0), {".....", "..#..", ".###.", "..#..", "....."}},
        ShapeRow{"NoPathNoPixels", Brush({}, 3), {"....", "...."}}),
    [](const auto &info) { return info.param.name; });

// Even-odd by a ray to the right from each centre, crossing every edge: slow, and plainly right.
bool InsideByRay(const Ring &ring, double x, double y) {
  bool inside = false;
  // j trails i by one and starts at the last vertex, so the edge that closes the ring is tested
  // too. For an empty ring j wraps round, but the loop does not run.
  for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const ImagePoint &a = ring[i];
    const ImagePoint &b = ring[j];
    // An edge counts when exactly one end has a y greater than the ray's, so a line passing
    // through a vertex on the ray is crossed once, and a level edge is skipped before the division
    // by its zero height. The strict comparison with x puts a centre on a right-hand edge outside
    // and one on a left-hand edge inside, as PolygonMask does.
    if ((a[1] > y) != (b[1] > y) && x < a[0] + (y - a[1]) * (b[0] - a[0]) / (b[1] - a[1]))
      inside = !inside;
  }
  return inside;
}

double SegmentDistance(ImagePoint a, ImagePoint b, double x, double y) {
  const double dx = b[0] - a[0];
  const double dy = b[1] - a[1];
  const double length2 = dx * dx + dy * dy;
  // t is the nearest place along the segment, held to 0 .. 1 so that a point beyond an end is
  // measured to that end. From (1.5, 1.5) to (5.5, 1.5) the point (0.5, 1.5) has t = -4 / 16,
  // clamped to 0, and so the distance 1. Equal end points would divide by zero, so they take t =
  // 0.
  const double t = length2 == 0 ? 0 : std::clamp(((x - a[0]) * dx + (y - a[1]) * dy) / length2, 0.0, 1.0);
  return std::hypot(x - a[0] - t * dx, y - a[1] - t * dy);
}

// A freehand path of random steps from the middle of an image of the given size, at times beyond it.
std::vector<ImagePoint> Wander(unsigned seed, int points, int width, int height) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> step(-4.0, 4.0);
  std::vector<ImagePoint> path{{width / 2.0, height / 2.0}};
  while (static_cast<int>(path.size()) < points)
    path.push_back({path.back()[0] + step(random), path.back()[1] + step(random)});
  return path;
}

class RandomPaths : public testing::TestWithParam<unsigned> {};

TEST_P(RandomPaths, LassoAgreesWithARayFromEveryCentre) {
  // The sides differ, so a mask with rows and columns swapped would not pass.
  constexpr int Width = 37;
  constexpr int Height = 23;
  const Ring lasso = Wander(GetParam(), 60, Width, Height);
  const std::vector<std::uint8_t> mask = flim::PolygonMask(lasso, Width, Height);
  ASSERT_EQ(mask.size(), std::size_t{Width * Height});
  for (int r = 0; r < Height; ++r) {
    for (int c = 0; c < Width; ++c)
      EXPECT_EQ(mask[r * Width + c] == 1, InsideByRay(lasso, c + 0.5, r + 0.5)) << "pixel " << c << ", " << r;
  }
}

TEST_P(RandomPaths, BrushAgreesWithTheDistanceToEverySegment) {
  constexpr int Width = 30;
  constexpr int Height = 41;
  const std::vector<ImagePoint> path = Wander(GetParam(), 12, Width, Height);
  // Seeds 1 to 8 give the radii 2, 3, 4, 5, 1, 2, 3 and 4.
  const int radius = 1 + static_cast<int>(GetParam() % 5);
  const std::vector<std::uint8_t> mask = flim::BrushMask(path, radius, Width, Height);
  ASSERT_EQ(mask.size(), std::size_t{Width * Height});
  for (int r = 0; r < Height; ++r) {
    for (int c = 0; c < Width; ++c) {
      // The first segment replaces this infinity. With 12 points there are 11 segments; a path of
      // one point would have none and stay infinitely far.
      double nearest = HUGE_VAL;
      for (std::size_t i = 1; i < path.size(); ++i)
        nearest = std::min(nearest, SegmentDistance(path[i - 1], path[i], c + 0.5, r + 0.5));
      EXPECT_EQ(mask[r * Width + c] == 1, nearest <= radius) << "pixel " << c << ", " << r;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomPaths, testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u));

TEST(PolygonMask, PolygonsSharingAnEdgeSplitItsCentres) {
  // The shared side x = 2.5 runs through the centres of column 2: as the right edge of one polygon
  // it leaves them out, as the left edge of the other it takes them in.
  const Ring left{{0.5, 0.5}, {2.5, 0.5}, {2.5, 3.5}, {0.5, 3.5}};
  const Ring right{{2.5, 0.5}, {4.5, 0.5}, {4.5, 3.5}, {2.5, 3.5}};
  const Ring both{{0.5, 0.5}, {4.5, 0.5}, {4.5, 3.5}, {0.5, 3.5}};
  const std::vector<std::uint8_t> a = flim::PolygonMask(left, 6, 5);
  const std::vector<std::uint8_t> b = flim::PolygonMask(right, 6, 5);
  const std::vector<std::uint8_t> whole = flim::PolygonMask(both, 6, 5);
  for (std::size_t i = 0; i < whole.size(); ++i) {
    EXPECT_FALSE(a[i] && b[i]) << "pixel " << i << " covered twice";
    EXPECT_EQ(a[i] || b[i], whole[i] == 1) << "pixel " << i;
  }
}

TEST(BrushMask, RadiusAboveTwentyIsTwenty) {
  const std::vector<ImagePoint> path{{30.5, 30.5}, {33.5, 31.5}};
  EXPECT_EQ(flim::BrushMask(path, 45, 64, 64), flim::BrushMask(path, 20, 64, 64));
  // Guards the line above: if the image were too small to tell radius 19 from 20, equal masks
  // would prove no limit.
  EXPECT_NE(flim::BrushMask(path, 19, 64, 64), flim::BrushMask(path, 20, 64, 64));
}

TEST(Shapes, AnImageWithoutPixelsGivesAnEmptyMask) {
  EXPECT_TRUE(flim::RectangleMask({0, 0}, {3, 3}, 0, 5).empty());
  EXPECT_TRUE(flim::EllipseMask({0, 0}, {3, 3}, 4, -1).empty());
  EXPECT_TRUE(flim::PolygonMask({{0, 0}, {3, 0}, {0, 3}}, -2, 3).empty());
  EXPECT_TRUE(flim::BrushMask({{1, 1}}, 2, 3, 0).empty());
}

TEST(PolygonMask, CoordinatesFarBeyondTheImageAreCut) {
  // 1e300 fits no integer type, so the crossings must be cut to the image before they are
  // converted. Near y = 0 the sides stand at about -5e299 and 5e299, which puts all six pixels
  // inside.
  const std::vector<std::uint8_t> mask =
      flim::PolygonMask({{-1e300, -1e300}, {1e300, -1e300}, {0, 1e300}}, 3, 2);
  EXPECT_EQ(PictureOf(mask, 3, 2), (Picture{"###", "###"}));
}

struct CoverRow {
  std::string name;
  // The outer list holds the polygons to unite, the inner one the rings of a single polygon,
  // within which even-odd applies.
  std::vector<std::vector<Ring>> polygons;
  Picture expected;
  bool cut;
};

class PolygonsCoverage : public testing::TestWithParam<CoverRow> {};

TEST_P(PolygonsCoverage, UnitesThePolygonsEachEvenOddOverItsRings) {
  const CoverRow &row = GetParam();
  const int width = static_cast<int>(row.expected.front().size());
  const int height = static_cast<int>(row.expected.size());
  const flim::PolygonsCover cover = flim::CoverPolygons(row.polygons, width, height);
  EXPECT_EQ(PictureOf(cover.mask, width, height), row.expected);
  EXPECT_EQ(cover.cut, row.cut);
}

const Ring Frame{{0, 0}, {5, 0}, {5, 5}, {0, 5}};
// Runs the opposite way round to Frame and Island; even-odd counts crossings and ignores
// direction.
const Ring Hole{{1, 1}, {1, 4}, {4, 4}, {4, 1}};
const Ring Island{{2, 2}, {3, 2}, {3, 3}, {2, 3}};

// Within one polygon the island's centre lies in three rings, an odd number, and is in, while the
// hole around it lies in two and is out. A square from 3 to 7 on a side of 4 pixels is cut and
// keeps one pixel; one that ends exactly on the border is not.
INSTANTIATE_TEST_SUITE_P(
    Rows, PolygonsCoverage,
    testing::Values(
        CoverRow{"OutlineWithAHole", {{Frame, Hole}}, {"#####", "#...#", "#...#", "#...#", "#####"}, false},
        CoverRow{
            "IslandInTheHole", {{Frame, Hole, Island}}, {"#####", "#...#", "#.#.#", "#...#", "#####"}, false},
        // apart the hole's own square would cancel the frame's middle; in a union it does not
        CoverRow{"OverlapsAreKept", {{Frame}, {Hole}}, {"#####", "#####", "#####", "#####", "#####"}, false},
        CoverRow{"ReachingBeyondIsCut",
                 {{{{3, 3}, {7, 3}, {7, 7}, {3, 7}}}},
                 {"....", "....", "....", "...#"},
                 true},
        CoverRow{"TouchingTheEdgesIsNoCut", {{{{0, 0}, {3, 0}, {3, 2}, {0, 2}}}}, {"###", "###"}, false},
        CoverRow{"NoPolygons", {}, {"..", ".."}, false}),
    [](const auto &info) { return info.param.name; });

} // namespace
