#pragma once

#include "base/Result.h"
#include "data/CountArray.h"
#include "data/SdtReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace flim {

class ByteSource;

// What an intensity map holds per pixel: the largest count of its curve, or the sum of all its counts.
enum class IntensityMode { Peak = 0, Sum = 1 };

// A block read from a file and not yet in any data set: the first half of a load, which touches no set
// and so may run on another thread while the sets are being painted.
//
// A block read in steps without holding its counts (the command line) carries the intensities of both
// modes instead, one per whole curve; its data set then answers no curve, and the curves are read from
// the file again (PixelCurves).
struct StreamedIntensities {
  std::unique_ptr<std::int32_t[]> sums;
  std::unique_ptr<std::int32_t[]> peaks;
  std::size_t size = 0;
};
struct SdtRead {
  SdtBlockInfo block;
  SdtCounts counts;
  StreamedIntensities streamed;
};
Result<SdtRead> ReadSdtSource(ByteSource &source, const SdtLoadOptions &options);
// As LoadSdt(fileName, options) reads, with the same refusals and the same line "File not loaded" on
// the standard output; quietly (the command line) without the line.
enum class OpenFailure { Announced, Quiet };
Result<SdtRead> ReadSdtFile(const char *fileName, const SdtLoadOptions &options,
                            OpenFailure openFailure = OpenFailure::Announced);

// The counts of one curve, in the width its data set holds them: [] reads any channel as 32 bits, and
// Visit hands the raw pointer (const std::uint16_t * or const std::uint32_t *) to a generic lambda for
// loops over many counts. Compares equal to the pointer it was made from.
class CurveRef {
public:
  CurveRef() = default;
  CurveRef(std::nullptr_t) {}
  CurveRef(const std::uint16_t *counts) : narrow_(counts) {}
  CurveRef(const std::uint32_t *counts) : wide_(counts) {}

  explicit operator bool() const { return narrow_ != nullptr || wide_ != nullptr; }
  std::uint32_t operator[](std::size_t channel) const { return wide_ ? wide_[channel] : narrow_[channel]; }
  template <typename F> decltype(auto) Visit(F &&f) const { return wide_ ? f(wide_) : f(narrow_); }
  bool operator==(const CurveRef &) const = default;

private:
  const std::uint16_t *narrow_ = nullptr;
  const std::uint32_t *wide_ = nullptr;
};

} // namespace flim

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
//
// Counts are held in 16 bits (curves()) unless the loaded block has counts beyond 16 bits: then in 32
// bits (wideCurves()), and countBits() says which. Read single counts with count(), a curve with
// Curve(), and run hot loops on the raw pointer with VisitCounts:
//   set.VisitCounts([&](const auto *counts) { for (...) sum += counts[i]; });
class CFlimImage : public Random {
public:
  CFlimImage() = default;
  CFlimImage(const CFlimImage &) = delete;
  CFlimImage &operator=(const CFlimImage &) = delete;

  // Fills the data set from data block 1 of an SDT file. False leaves every field exactly as it was;
  // loadError() then tells why the file was refused. A file that cannot be opened also writes the line
  // "File not loaded" to the standard output; a path that names no regular file (a pipe, a device, a
  // folder) is refused at once, without opening it for reading and without the line.
  bool LoadSdt(const char *fileName);
  // The same for the block, progress hook and limits of options.
  bool LoadSdt(const char *fileName, const flim::SdtLoadOptions &options);
  // The same from bytes already at hand (a buffer in memory, an open file); prints nothing.
  bool LoadSdt(flim::ByteSource &source, const flim::SdtLoadOptions &options = {});
  // The second half of a load: a read block fills the set, or a refused one leaves every field as it
  // was and gives loadError() its reason. Answers whether the set was filled.
  bool Adopt(flim::Result<flim::SdtRead> read);
  // Mode 1: photon sum of each curve; any other mode: its peak count. Always true. A set read in steps
  // takes the intensities its read learned.
  bool ComputeIntensity(int mode);
  bool ComputeIntensity(flim::IntensityMode mode) { return ComputeIntensity(static_cast<int>(mode)); }
  // First count of the curve of pixel (row, col) of a set of 16-bit counts; no bounds are checked.
  const std::uint16_t *GetCurve(int row, int col) const;

