#include "export/Regions.h"

#include "data/ByteSource.h"
#include "export/TextStream.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace flim {
namespace {

using Json = nlohmann::json;

// The parts of the mask. With 4-connectivity two pixels touching only at a corner are separate parts,
// as the eye sees them, and each part's outline is then one ring that never crosses itself; with
// 8-connectivity such outlines would pinch at corners into rings that GIS tools refuse.
class PartMap {
public:
  PartMap(const std::vector<std::uint8_t> &mask, int width, int height)
      : width_(width), height_(height), parts_(mask.size(), -1) {
    for (std::size_t i = 0; i < mask.size(); ++i) {
      if (mask[i] != 0 && parts_[i] < 0)
        Flood(mask, i, count_++);
    }
  }

  // The part of pixel (x, y), -1 when it is not selected or lies outside the image.
  std::int32_t Part(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
      return -1;
    return parts_[Index(x, y)];
  }
  std::size_t Index(int x, int y) const { return static_cast<std::size_t>(y) * width_ + x; }
  int width() const { return width_; }
  int height() const { return height_; }
  std::int32_t count() const { return count_; }

private:
  void Flood(const std::vector<std::uint8_t> &mask, std::size_t seed, std::int32_t part) {
    std::vector<std::size_t> pending{seed};
    parts_[seed] = part;
    while (!pending.empty()) {
      const std::size_t i = pending.back();
      pending.pop_back();
      const int x = static_cast<int>(i % width_);
      const int y = static_cast<int>(i / width_);
      const std::array<std::array<int, 2>, 4> neighbours{{{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}}};
      for (const auto &[nx, ny] : neighbours) {
        if (nx < 0 || ny < 0 || nx >= width_ || ny >= height_)
          continue;
        const std::size_t n = Index(nx, ny);
        if (mask[n] != 0 && parts_[n] < 0) {
          parts_[n] = part;
          pending.push_back(n);
        }
      }
    }
  }

