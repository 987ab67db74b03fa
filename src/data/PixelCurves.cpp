#include "data/PixelCurves.h"

#include "data/ByteSource.h"
#include "data/SdtReader.h"

#include <algorithm>

namespace flim {

std::size_t HeldCurves::Pixels() const {
  const auto channels = static_cast<std::size_t>(std::max<std::int16_t>(set_.channelCount(), 0));
  if (channels == 0)
    return 0;
  return std::min(static_cast<std::size_t>(std::max(set_.pixelCount(), 0)), set_.countsSize() / channels);
}

bool HeldCurves::Selected(const std::vector<std::uint8_t> &mask, std::size_t pixels, const Take &take,
                          std::string &) {
  for (std::size_t p = 0; p < pixels; ++p)
    if (mask[p] != 0)
      take(p, set_.Curve(p));
  return true;
}

namespace {

// A gap of unselected curves shorter than this is read through rather than skipped: one more system
// call costs about as much as copying it.
constexpr std::size_t kGapBytes = std::size_t{16} << 10;

// An uncompressed block's curves, read from its file a step of whole curves at a time into one buffer.
class BlockCurves final : public PixelCurves {
public:
  BlockCurves(std::unique_ptr<FileSource> file, const SdtBlockInfo &block, std::size_t stepBytes)
      : file_(std::move(file)), block_(block), channels_(static_cast<std::size_t>(block.channelCount)),
        curveBytes_(channels_ * static_cast<std::size_t>(block.countBits / 8)),
        stepCurves_(std::max<std::size_t>(1, stepBytes / curveBytes_)),
        buffer_(std::make_unique_for_overwrite<std::uint32_t[]>((stepCurves_ * curveBytes_ + 3) / 4)) {}

  std::size_t Pixels() const override { return static_cast<std::size_t>(std::max(block_.pixelCount, 0)); }
  bool Lasting() const override { return false; }

  // Every curve once: the intensities of both modes.
  bool ReadIntensities(StreamedIntensities &out, const StepSeen &seen, std::string &reason) {
    const std::size_t pixels = Pixels();
    out.sums = std::make_unique_for_overwrite<std::int32_t[]>(pixels);
    out.peaks = std::make_unique_for_overwrite<std::int32_t[]>(pixels);
    out.size = pixels;
    for (std::size_t first = 0; first < pixels; first += stepCurves_) {
      const std::size_t n = std::min(stepCurves_, pixels - first);
      if (!ReadSdtCurves(*file_, block_, first, n, buffer_.get(), reason))
        return false;
      Visit(0, [&](const auto *counts) {
        CurveIntensities(counts, n, channels_, out.sums.get() + first, out.peaks.get() + first);
        if (seen)
          seen(block_, first, n, CurveRef(counts), out.sums.get() + first, out.peaks.get() + first);
      });
    }
    return true;
  }

  bool Selected(const std::vector<std::uint8_t> &mask, std::size_t pixels, const Take &take,
                std::string &reason) override {
    pixels = std::min({pixels, mask.size(), Pixels()});
    const std::size_t gapCurves = std::max<std::size_t>(1, kGapBytes / curveBytes_);
    std::size_t p = 0;
    while (true) {
      while (p < pixels && mask[p] == 0)
        ++p;
      if (p == pixels)
        return true;
      // the selected curves from p on within one step, up to a gap too long to read through
      const std::size_t end = std::min(pixels, p + stepCurves_);
      std::size_t last = p;
      for (std::size_t q = p + 1; q < end && q - last <= gapCurves; ++q)
        if (mask[q] != 0)
          last = q;
      if (!ReadSdtCurves(*file_, block_, p, last - p + 1, buffer_.get(), reason))
        return false;
      for (std::size_t q = p; q <= last; ++q)
        if (mask[q] != 0)
          Visit(q - p, [&](const auto *curve) { take(q, CurveRef(curve)); });
      p = last + 1;
    }
  }

private:
  // f(const std::uint16_t *) or f(const std::uint32_t *) on the buffer's curve at index.
  template <typename F> void Visit(std::size_t index, F &&f) const {
    if (block_.countBits == 32)
      f(buffer_.get() + index * channels_);
    else
      f(reinterpret_cast<const std::uint16_t *>(buffer_.get()) + index * channels_);
  }

  std::unique_ptr<FileSource> file_;
  SdtBlockInfo block_;
  std::size_t channels_;
  std::size_t curveBytes_;
  std::size_t stepCurves_;
  std::unique_ptr<std::uint32_t[]> buffer_;
};

} // namespace

Result<SdtRead> ReadSdtInSteps(const std::string &path, int block, std::unique_ptr<PixelCurves> &curves,
                               std::size_t stepBytes, const StepSeen &seen) {
  curves.reset();
  auto file = std::make_unique<FileSource>();
  std::string reason;
  bool notRegular = false;
  if (!file->Open(path.c_str(), reason, &notRegular))
    return Fail(OpenRefusal(reason, notRegular));
  SdtRead read;
  if (!LocateSdtBlock(*file, block, read.block, reason))
    return Fail(std::move(reason));
  if (read.block.compression != SdtCompression::None) {
    SdtLoadOptions options;
    options.block = block;
    return ReadSdtSource(*file, options);
  }
  auto stepped = std::make_unique<BlockCurves>(std::move(file), read.block, stepBytes);
  if (!stepped->ReadIntensities(read.streamed, seen, reason))
    return Fail(std::move(reason));
  curves = std::move(stepped);
  return read;
}

} // namespace flim
