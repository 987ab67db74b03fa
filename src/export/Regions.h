#pragma once

#include "base/Result.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Regions of an image as GeoJSON (RFC 7946) in pixel coordinates: x the column, y the row, (0, 0) the
// top-left corner of pixel 0, one pixel's side 1.
namespace flim {

// {x, y}; the same plain numbers as the view's shapes take, so that read polygons pass to its coverage
// rule (CoverPolygons) unchanged.
using RegionPoint = std::array<double, 2>;
using RegionRing = std::vector<RegionPoint>;
// The outline first, then its holes.
using RegionPolygon = std::vector<RegionRing>;

struct RegionFile {
  std::vector<RegionPolygon> polygons;
  // What of the file was left out and why, for the user.
  std::vector<std::string> notes;
};

// The mask (width x height entries, row after row, non-zero selected) as a FeatureCollection of one
// Polygon Feature for each part of 4-connected pixels, outlined along the pixel edges with a corner only
// where the outline turns. Outlines run counter-clockwise and holes clockwise as RFC 7946 asks, with y
// drawn upwards as GIS tools draw it (on the screen, y down, outlines run clockwise). Replaces the file
// only once all of it is on the disk; otherwise the old file is kept and the reason answered.
Status WriteRegions(const std::string &path, const std::vector<std::uint8_t> &mask, int width, int height);

// The Polygon and MultiPolygon geometries of a FeatureCollection, a Feature or a bare geometry, each
// MultiPolygon giving its polygons one by one. Other geometries (a GeometryCollection among them) are
// ignored with a note. A file that is not JSON, holds no polygon or has a coordinate that is no number
// fails with the reason alone.
Result<RegionFile> ReadRegions(const std::string &path);

} // namespace flim