  std::int32_t pixelCount() const { return pixelCount_; }
  std::int16_t channelCount() const { return channelCount_; }
  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  double channelWidth() const { return channelWidth_; }
  std::int32_t maxIntensity() const { return maxIntensity_; }
  // All counts of the data block, pixel after pixel (countsSize() of them, which may exceed
  // pixelCount x channelCount): curves() while they are held in 16 bits, else wideCurves(); the other
  // is null, and both are while nothing is loaded.
  const std::uint16_t *curves() const { return curves_.get(); }
  const std::uint32_t *wideCurves() const { return wideCurves_.get(); }
  int countBits() const { return wideCurves_ ? 32 : 16; }
  std::size_t countsSize() const { return countsSize_; }
  // Count number index of the block, or channel of the curve of pixel; no bounds are checked.
  std::uint32_t count(std::size_t index) const { return wideCurves_ ? wideCurves_[index] : curves_[index]; }
  std::uint32_t count(std::size_t pixel, int channel) const {
    return count(pixel * static_cast<std::size_t>(channelCount_) + static_cast<std::size_t>(channel));
  }
  // The curve of pixel (no bounds are checked), or a null curve while no counts are held.
  flim::CurveRef Curve(std::size_t pixel) const;
  // f(const std::uint16_t *) or f(const std::uint32_t *) on all counts (null while nothing is loaded).
  template <typename F> decltype(auto) VisitCounts(F &&f) const {
    return wideCurves_ ? f(static_cast<const std::uint32_t *>(wideCurves_.get()))
                       : f(static_cast<const std::uint16_t *>(curves_.get()));
  }
  // pixelCount entries after ComputeIntensity; null before the first computation.
  const std::int32_t *intensity() const { return intensity_.get(); }
  std::size_t intensitySize() const { return intensitySize_; }
  // Which data block of its file the set holds, counted from 1; 0 while nothing is loaded.
  int block() const { return block_; }
  // The sync rates of the block's measurement (Hz) as stored, unchecked; 0 while nothing is loaded.
  float minSyncRate() const { return minSyncRate_; }
  float maxSyncRate() const { return maxSyncRate_; }

  // Used inside the data set only; readable for diagnostics (sdt-info) and tests.
  std::int32_t minIntensity() const { return minIntensity_; }
  float timeWindow() const { return timeWindow_; }
  std::uint16_t countDivisor() const { return countDivisor_; }
  std::uint16_t measMode() const { return measMode_; }

  // Why the last LoadSdt answered false; empty after a successful load. Not part of the data set.
  const std::string &loadError() const { return loadError_; }

private:
  flim::CountArray<std::uint16_t> curves_;
  flim::CountArray<std::uint32_t> wideCurves_;
  std::size_t countsSize_ = 0;
  std::unique_ptr<std::int32_t[]> intensity_;
  std::size_t intensitySize_ = 0;
  flim::StreamedIntensities streamed_;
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
  int block_ = 0;
  float minSyncRate_ = 0;
  float maxSyncRate_ = 0;
  std::string loadError_;

  bool Refuse(std::string reason);
};

namespace flim {

// The pixels of the set's image, width x height: curves after the last row belong to no pixel.
inline std::size_t ImagePixels(const CFlimImage &set) {
  return static_cast<std::size_t>(std::max(set.width(), 0)) *
         static_cast<std::size_t>(std::max(set.height(), 0));
}

// The photon sum and the peak count of each of n curves one after the other, channels counts each, into
// sums and peaks (either may be null; both are found in one loop over the counts): the one computation
// of every intensity, on held counts or on a step of counts read from a file.
void CurveIntensities(const std::uint16_t *curves, std::size_t n, std::size_t channels, std::int32_t *sums,
                      std::int32_t *peaks);
void CurveIntensities(const std::uint32_t *curves, std::size_t n, std::size_t channels, std::int32_t *sums,
                      std::int32_t *peaks);

// Sum and largest of all counts of a data set (also those after the last whole curve).
struct CountTotals {
  std::uint64_t sum = 0;
  std::uint32_t peak = 0;
};
CountTotals TotalsOf(const CFlimImage &set);
// The same over the first n counts only.
CountTotals TotalsOf(const CFlimImage &set, std::size_t n);

} // namespace flim