  int width_;
  int height_;
  std::vector<std::int32_t> parts_;
  std::int32_t count_ = 0;
};

// Along the pixel edges, clockwise on the screen (y down): a traced edge always has its selected pixel
// on its right-hand side. In the file's numbers (y up, as GIS tools draw them) that makes outlines
// counter-clockwise and holes clockwise, as RFC 7946 asks.
enum Direction { Right, Down, Left, Up };
constexpr std::array<int, 4> StepX{1, 0, -1, 0};
constexpr std::array<int, 4> StepY{0, 1, 0, -1};

Direction TurnRight(Direction d) {
  return static_cast<Direction>((d + 1) % 4);
}
Direction TurnLeft(Direction d) {
  return static_cast<Direction>((d + 3) % 4);
}

// The edge that leaves pixel corner (x, y) after arriving along `arrived`. Where two selected pixels
// meet at the corner only, the outline turns to stay with its own pixel when they are of different
// parts; when they are of one part it turns the other way, splitting the unselected pixels off as a hole
// that touches the outline at the corner, rather than letting the outline touch itself there.
Direction Leave(const PartMap &parts, int x, int y, Direction arrived) {
  const std::int32_t topLeft = parts.Part(x - 1, y - 1);
  const std::int32_t topRight = parts.Part(x, y - 1);
  const std::int32_t bottomLeft = parts.Part(x - 1, y);
  const std::int32_t bottomRight = parts.Part(x, y);
  if ((topLeft >= 0) == (bottomRight >= 0) && (topRight >= 0) == (bottomLeft >= 0) &&
      (topLeft >= 0) != (topRight >= 0)) {
    const bool onePart = topLeft >= 0 ? topLeft == bottomRight : topRight == bottomLeft;
    return onePart ? TurnLeft(arrived) : TurnRight(arrived);
  }
  if (bottomRight >= 0 && topRight < 0)
    return Right;
  if (bottomLeft >= 0 && bottomRight < 0)
    return Down;
  if (topLeft >= 0 && bottomLeft < 0)
    return Left;
  return Up;
}

using Corner = std::array<int, 2>;

// Rings of all parts in one list of corners, without a ring's repeated first corner: a mask of many
// small parts (a checkerboard) would otherwise cost an allocation per corner list.
struct Outlines {
  struct Ring {
    std::int32_t part;
    std::size_t begin;
    std::size_t end;
  };
  std::vector<Corner> corners;
  std::vector<Ring> rings;
};

// Traces the ring that starts along the top edge of pixel (x, y), keeping only the corners where it
// turns, and marks each top edge it passes in topsPassed.
void TraceRing(const PartMap &parts, Corner start, std::vector<std::uint8_t> &topsPassed, Outlines &out) {
  const std::size_t begin = out.corners.size();
  out.corners.push_back(start);
  auto [x, y] = start;
  Direction along = Right;
  for (;;) {
    if (along == Right)
      topsPassed[parts.Index(x, y)] = 1;
    x += StepX[along];
    y += StepY[along];
    const Direction next = Leave(parts, x, y, along);
    if (x == start[0] && y == start[1] && next == Right)
      break;
    if (next != along)
      out.corners.push_back({x, y});
    along = next;
  }
  out.rings.push_back({parts.Part(start[0], start[1]), begin, out.corners.size()});
}

// Every ring has top edges, and a part's first top edge in row order lies on its outline: so the
// outline of each part comes before its holes.
Outlines TraceOutlines(const PartMap &parts) {
  Outlines out;
  std::vector<std::uint8_t> topsPassed(static_cast<std::size_t>(parts.width()) * parts.height());
  for (int y = 0; y < parts.height(); ++y) {
    for (int x = 0; x < parts.width(); ++x) {
      if (parts.Part(x, y) >= 0 && parts.Part(x, y - 1) < 0 && topsPassed[parts.Index(x, y)] == 0)
        TraceRing(parts, {x, y}, topsPassed, out);
    }
  }
  std::stable_sort(out.rings.begin(), out.rings.end(),
                   [](const Outlines::Ring &a, const Outlines::Ring &b) { return a.part < b.part; });
  return out;
}

Json RingCoordinates(const Outlines &outlines, const Outlines::Ring &ring) {
  Json coordinates = Json::array();
  for (std::size_t i = ring.begin; i < ring.end; ++i)
    coordinates.push_back(outlines.corners[i]);
  coordinates.push_back(outlines.corners[ring.begin]);
  return coordinates;
}

// One line of the file per part, so that a large selection is never one document in memory.
void WriteFeatures(TextStream &out, const Outlines &outlines) {
  out << "{\"type\":\"FeatureCollection\",\"features\":[";
  std::string_view separator = "\n";
  for (std::size_t i = 0; i < outlines.rings.size();) {
    Json rings = Json::array();
    const std::int32_t part = outlines.rings[i].part;
    for (; i < outlines.rings.size() && outlines.rings[i].part == part; ++i)
      rings.push_back(RingCoordinates(outlines, outlines.rings[i]));
    nlohmann::ordered_json feature{{"type", "Feature"},
                                   {"properties", Json::object()},
                                   {"geometry", {{"type", "Polygon"}, {"coordinates", std::move(rings)}}}};
    out << separator << feature.dump();
    separator = ",\n";
  }
  out << "\n]}\n";
}

std::string Dimensions(int width, int height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// What a file's objects held, gathered before the answer is made.
struct Gathered {
  std::vector<RegionPolygon> polygons;
  int ignored = 0;
  bool badCoordinates = false;
};

const Json &Member(const Json &object, const char *key) {
  static const Json none;
  if (!object.is_object())
    return none;
  const auto it = object.find(key);
  return it == object.end() ? none : *it;
}

std::string_view TypeOf(const Json &object) {
  const Json &type = Member(object, "type");
  return type.is_string() ? std::string_view(type.get_ref<const std::string &>()) : std::string_view();
}

// The rings of a Polygon's coordinates; false when they are not lists of positions of two numbers (a
// third, the altitude, is let go).
bool ReadRings(const Json &coordinates, RegionPolygon &polygon) {
  if (!coordinates.is_array())
    return false;
  for (const Json &ring : coordinates) {
    if (!ring.is_array())
      return false;
    RegionRing &points = polygon.emplace_back();
    for (const Json &position : ring) {
      if (!position.is_array() || position.size() < 2 || !position[0].is_number() || !position[1].is_number())
        return false;
      points.push_back({position[0].get<double>(), position[1].get<double>()});
    }
  }
  return true;
}

void AddPolygon(const Json &coordinates, Gathered &found) {
  RegionPolygon polygon;
  if (!ReadRings(coordinates, polygon))
    found.badCoordinates = true;
  else if (!polygon.empty())
    found.polygons.push_back(std::move(polygon));
}

// A GeometryCollection counts as one geometry that is not a polygon: RFC 7946 asks that they not be
// used, and not descending into them keeps a hostile nesting from running the stack out.
void GatherGeometry(const Json &geometry, Gathered &found) {
  const std::string_view type = TypeOf(geometry);
  const Json &coordinates = Member(geometry, "coordinates");
  if (type == "Polygon") {
    AddPolygon(coordinates, found);
  } else if (type == "MultiPolygon" && coordinates.is_array()) {
    for (const Json &polygon : coordinates)
      AddPolygon(polygon, found);
  } else if (type == "MultiPolygon") {
    found.badCoordinates = true;
  } else {
    ++found.ignored;
  }
}

void GatherFeature(const Json &object, Gathered &found) {
  if (TypeOf(object) == "Feature")
    GatherGeometry(Member(object, "geometry"), found);
  else
    GatherGeometry(object, found);
}

void Gather(const Json &document, Gathered &found) {
  if (TypeOf(document) != "FeatureCollection")
    return GatherFeature(document, found);
  const Json &features = Member(document, "features");
  if (!features.is_array())
    return;
  for (const Json &feature : features)
    GatherFeature(feature, found);
}

std::string IgnoredNote(int count) {
  if (count == 1)
    return "1 geometry that is not a polygon was ignored";
  return std::to_string(count) + " geometries that are not polygons were ignored";
}

Result<std::string> ReadWholeFile(const std::string &path) {
  FileSource file;
  std::string reason;
  bool notRegular = false;
  if (!file.Open(path.c_str(), reason, &notRegular))
    return Fail(OpenRefusal(reason, notRegular));
  std::string text(static_cast<std::size_t>(file.Size()), '\0');
  if (!ReadExactly(file, 0, text.data(), text.size(), reason, "the file ended while it was read"))
    return Fail(reason);
  return text;
}

} // namespace

Status WriteRegions(const std::string &path, const std::vector<std::uint8_t> &mask, int width, int height) {
  if (width < 0 || height < 0 ||
      mask.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    return Fail("a selection of " + std::to_string(mask.size()) + " pixels does not fit an image of " +
                Dimensions(width, height) + " pixels");
  const Outlines outlines = TraceOutlines(PartMap(mask, width, height));
  TextStream out(path, OpenMode::Replace);
  WriteFeatures(out, outlines);
  return out.Close();
}

Result<RegionFile> ReadRegions(const std::string &path) {
  Result<std::string> text = ReadWholeFile(path);
  if (!text)
    return Fail(text.error());
  const Json document = Json::parse(*text, nullptr, false);
  if (document.is_discarded())
    return Fail("the file is not valid JSON");
  Gathered found;
  Gather(document, found);
  if (found.badCoordinates)
    return Fail("the file has polygon coordinates that are not numbers");
  if (found.polygons.empty())
    return Fail("the file holds no polygons");
  RegionFile regions{std::move(found.polygons), {}};
  if (found.ignored > 0)
    regions.notes.push_back(IgnoredNote(found.ignored));
  return regions;
}

} // namespace flim
