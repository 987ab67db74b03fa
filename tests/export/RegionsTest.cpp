/*
 * Checks that a pixel selection survives being written as GeoJSON polygons and read back, and that
 * foreign or broken files are handled in a defined way. Selections are drawn as text rows or
 * generated, then pass through WriteRegions, ReadRegions and CoverPolygons, after which the mask
 * must be unchanged. The polygons in between are checked too: their number against an independent
 * flood fill, and their rings for direction, closure and corners. Further tables feed literal text
 * to the reader and compare covered pixels, notes or the error message. Coordinates are pixel
 * corners, so pixel (x, y) spans x to x + 1 and y to y + 1.
 */
#include "export/Regions.h"

#include "support/TempFolder.h"
#include "view/Shapes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using flim::test::ReadBytes;
using flim::test::TempFolder;
using flim::test::WriteBytes;

// An image drawn as rows of '#' (selected) and '.'.
struct Drawn {
  int width = 0;
  int height = 0;
  // Row by row from the top, so pixel (x, y) is at y * width + x.
  std::vector<std::uint8_t> mask;
};

// Needs at least one row, since the width is taken from the first, and rows of equal length; a
// shorter row would shift the pixels after it.
Drawn Draw(const std::vector<std::string> &rows) {
  Drawn image{static_cast<int>(rows.front().size()), static_cast<int>(rows.size()), {}};
  for (const std::string &row : rows) {
    for (const char c : row)
      image.mask.push_back(c == '#' ? 1 : 0);
  }
  return image;
}

// Twice the area, positive for rings counter-clockwise with y drawn up.
long long TwiceArea(const flim::RegionRing &ring) {
  // The shoelace sum relies on the ring repeating its first point at the end, which supplies the
  // closing edge. The square (1,0) (2,0) (2,1) (1,1) (1,0) gives 0 + 2 + 1 - 1 = 2, twice its area
  // of 1. Corners of written rings are whole numbers, so the cast loses nothing.
  long long sum = 0;
  for (std::size_t i = 0; i + 1 < ring.size(); ++i)
    sum += static_cast<long long>(ring[i][0] * ring[i + 1][1] - ring[i + 1][0] * ring[i][1]);
  return sum;
}

// A closed ring of at least four corners that never visits a corner twice and never runs straight
// through one.
void ExpectSimpleTurningRing(const flim::RegionRing &ring) {
  // Four corners plus the repeated first one. The assertion leaves the function on failure, which
  // keeps front(), back() and end() - 1 below from running on an empty ring.
  ASSERT_GE(ring.size(), 5u);
  EXPECT_EQ(ring.front(), ring.back());
  // The closing point is left out because it repeats the first by design; with it gone, any
  // shortfall in the set's size means a corner was visited twice.
  const std::set<flim::RegionPoint> corners(ring.begin(), ring.end() - 1);
  EXPECT_EQ(corners.size(), ring.size() - 1) << "a corner visited twice";
  const std::size_t n = ring.size() - 1;
  for (std::size_t i = 0; i < n; ++i) {
    // Adding n before subtracting keeps the unsigned index from going below zero, so corner 0 gets
    // corner n - 1 as its predecessor.
    const flim::RegionPoint &a = ring[(i + n - 1) % n];
    const flim::RegionPoint &b = ring[i];
    const flim::RegionPoint &c = ring[(i + 1) % n];
    // The cross product of the edges into and out of b is zero when they lie on one line. For
    // (0,0) (1,0) (2,0) it is 1 * 0 - 0 * 1 = 0, which means b is a needless corner.
    EXPECT_NE((b[0] - a[0]) * (c[1] - b[1]) - (b[1] - a[1]) * (c[0] - b[0]), 0)
        << "straight through a corner";
  }
}

