/*
 * Writes the intensity map of a data set as an uncompressed grey TIFF of 32-bit unsigned values.
 * The map is checked first, then a replacement file is opened and the TIFF library writes to its
 * descriptor through the callbacks here, which leave their errors in one shared Output. The
 * library's handle has to be closed before the descriptor is committed or abandoned, as only those
 * two steps close it.
 */
#include "export/IntensityTiff.h"

#include "data/FlimImage.h"
#include "export/FileReplacement.h"

#include <tiffio.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace flim {

namespace {

// The TIFF library's view of the file: our descriptor, with the first failure kept rather than
// printed, the system's reason before the library's.
struct Output {
  int fd = -1;
  int systemError = 0;
  std::string libraryError;

  std::string Reason() const {
    if (systemError != 0)
      return std::strerror(systemError);
    return libraryError.empty() ? "the TIFF library failed" : libraryError;
  }
};

// The handle is the address of the Output given to OpenTiff, for the file callbacks and the error
// handler alike, so that Output has to outlive the TIFF handle.
Output &OutputOf(thandle_t handle) {
  return *static_cast<Output *>(handle);
}

// The descriptor is open for writing only: a library mode that reads back would stop here, with
// EBADF as the reason.
tmsize_t ReadProc(thandle_t handle, void *data, tmsize_t size) {
  Output &out = OutputOf(handle);
  const ssize_t n = read(out.fd, data, static_cast<std::size_t>(size));
  if (n < 0 && out.systemError == 0)
    out.systemError = errno;
  return n;
}

tmsize_t WriteProc(thandle_t handle, void *data, tmsize_t size) {
  Output &out = OutputOf(handle);
  const auto *bytes = static_cast<const char *>(data);
  tmsize_t done = 0;
  // A write may take only part of the bytes: if 4096 of 10000 go out, the next call starts at byte
  // 4096 and asks for 5904.
  while (done < size) {
    const ssize_t n = write(out.fd, bytes + done, static_cast<std::size_t>(size - done));
    if (n < 0 && errno == EINTR)
      continue;
    // Zero bytes written sets no errno, so it is kept as EIO; going on instead could loop for
    // ever.
    if (n <= 0) {
      if (out.systemError == 0)
        out.systemError = n < 0 ? errno : EIO;
      return -1;
    }
    done += n;
  }
  return done;
}

// A pipe written in place cannot seek, and its ESPIPE is kept here. The -1 becomes the largest
// unsigned offset.
toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  Output &out = OutputOf(handle);
  const off_t at = lseek(out.fd, static_cast<off_t>(offset), whence);
  if (at < 0 && out.systemError == 0)
    out.systemError = errno;
  return static_cast<toff_t>(at);
}

// The descriptor is closed by the replacement, after the sync.
int CloseProc(thandle_t) {
  return 0;
}

toff_t SizeProc(thandle_t handle) {
  struct stat st {};
  return fstat(OutputOf(handle).fd, &st) == 0 ? static_cast<toff_t>(st.st_size) : 0;
}

// Zero tells the library that the file cannot be mapped.
int NoMap(thandle_t, void **, toff_t *) {
  return 0;
}

void NoUnmap(thandle_t, void *, toff_t) {}

int KeepError(TIFF *, void *handle, const char *module, const char *format, va_list args) {
  Output &out = OutputOf(handle);
  // The first message is kept, since later ones may only follow from it; it is cut at 511
  // characters.
  if (out.libraryError.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    out.libraryError = module != nullptr ? std::string(module) + ": " + text : std::string(text);
  }
  return 1; // handled: nothing goes to the standard error stream
}

int IgnoreWarning(TIFF *, void *, const char *, const char *, va_list) {
  return 1;
}

