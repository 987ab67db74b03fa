#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace flim {
class ByteSource;
}

// Base of the data set: a small random-number source with three operations in a fixed slot order.
// Nothing in the program calls them; they keep the data set's layout of operations.
class Random {
public:
  // Next uniform number in the open interval (0, 1): Park-Miller minimal standard generator behind a
  // Bays-Durham shuffle table; the state is program-wide and starts as if seeded with 1.
  virtual double Next();
  virtual int One();
  virtual void Nothing();

protected:
  Random() = default;
  ~Random() = default;
};

// One FLIM measurement: a decay curve per pixel of a square scan, its geometry, time scale and
// intensity map. Owned by one holder and never copied.
class CFlimImage : public Random {
public:
  CFlimImage() = default;
  CFlimImage(const CFlimImage &) = delete;
  CFlimImage &operator=(const CFlimImage &) = delete;

  // Fills the data set from an SDT file. False leaves every field exactly as it was; loadError() then
  // tells why the file was refused.
  bool LoadSdt(const char *fileName);
  // The same from bytes already at hand (a buffer in memory, an open file); prints nothing.
  bool LoadSdt(flim::ByteSource &source);
  // Mode 1: photon sum of each curve; any other mode: its peak count. Always true.
  bool ComputeIntensity(int mode);
  // First count of the curve of pixel (row, col); no bounds are checked.
  const std::uint16_t *GetCurve(int row, int col) const;

  std::int32_t pixelCount() const { return pixelCount_; }
  std::int16_t channelCount() const { return channelCount_; }
  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  double channelWidth() const { return channelWidth_; }
  std::int32_t maxIntensity() const { return maxIntensity_; }
  // All counts of the data block, pixel after pixel (countsSize() of them, which may exceed
  // pixelCount x channelCount); null while nothing is loaded.
  const std::uint16_t *curves() const { return curves_.get(); }
  std::size_t countsSize() const { return countsSize_; }
  // pixelCount entries after ComputeIntensity; null before the first computation.
  const std::int32_t *intensity() const { return intensity_.get(); }
  std::size_t intensitySize() const { return intensitySize_; }

  // Used inside the data set only; readable for diagnostics (sdt-info) and tests.
  std::int32_t minIntensity() const { return minIntensity_; }
  float timeWindow() const { return timeWindow_; }
  std::uint16_t countDivisor() const { return countDivisor_; }
  std::uint16_t measMode() const { return measMode_; }

  // Why the last LoadSdt answered false; empty after a successful load. Not part of the data set.
  const std::string &loadError() const { return loadError_; }

  // The counts array: large ones are backed by huge pages where the system offers them, which halves
  // the cost of mapping a freshly allocated block.
  struct CountsRelease {
    void operator()(std::uint16_t *counts) const;
  };
  using Counts = std::unique_ptr<std::uint16_t[], CountsRelease>;
  static Counts AllocateCounts(std::size_t n);

private:
  Counts curves_;
  std::size_t countsSize_ = 0;
  std::unique_ptr<std::int32_t[]> intensity_;
  std::size_t intensitySize_ = 0;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::int32_t pixelCount_ = 0;
  std::int16_t channelCount_ = 0;
  std::uint16_t countDivisor_ = 0;
  double channelWidth_ = 0;
  float timeWindow_ = 0;
  std::uint16_t measMode_ = 0;
  std::int32_t maxIntensity_ = 0;
  std::int32_t minIntensity_ = 0;
  std::string loadError_;

  bool Refuse(std::string reason);
};