// Parts of 4-connected pixels, counted by a flood from each one not yet reached.
int PartCount(const Drawn &image) {
  std::vector<std::uint8_t> reached(image.mask.size());
  int parts = 0;
  for (std::size_t seed = 0; seed < image.mask.size(); ++seed) {
    if (!image.mask[seed] || reached[seed])
      continue;
    ++parts;
    std::vector<std::size_t> pending{seed};
    // Pixels are marked when queued rather than when taken out, so none enters the list twice.
    reached[seed] = 1;
    while (!pending.empty()) {
      const int x = static_cast<int>(pending.back() % image.width);
      const int y = static_cast<int>(pending.back() / image.width);
      pending.pop_back();
      // Diagonal neighbours are left out on purpose: pixels that touch at a corner belong to
      // different parts, and the regions are expected to give them separate polygons.
      for (const auto &[nx, ny] : {std::pair{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}}) {
        const std::size_t n = static_cast<std::size_t>(ny) * image.width + nx;
        // The bounds must be tested before n is used as an index. At x = 0 the left neighbour's n
        // would be the last pixel of the row above and would join parts that do not touch.
        if (nx >= 0 && ny >= 0 && nx < image.width && ny < image.height && image.mask[n] && !reached[n]) {
          reached[n] = 1;
          pending.push_back(n);
        }
      }
    }
  }
  return parts;
}

// Writes the image's regions, reads them back and covers them again: the same pixels, one polygon per
// part, each an outline counter-clockwise (y up) and holes clockwise, rings simple and closed.
void ExpectRoundTrip(const Drawn &image) {
  TempFolder folder;
  const std::string path = folder.File("regions.geojson");
  const flim::Status written = flim::WriteRegions(path, image.mask, image.width, image.height);
  ASSERT_TRUE(written) << written.error();
  const flim::Result<flim::RegionFile> read = flim::ReadRegions(path);
  ASSERT_TRUE(read) << read.error();
  // Written files hold nothing but polygons, so reading them back has nothing to report as
  // ignored.
  EXPECT_TRUE(read->notes.empty());
  const flim::PolygonsCover cover = flim::CoverPolygons(read->polygons, image.width, image.height);
  EXPECT_EQ(cover.mask, image.mask);
  EXPECT_FALSE(cover.cut);
  // Comparing the mask alone would miss a part split into several polygons, or separate parts
  // merged into one; the count catches both.
  EXPECT_EQ(static_cast<int>(read->polygons.size()), PartCount(image));
  for (const flim::RegionPolygon &polygon : read->polygons) {
    // The outline is the first ring and is read without a further check, so an empty polygon has
    // to stop here.
    ASSERT_FALSE(polygon.empty());
    EXPECT_GT(TwiceArea(polygon.front()), 0) << "outline not counter-clockwise";
    for (std::size_t i = 1; i < polygon.size(); ++i)
      EXPECT_LT(TwiceArea(polygon[i]), 0) << "hole not clockwise";
    for (const flim::RegionRing &ring : polygon)
      ExpectSimpleTurningRing(ring);
  }
}

struct MaskRow {
  std::string name;
  std::vector<std::string> rows;
};

class RegionsRoundTrip : public testing::TestWithParam<MaskRow> {};

TEST_P(RegionsRoundTrip, GivesBackTheSamePixels) {
  ExpectRoundTrip(Draw(GetParam().rows));
}

// An island inside a hole is a part of its own, not a further ring: HoleWithAnIsland must give two
// polygons, the frame with its hole and the single pixel. TouchingAtCornersOnly must give six
// polygons of one pixel each.
INSTANTIATE_TEST_SUITE_P(
    Masks, RegionsRoundTrip,
    testing::Values(MaskRow{"OnePixel", {"...", ".#.", "..."}},
                    MaskRow{"HoleWithAnIsland", {"#####", "#...#", "#.#.#", "#...#", "#####"}},
                    MaskRow{"HoleInTheIslandOfAHole",
                            {"#######", "#.....#", "#.###.#", "#.#.#.#", "#.###.#", "#.....#", "#######"}},
                    MaskRow{"TouchingAtCornersOnly", {"#.#.", ".#..", "#..#", "..#."}},
                    // the pixel in the notch meets the outside at one corner: a hole touching the outline
                    MaskRow{"HoleOpenAtACorner", {".###", ".#.#", "..##"}},
                    MaskRow{"PixelsAtTheEdges", {"#..#", "....", "#..#"}},
                    MaskRow{"FullImage", {"######", "######", "######", "######"}},
                    MaskRow{"Checkerboard", {"#.#.#", ".#.#.", "#.#.#", ".#.#."}},
                    MaskRow{"Comb", {"#.#.#.", "######", "#....#", "#.##.#", "######"}}),
    [](const auto &info) { return info.param.name; });