struct TiffCloser {
  void operator()(TIFF *tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

TiffHandle OpenTiff(const std::string &path, Output &out, std::uint64_t imageBytes) {
  // The options may go once the file is open, as the library takes over the handlers; the pointer
  // to out stays in use until the close.
  std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)> options(TIFFOpenOptionsAlloc(),
                                                                           TIFFOpenOptionsFree);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), KeepError, &out);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), IgnoreWarning, nullptr);
  // Offsets of a classic TIFF end at 4 GiB; larger maps need the big form, which image tools read too.
  const char *mode = imageBytes < (std::uint64_t{1} << 32) - (std::uint64_t{1} << 20) ? "w" : "w8";
  return TiffHandle(TIFFClientOpenExt(path.c_str(), mode, &out, ReadProc, WriteProc, SeekProc, CloseProc,
                                      SizeProc, NoMap, NoUnmap, options.get()));
}

// The strip size comes last: its default is worked out from the width and sample tags set before
// it. The chain ends at the first tag refused.
bool SetTags(TIFF *tiff, std::uint32_t width, std::uint32_t height) {
  return TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width) == 1 &&
         TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height) == 1 &&
         TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1) == 1 &&
         TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 32) == 1 &&
         TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT) == 1 &&
         TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK) == 1 &&
         TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1 &&
         TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE) == 1 &&
         TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0)) == 1;
}

// Row after row, then the directory: a file that flushed is complete.
bool WriteImage(TIFF *tiff, const CFlimImage &set) {
  const auto width = static_cast<std::size_t>(set.width());
  if (!SetTags(tiff, static_cast<std::uint32_t>(set.width()), static_cast<std::uint32_t>(set.height())))
    return false;
  std::vector<std::uint32_t> row(width);
  for (std::int32_t r = 0; r < set.height(); ++r) {
    // Row 2 of a map 512 wide starts at value 1024. MissingMap has already made sure that the
    // whole map is there.
    const std::int32_t *values = set.intensity() + static_cast<std::size_t>(r) * width;
    // a load keeps every sum below 2^31, so the signed map holds no negative value
    for (std::size_t c = 0; c < width; ++c)
      row[c] = static_cast<std::uint32_t>(values[c]);
    if (TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(r), 0) != 1)
      return false;
  }
  // TIFFClose returns nothing, so the flush is the last point where a failed write of the
  // directory can be seen.
  return TIFFFlush(tiff) == 1;
}

// Why set has no map to write, or empty.
std::string MissingMap(const CFlimImage &set) {
  if (set.width() <= 0 || set.height() <= 0)
    return "the data set has no image";
  // Multiplied in the wide type, as 50000 x 50000 pixels would overflow 32 bits; the test above
  // keeps negative sizes out of the casts.
  const auto pixels = static_cast<std::size_t>(set.width()) * static_cast<std::size_t>(set.height());
  if (set.intensity() == nullptr || set.intensitySize() < pixels)
    return "the data set has no intensity map";
  return {};
}

} // namespace

Status WriteIntensityTiff(const std::string &path, const CFlimImage &set) {
  if (std::string missing = MissingMap(set); !missing.empty())
    return Fail(std::move(missing));
  std::string target;
  std::string temporary;
  Output out;
  out.fd = OpenReplacement(path, target, temporary);
  // errno is read before any other call can change it.
  if (out.fd < 0)
    return Fail(std::strerror(errno));
  const std::uint64_t imageBytes =
      std::uint64_t{4} * static_cast<std::uint64_t>(set.width()) * static_cast<std::uint64_t>(set.height());
  TiffHandle tiff = OpenTiff(path, out, imageBytes);
  const bool written = tiff != nullptr && WriteImage(tiff.get(), set);
  // Closing may still write through out.fd, so it comes before the descriptor is closed. A handle
  // that never opened is null, and the reset does nothing.
  tiff.reset();
  if (!written) {
    AbandonReplacement(out.fd, temporary);
    return Fail(out.Reason());
  }
  // The commit closes the descriptor and removes the temporary file on failure too, so no abandon
  // follows.
  if (const int error = CommitReplacement(out.fd, temporary, target); error != 0)
    return Fail(std::strerror(error));
  return {};
}

} // namespace flim
