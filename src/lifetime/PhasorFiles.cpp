/*
 * Writes the six lifetime maps and the facts about them as a CSV text or a multi-page float TIFF.
 * Both writers take the maps from Pages, which fixes one order for columns and pages, and the
 * facts from FactLines. The CSV goes row by row through a TextStream, whose Close gives the
 * result. The TIFF is written by the library through a second descriptor while the first stays
 * with the replacement, which is committed once the library has closed its own without an error,
 * and abandoned otherwise.
 */
#include "lifetime/PhasorFiles.h"

#include "export/FileReplacement.h"
#include "export/TextStream.h"
#include "lifetime/PhasorFacts.h"
#include "lifetime/PhasorMaps.h"
#include "lifetime/RealText.h"

#include <tiffio.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <unistd.h>
#include <vector>

namespace flim {
namespace {

// Borrows the vector: the PhasorMaps it came from must outlive it.
struct Page {
  const char *name;
  const std::vector<double> *values;
};

// The maps in the order of the CSV columns and the TIFF pages.
std::array<Page, 6> Pages(const PhasorMaps &maps) {
  return {{{"photons", &maps.photons},
           {"g", &maps.g},
           {"s", &maps.s},
           {"tau_phase_ns", &maps.tauPhase},
           {"tau_modulation_ns", &maps.tauModulation},
           {"mean_arrival_ns", &maps.meanArrival}}};
}

// NaN also for a map that was not computed.
double ValueAt(const std::vector<double> &map, std::size_t i) {
  return i < map.size() ? map[i] : std::numeric_limits<double>::quiet_NaN();
}

void WriteRow(TextStream &out, const std::array<Page, 6> &pages, std::size_t x, std::size_t y,
              std::size_t i) {
  out << static_cast<std::uint32_t>(x) << "," << static_cast<std::uint32_t>(y);
  for (const Page &page : pages) {
    out << ",";
    // The comma is already out, so a missing value still takes its field and the row keeps eight
    // columns.
    if (const double value = ValueAt(*page.values, i); !std::isnan(value))
      out << ShortestReal(value).text();
  }
  out.EndLine();
}

} // namespace

Status WritePhasorCsv(const std::string &path, const PhasorFacts &facts, const PhasorMaps &maps) {
  TextStream out(path, OpenMode::Replace);
  for (const auto &[key, value] : FactLines(facts)) {
    out << "# " << key << ": " << value;
    out.EndLine();
  }
  out << "x,y";
  const std::array<Page, 6> pages = Pages(maps);
  for (const Page &page : pages)
    out << "," << page.name;
  out.EndLine();
  // A failed stream ends the loop at the next row; Close below then supplies the status.
  for (std::size_t y = 0; y < maps.height && !out.failed(); ++y) {
    for (std::size_t x = 0; x < maps.width; ++x)
      WriteRow(out, pages, x, y, y * maps.width + x);
  }
  return out.Close();
}

namespace {

// The first failure the TIFF library reports, with the system's reason of that moment, instead of
// lines on the standard error stream.
struct LibraryError {
  std::string message;
  int systemError = 0;

  // The system's reason wins over the library's text: "no space left" says more than the name of
  // the call that failed. The library's message serves when errno was 0.
  std::string Reason() const {
    if (systemError != 0)
      return std::strerror(systemError);
    return message.empty() ? "the TIFF library failed" : message;
  }
};

// Later reports are mostly consequences of the first, so they are dropped. errno is read before
// any other call can change it, and the text is cut at 511 characters. Returning 1 tells the
// library that the report is handled, which keeps its global handler from printing.
int KeepFirst(TIFF *, void *data, const char *module, const char *format, va_list args) {
  auto &error = *static_cast<LibraryError *>(data);
  if (error.message.empty()) {
    error.systemError = errno;
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    error.message = module != nullptr ? std::string(module) + ": " + text : std::string(text);
  }
  return 1;
}

int Quiet(TIFF *, void *, const char *, const char *, va_list) {
  return 1;
}

struct TiffCloser {
  void operator()(TIFF *tiff) const { TIFFClose(tiff); }
};
using Tiff = std::unique_ptr<TIFF, TiffCloser>;

// The TIFF library on a descriptor of its own that it may also read through (it reads back the
// directories it links), which it closes.
Tiff OpenTiff(int fd, const std::string &path, std::uint64_t bytes, LibraryError &error) {
  // The options can go once the file is open, but error cannot: the handle keeps its address and
  // may report through it as late as TIFFClose.
  std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)> options(TIFFOpenOptionsAlloc(),
                                                                           TIFFOpenOptionsFree);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), KeepFirst, &error);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), Quiet, nullptr);
  // offsets of a classic TIFF end at 4 GiB
  const char *mode = bytes < (std::uint64_t{1} << 32) - (std::uint64_t{1} << 20) ? "w" : "w8";
  TIFF *tiff = TIFFFdOpenExt(fd, path.c_str(), mode, options.get());
  // No handle exists to own the descriptor, so it is closed here; otherwise TiffCloser does it.
  if (tiff == nullptr)
    close(fd);
  return Tiff(tiff);
}