// Every selection of a 4 x 3 image at once: each in a tile of the large image, with an unselected
// column and row between tiles so that no part reaches from one tile into the next.
TEST(RegionsRoundTripTiles, EverySelectionOfFourByThreePixels) {
  constexpr int TileWidth = 5;
  constexpr int TileHeight = 4;
  constexpr int Across = 64;
  // 4096 is 2 to the power of 12, one pattern for each selection of 12 pixels. At 64 tiles a row
  // that makes 64 rows and an image of 320 x 256 pixels.
  Drawn image{TileWidth * Across, TileHeight * (4096 / Across), {}};
  image.mask.assign(static_cast<std::size_t>(image.width) * image.height, 0);
  for (int pattern = 0; pattern < 4096; ++pattern) {
    // Pattern 65 lies in tile column 1 and tile row 1, so it starts at (5, 4). Its bit 6 would be
    // pixel column 6 % 4 = 2 and row 6 / 4 = 1 of the tile, which is (7, 5) in the image.
    const int left = pattern % Across * TileWidth;
    const int top = pattern / Across * TileHeight;
    for (int bit = 0; bit < 12; ++bit)
      image.mask[static_cast<std::size_t>(top + bit / 4) * image.width + left + bit % 4] =
          (pattern >> bit) & 1;
  }
  ExpectRoundTrip(image);
}

class RandomMasks : public testing::TestWithParam<int> {};

TEST_P(RandomMasks, GiveBackTheSamePixels) {
  // The parameter is both the seed and the share of selected pixels in tenths, so a failing case
  // can be repeated with the same library and its name tells the density.
  std::mt19937 random(static_cast<unsigned>(GetParam()));
  std::bernoulli_distribution selected(GetParam() / 10.0);
  // Width and height differ, so exchanging x and y somewhere would not go unnoticed.
  Drawn image{23, 17, std::vector<std::uint8_t>(23 * 17)};
  for (std::uint8_t &pixel : image.mask)
    pixel = selected(random) ? 1 : 0;
  ExpectRoundTrip(image);
}

INSTANTIATE_TEST_SUITE_P(TenthsSelected, RandomMasks, testing::Values(2, 4, 5, 6, 8));

// Fixes the exact bytes for pixel (1, 0): the ring starts at the pixel's corner (1,0), runs over
// (2,0), (2,1) and (1,1), and repeats the start to close.
TEST(WriteRegions, WritesOnePixelAsOneSquare) {
  TempFolder folder;
  const std::string path = folder.File("one.geojson");
  const Drawn image = Draw({".#", ".."});
  ASSERT_TRUE(flim::WriteRegions(path, image.mask, image.width, image.height));
  EXPECT_EQ(ReadBytes(path), "{\"type\":\"FeatureCollection\",\"features\":[\r\n"
                             "{\"type\":\"Feature\",\"properties\":{},\"geometry\":{\"type\":\"Polygon\","
                             "\"coordinates\":[[[1,0],[2,0],[2,1],[1,1],[1,0]]]}}\r\n"
                             "]}\r\n");
}

// An empty selection is written as a collection without features instead of being refused.
// ReadRegions reports such a file as holding no polygons, so this case does not round-trip.
TEST(WriteRegions, ReplacesTheOldFileLeavingNothingBeside) {
  TempFolder folder;
  const std::string path = folder.File("regions.geojson");
  WriteBytes(path, "old");
  const Drawn image = Draw({"..", ".."});
  ASSERT_TRUE(flim::WriteRegions(path, image.mask, image.width, image.height));
  EXPECT_EQ(ReadBytes(path), "{\"type\":\"FeatureCollection\",\"features\":[\r\n]}\r\n");
  EXPECT_EQ(folder.EntryCount(), 1);
}

