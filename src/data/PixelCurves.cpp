#include "data/PixelCurves.h"

#include "data/ByteSource.h"
#include "data/SdtReader.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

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
    if (mask[p] != 0 && !take(p, set_.Curve(p)))
      break;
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
        buffer_(std::make_unique_for_overwrite<std::uint32_t[]>(BufferWords())) {}

  std::size_t Pixels() const override { return static_cast<std::size_t>(std::max(block_.pixelCount, 0)); }
  bool Lasting() const override { return false; }

  // Every curve once: the intensities of both modes. With two readers this thread takes the even steps
  // and a second one the odd steps, each reading into a buffer of its own and working on its counts while
  // they are in its own core's cache. Either way seen is told of the steps in order, and the first step in
  // order that fails ends the read after every step before it was seen.
  bool ReadIntensities(StreamedIntensities &out, const StepSeen &seen, unsigned readers,
                       std::string &reason) {
    const std::size_t pixels = Pixels();
    out.sums = std::make_unique_for_overwrite<std::int32_t[]>(pixels);
    out.peaks = std::make_unique_for_overwrite<std::int32_t[]>(pixels);
    out.size = pixels;
    const std::size_t steps = (pixels + stepCurves_ - 1) / stepCurves_;
    Turns turns;
    const std::size_t stride = readers > 1 && steps > 1 ? 2 : 1;
    const auto run = [&](std::size_t from, std::uint32_t *buffer) {
      std::string failure;
      for (std::size_t k = from; k < steps; k += stride) {
        const std::size_t first = k * stepCurves_;
        const std::size_t n = std::min(stepCurves_, pixels - first);
        const bool read = ReadSdtCurves(*file_, block_, first, n, buffer, failure);
        if (read)
          Visit(buffer, 0, [&](const auto *counts) {
            CurveIntensities(counts, n, channels_, out.sums.get() + first, out.peaks.get() + first);
          });
        if (!turns.Await(k))
          return;
        if (!read) {
          turns.Fail(std::move(failure));
          return;
        }
        if (seen)
          Visit(buffer, 0, [&](const auto *counts) {
            seen(block_, first, n, CurveRef(counts), out.sums.get() + first, out.peaks.get() + first);
          });
        turns.Pass(k);
      }
    };
    if (stride == 2) {
      const auto other = std::make_unique_for_overwrite<std::uint32_t[]>(BufferWords());
      std::thread odd([&] { turns.Guarded([&] { run(1, other.get()); }); });
      turns.Guarded([&] { run(0, buffer_.get()); });
      odd.join();
    } else {
      turns.Guarded([&] { run(0, buffer_.get()); });
    }
    return turns.Outcome(reason);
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
      for (std::size_t q = p; q <= last; ++q) {
        bool more = true;
        if (mask[q] != 0)
          Visit(buffer_.get(), q - p, [&](const auto *curve) { more = take(q, CurveRef(curve)); });
        if (!more)
          return true;
      }
      p = last + 1;
    }
  }

private:
  // Whose turn it is to hand its step on, between the two threads of a read: steps pass in order, and a
  // failure (a read's reason or an exception) ends every turn after it.
  class Turns {
  public:
    // Waits for step k's turn; false once the read has ended before it.
    bool Await(std::size_t k) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return ended_ || next_ == k; });
      return !ended_;
    }
    void Pass(std::size_t k) {
      Set([&] { next_ = k + 1; });
    }
    void Fail(std::string reason) {
      Set([&] {
        reason_ = std::move(reason);
        ended_ = true;
      });
    }
    // f, whose exception ends the read and is thrown again by Outcome.
    template <typename F> void Guarded(F &&f) {
      try {
        f();
      } catch (...) {
        Set([&] {
          if (!thrown_)
            thrown_ = std::current_exception();
          ended_ = true;
        });
      }
    }
    // After both threads: true, or false with the failure's reason.
    bool Outcome(std::string &reason) {
      if (thrown_)
        std::rethrow_exception(thrown_);
      if (!ended_)
        return true;
      reason = std::move(reason_);
      return false;
    }

  private:
    template <typename F> void Set(F &&f) {
      {
        const std::lock_guard lock(mutex_);
        f();
      }
      changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t next_ = 0;
    bool ended_ = false;
    std::string reason_;
    std::exception_ptr thrown_;
  };

  std::size_t BufferWords() const { return (stepCurves_ * curveBytes_ + 3) / 4; }

  // f(const std::uint16_t *) or f(const std::uint32_t *) on the curve at index of a buffer of counts.
  template <typename F> void Visit(const std::uint32_t *buffer, std::size_t index, F &&f) const {
    if (block_.countBits == 32)
      f(buffer + index * channels_);
    else
      f(reinterpret_cast<const std::uint16_t *>(buffer) + index * channels_);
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
                               std::size_t stepBytes, const StepSeen &seen, unsigned readers) {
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
  if (!stepped->ReadIntensities(read.streamed, seen, readers, reason))
    return Fail(std::move(reason));
  curves = std::move(stepped);
  return read;
}

} // namespace flim