bool SetPageTags(TIFF *tiff, const PhasorMaps &maps, int page, const char *name) {
  const std::pair<ttag_t, std::uint32_t> tags[] = {
      {TIFFTAG_SUBFILETYPE, FILETYPE_PAGE},
      {TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(maps.width)},
      {TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(maps.height)},
      {TIFFTAG_SAMPLESPERPIXEL, 1},
      {TIFFTAG_BITSPERSAMPLE, 32},
      {TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP},
      {TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK},
      {TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG},
      {TIFFTAG_COMPRESSION, COMPRESSION_NONE},
  };
  for (const auto &[tag, value] : tags) {
    if (TIFFSetField(tiff, tag, value) != 1)
      return false;
  }
  // the strip size follows from the tags above
  return TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0)) == 1 &&
         TIFFSetField(tiff, TIFFTAG_PAGENAME, name) == 1 &&
         TIFFSetField(tiff, TIFFTAG_PAGENUMBER, static_cast<std::uint16_t>(page), std::uint16_t{6}) == 1;
}

std::string Description(const PhasorFacts &facts) {
  std::string text;
  for (const auto &[key, value] : FactLines(facts))
    text += key + ": " + value + "\n";
  return text;
}

// Rows of floats, then the directory of the page.
bool WritePage(TIFF *tiff, const PhasorMaps &maps, const Page &what) {
  // One buffer serves all rows. Narrowing to float keeps NaN as NaN, so pixels without a value
  // stay marked.
  std::vector<float> row(maps.width);
  for (std::size_t y = 0; y < maps.height; ++y) {
    for (std::size_t x = 0; x < maps.width; ++x)
      row[x] = static_cast<float>(ValueAt(*what.values, y * maps.width + x));
    if (TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0) != 1)
      return false;
  }
  // Ends the page and starts an empty directory, which is why WritePages sets the tags anew for
  // each page.
  return TIFFWriteDirectory(tiff) == 1;
}

bool WritePages(TIFF *tiff, const PhasorFacts &facts, const PhasorMaps &maps) {
  const std::array<Page, 6> pages = Pages(maps);
  for (int p = 0; p < 6; ++p) {
    if (!SetPageTags(tiff, maps, p, pages[p].name))
      return false;
    // Has to precede the page's directory, which stores the tags set so far.
    if (p == 0 && TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, Description(facts).c_str()) != 1)
      return false;
    if (!WritePage(tiff, maps, pages[p]))
      return false;
  }
  return true;
}

// A second descriptor on what fd writes: the temporary file opened again for reading too, or a copy of
// fd where the path is written in place.
int TiffDescriptor(int fd, const std::string &temporary) {
  return temporary.empty() ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : open(temporary.c_str(), O_RDWR | O_CLOEXEC);
}

} // namespace

// Maps without pixels are refused before the output is opened. After a successful open, each path
// ends in either AbandonReplacement or CommitReplacement.
Status WritePhasorTiff(const std::string &path, const PhasorFacts &facts, const PhasorMaps &maps) {
  if (maps.width == 0 || maps.height == 0)
    return Fail("the maps have no image");
  const Result<OpenedOutput> output = OpenReplacing(path);
  if (!output)
    return Fail(output.error());
  LibraryError error;
  // Cleared so that a value left by an earlier call is not reported as the reason.
  errno = 0;
  const int tiffFd = TiffDescriptor(output->fd, output->temporary);
  bool written = false;
  if (tiffFd < 0) {
    error.systemError = errno;
  } else {
    // Six pages of 4-byte floats make 24 bytes a pixel: 512 x 512 gives 6291456 bytes, a classic
    // TIFF. OpenTiff leaves 1 MiB below 4 GiB for directories and text.
    const std::uint64_t bytes = std::uint64_t{24} * maps.width * maps.height;
    Tiff tiff = OpenTiff(tiffFd, path, bytes, error);
    written = tiff != nullptr && WritePages(tiff.get(), facts, maps);
    // Closing can still write and fail, so it comes before the check of error.message and before
    // the commit.
    tiff.reset();
  }
  if (!written || !error.message.empty()) {
    AbandonReplacement(output->fd, output->temporary);
    return Fail(error.Reason());
  }
  if (const int failed = CommitReplacement(output->fd, output->temporary, output->target); failed != 0)
    return Fail(std::strerror(failed));
  return {};
}

} // namespace flim