TEST(WriteRegions, AnswersWhyItCouldNotWrite) {
  TempFolder folder;
  const Drawn image = Draw({"#"});
  const flim::Status missingFolder =
      flim::WriteRegions(folder.File("none/regions.geojson"), image.mask, 1, 1);
  ASSERT_FALSE(missingFolder);
  EXPECT_EQ(missingFolder.error(), "No such file or directory");
  // One mask byte against 2 x 1 pixels: the mismatch is answered as an error and, as the entry
  // count shows, leaves no file behind.
  const flim::Status wrongSize = flim::WriteRegions(folder.File("regions.geojson"), image.mask, 2, 1);
  ASSERT_FALSE(wrongSize);
  EXPECT_EQ(wrongSize.error(), "a selection of 1 pixels does not fit an image of 2 x 1 pixels");
  EXPECT_EQ(folder.EntryCount(), 0);
}

struct ReadRow {
  std::string name;
  std::string text;
  std::vector<std::string> expected; // the covered pixels, the image's size
  // Whether part of a polygon lay outside the image and was dropped from the cover.
  bool cut;
  std::vector<std::string> notes;
};

// The regions of a file that holds text.
flim::Result<flim::RegionFile> ReadText(const std::string &text) {
  // The read finishes before the folder goes out of scope, so callers get the parsed result and
  // must not expect the file to be there.
  TempFolder folder;
  const std::string path = folder.File("regions.geojson");
  WriteBytes(path, text);
  return flim::ReadRegions(path);
}

class ReadRegionsFile : public testing::TestWithParam<ReadRow> {};

// The drawing sets the image size passed to CoverPolygons as well as the expected pixels, so
// widening the rows of a case can change its cut value.
TEST_P(ReadRegionsFile, CoversThePolygonsItHolds) {
  const ReadRow &row = GetParam();
  const flim::Result<flim::RegionFile> read = ReadText(row.text);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->notes, row.notes);
  const Drawn expected = Draw(row.expected);
  const flim::PolygonsCover cover = flim::CoverPolygons(read->polygons, expected.width, expected.height);
  EXPECT_EQ(cover.mask, expected.mask);
  EXPECT_EQ(cover.cut, row.cut);
}

// A frame with a hole, and a MultiPolygon of a square and a rectangle that runs past the right and
// bottom edges of an 8 x 5 image.
const std::string FrameAndMulti = R"({"type": "FeatureCollection", "features": [
  {"type": "Feature", "properties": {"name": "frame"}, "geometry": {"type": "Polygon", "coordinates": [
    [[0, 0], [5, 0], [5, 5], [0, 5], [0, 0]],
    [[1, 1], [1, 4], [4, 4], [4, 1], [1, 1]]]}},
  {"type": "Feature", "properties": null, "geometry": {"type": "MultiPolygon", "coordinates": [
    [[[6, 0], [8, 0], [8, 2], [6, 2], [6, 0]]],
    [[[6.2, 3], [9, 3], [9, 6.5], [6.2, 6.5], [6.2, 3]]]]}}]})";

// The rectangle from (6.2, 3) to (9, 6.5) covers columns 6 and 7 in rows 3 and 4. Column 6 counts
// although the polygon begins a little inside it, and everything past x = 8 or y = 5 is cut.
const std::vector<std::string> FrameAndMultiPixels{"#####.##", "#...#.##", "#...#...", "#...#.##",
                                                   "#####.##"};

// The coordinates of one polygon with a single ring, covering pixels 1 and 2 in both directions.
// Being a whole coordinates value, it fits a Polygon directly and a MultiPolygon as one member of
// its list.
const std::string Square = R"([[[1, 1], [3, 1], [3, 3], [1, 3], [1, 1]]])";

// A bare geometry and a single feature are accepted without a collection around them, and a third
// number in a position is ignored. A null geometry counts as ignored like the line does, which is
// why that row reports 2 geometries.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadRegionsFile,
    testing::Values(
        ReadRow{"FrameWithAHoleAndAMultiPolygon", FrameAndMulti, FrameAndMultiPixels, true, {}},
        ReadRow{"BareGeometry",
                R"({"type": "Polygon", "coordinates": )" + Square + "}",
                {"....", ".##.", ".##.", "...."},
                false,
                {}},
        ReadRow{"SingleFeatureWithAnAltitude",
                R"({"type": "Feature", "properties": {}, "geometry": {"type": "Polygon", "coordinates":
                    [[[0, 0, 7], [2, 0, 7], [2, 1, 7], [0, 1, 7], [0, 0, 7]]]}})",
                {"##.", "..."},
                false,
                {}},
        ReadRow{"PointBesideAPolygon",
                R"({"type": "FeatureCollection", "features": [
                    {"type": "Feature", "properties": {}, "geometry": {"type": "Point", "coordinates": [1, 1]}},
                    {"type": "Feature", "properties": {}, "geometry": {"type": "Polygon", "coordinates": )" +
                    Square + "}}]}",
                {"....", ".##.", ".##.", "...."},
                false,
                {"1 geometry that is not a polygon was ignored"}},
        ReadRow{"LineAndEmptyFeatureBesideAPolygon",
                R"({"type": "FeatureCollection", "features": [
                    {"type": "Feature", "properties": {}, "geometry": {"type": "LineString",
                     "coordinates": [[0, 0], [4, 4]]}},
                    {"type": "Feature", "properties": {}, "geometry": null},
                    {"type": "Feature", "properties": {}, "geometry": {"type": "MultiPolygon", "coordinates": [)" +
                    Square + "]}}]}",
                {"....", ".##.", ".##.", "...."},
                false,
                {"2 geometries that are not polygons were ignored"}}),
    [](const auto &info) { return info.param.name; });

struct BadFileRow {
  std::string name;
  std::string text;
  std::string message;
};

class BadRegionsFile : public testing::TestWithParam<BadFileRow> {};

// Reading must fail as a whole, with no partial result, and the message is compared in full.
TEST_P(BadRegionsFile, FailsWithOneClearMessage) {
  const BadFileRow &row = GetParam();
  const flim::Result<flim::RegionFile> read = ReadText(row.text);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), row.message);
}

const std::string NotNumbers = "the file has polygon coordinates that are not numbers";
const std::string NoPolygons = "the file holds no polygons";

// Valid JSON without polygons, even a plain array, gives the "no polygons" message rather than a
// format error. Coordinates of the wrong type are an error of their own, whereas an empty
// coordinates list counts as no polygon.
INSTANTIATE_TEST_SUITE_P(
    Files, BadRegionsFile,
    testing::Values(
        BadFileRow{"NotJson", R"({"type": "FeatureCollection", "features": [)", "the file is not valid JSON"},
        BadFileRow{"Empty", "", "the file is not valid JSON"},
        BadFileRow{"NoFeatures", R"({"type": "FeatureCollection", "features": []})", NoPolygons},
        BadFileRow{"OnlyAPoint", R"({"type": "Point", "coordinates": [1, 2]})", NoPolygons},
        BadFileRow{"NoGeoJson", "[1, 2, 3]", NoPolygons},
        BadFileRow{"EmptyPolygon", R"({"type": "Polygon", "coordinates": []})", NoPolygons},
        BadFileRow{"TextCoordinates",
                   R"({"type": "Polygon", "coordinates": [[["0", "0"], [2, 0], [2, 2], [0, 0]]]})",
                   NotNumbers},
        BadFileRow{"PositionOfOneNumber", R"({"type": "Polygon", "coordinates": [[[0], [2, 0], [2, 2]]]})",
                   NotNumbers},
        // one bad polygon spoils the file even beside good ones
        BadFileRow{"BadMultiPolygonMember",
                   R"({"type": "MultiPolygon", "coordinates": [)" + Square +
                       R"(, [[[0, 0], [1, null], [1, 1]]]]})",
                   NotNumbers},
        BadFileRow{"MultiPolygonOfANumber", R"({"type": "MultiPolygon", "coordinates": 5})", NotNumbers}),
    [](const auto &info) { return info.param.name; });

// The message joins a fixed text with the system's reason in brackets, so it also tells a missing
// file apart from one that cannot be parsed.
TEST(ReadRegions, AMissingFileSaysItCannotBeOpened) {
  TempFolder folder;
  const flim::Result<flim::RegionFile> read = flim::ReadRegions(folder.File("missing.geojson"));
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "cannot open the file (No such file or directory)");
}

} // namespace
