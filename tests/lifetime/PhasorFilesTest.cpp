// The lifetime maps as CSV and as a multi-page TIFF, read back byte by byte and through libtiff.
#include "lifetime/PhasorFiles.h"

#include "lifetime/Calibration.h"
#include "lifetime/Phasor.h"
#include "lifetime/PhasorFacts.h"
#include "lifetime/PhasorMaps.h"

#include "LifetimeSets.h"
#include "support/FileSizeLimit.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace {

using flim::test::ReadBytes;
using flim::test::TempFolder;

// A 3 x 3 sample whose corner pixel has no photons, calibrated by a scatter set, with the laser rate
// of a window of 10 ns against a period of 12.5 ns: every kind of value, an empty field and a warning.
struct Outputs {
  std::unique_ptr<CFlimImage> sample, scatter;
  flim::PhasorFacts facts;
  flim::PhasorMaps maps;
};

// Pixel 0 is dark. Every other pixel p has 500 counts in channel p and a small pattern elsewhere,
// so that the pixels differ and a swapped row or column shows: pixel 1 holds 500 in channel 1 and
// (7 + 6) % 11 = 2 in channel 2.
Outputs MakeOutputs() {
  Outputs o;
  flim::test::SdtFixture f = flim::test::ImageFixture(3, 3, 16, [](int p, int k) {
    return static_cast<std::uint16_t>(p == 0 ? 0 : (k == p ? 500 : (p * 7 + k * 3) % 11));
  });
  f.timeRange = 10e-9f;
  f.minSyncRate = f.maxSyncRate = 80e6f;
  o.sample = flim::test::Loaded(f);
  // The scatter curve has the 16 channels and the 10 ns window of the sample, with 1300 photons in
  // channels 1 and 2.
  std::vector<std::uint16_t> response(16, 0);
  response[1] = 1000;
  response[2] = 300;
  o.scatter = flim::test::Loaded(flim::test::DecayFixture(16, 10, response));
  const flim::PhasorSetup setup = *flim::ResolvePhasor(*o.sample, {});
  const flim::Calibration calibration =
      *flim::Calibrate(setup, {flim::CalibrationKind::Scatter, o.scatter.get(), "scatter.sdt", 0});
  o.facts = flim::FactsOf("sample.sdt", *o.sample, setup, calibration);
  o.maps = flim::ComputePhasorMaps(*o.sample, setup, calibration);
  // The tests below rely on this warning: one looks for it in the last fact line, another in the
  // TIFF description.
  EXPECT_EQ(o.facts.warnings.size(), 1u);
  return o;
}

// The order is that of the CSV columns after x and y, and of the TIFF pages. The pointers lead
// into maps, which has to outlive the result.
std::vector<const std::vector<double> *> Columns(const flim::PhasorMaps &maps) {
  return {&maps.photons, &maps.g, &maps.s, &maps.tauPhase, &maps.tauModulation, &maps.meanArrival};
}

// getline gives no field after a final comma, so that one is added by hand: "2,0," yields "2", "0"
// and "". Without it a row whose last value is empty would come out one field short.
std::vector<std::string> Fields(const std::string &line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, ',');)
    fields.push_back(field);
  if (!line.empty() && line.back() == ',')
    fields.emplace_back();
  return fields;
}

// The file's lines without their CR LF; a line end of any other form fails.
std::vector<std::string> Lines(const std::string &bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // start is where the current line begins. Requiring end > start keeps the look at the byte
  // before the LF inside this line.
  for (std::size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_TRUE(end > start && bytes[end - 1] == '\r') << "line " << lines.size() << " ends without CR LF";
    lines.push_back(bytes.substr(start, end - start - 1));
  }
  // Bytes left after the last LF would be a line without its end.
  EXPECT_EQ(start, bytes.size()) << "the last line has its line end";
  return lines;
}

// The file is the fact lines, one line of column names and nine pixel rows. The facts are compared
// with FactLines, so this test covers how they are written, not what they say.
TEST(PhasorCsv, HoldsTheFactsThenEveryPixelsValuesExactly) {
  const Outputs o = MakeOutputs();
  TempFolder folder;
  const std::string path = folder.File("maps.csv");
  ASSERT_TRUE(flim::WritePhasorCsv(path, o.facts, o.maps).ok());
  const std::vector<std::string> lines = Lines(ReadBytes(path));
  const auto facts = flim::FactLines(o.facts);
  ASSERT_EQ(lines.size(), facts.size() + 1 + 9);
  for (std::size_t i = 0; i < facts.size(); ++i)
    EXPECT_EQ(lines[i], "# " + facts[i].first + ": " + facts[i].second);
  // rfind from position 0 can match only at the start, so this asks for a prefix.
  EXPECT_EQ(lines[facts.size() - 1].rfind("# warning: ", 0), 0u);
  EXPECT_EQ(lines[facts.size()], "x,y,photons,g,s,tau_phase_ns,tau_modulation_ns,mean_arrival_ns");
  const auto columns = Columns(o.maps);
  for (std::size_t p = 0; p < 9; ++p) {
    const std::vector<std::string> fields = Fields(lines[facts.size() + 1 + p]);
    ASSERT_EQ(fields.size(), 8u) << lines[facts.size() + 1 + p];
    // Rows run along x first: pixel 5 is x = 2, y = 1.
    EXPECT_EQ(fields[0], std::to_string(p % 3));
    EXPECT_EQ(fields[1], std::to_string(p / 3));
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const double want = (*columns[c])[p];
      // A NaN is written as an empty field, not as the text "nan".
      if (std::isnan(want)) {
        EXPECT_EQ(fields[2 + c], "") << "pixel " << p << " column " << c;
        continue;
      }
      double got = 0;
      const std::string &text = fields[2 + c];
      const auto read = std::from_chars(text.data(), text.data() + text.size(), got);
      EXPECT_TRUE(read.ec == std::errc() && read.ptr == text.data() + text.size()) << text;
      // Exact equality: the digits written have to restore the same double.
      EXPECT_EQ(got, want) << "pixel " << p << " column " << c << ": " << text;
    }
  }
  // Field 3 is g, after x, y and photons.
  EXPECT_EQ(Fields(lines[facts.size() + 1])[3], "") << "the corner pixel has no phasor";
}

TEST(PhasorCsv, ReplacesAnOlderFileAndFailsWithTheReason) {
  const Outputs o = MakeOutputs();
  TempFolder folder;
  const std::string path = folder.File("maps.csv");
  flim::test::WriteBytes(path, "old");
  ASSERT_TRUE(flim::WritePhasorCsv(path, o.facts, o.maps).ok());
  EXPECT_EQ(ReadBytes(path).rfind("# file: sample.sdt\r\n", 0), 0u);
  EXPECT_EQ(folder.EntryCount(), 1) << "no temporary file left";
  // The folder "missing" does not exist, so the message has to carry the system's text for ENOENT.
  const flim::Status failed = flim::WritePhasorCsv(folder.File("missing/maps.csv"), o.facts, o.maps);
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.error().find(std::strerror(ENOENT)), std::string::npos) << failed.error();
}

// ---- TIFF -------------------------------------------------------------------------------------------

struct Page {
  // Tags and pixels of one TIFF directory. A field whose tag cannot be read keeps its zero or
  // empty text.
  std::uint32_t width = 0, height = 0;
  std::uint16_t bits = 0, format = 0, samples = 0;
  std::string name, description;
  std::vector<float> values;
};

std::vector<Page> ReadPages(const std::string &path) {
  std::vector<Page> pages;
  // The deleter closes the file on each way out and is not run for a null handle.
  std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(TIFFOpen(path.c_str(), "r"), TIFFClose);
  if (!tiff) {
    ADD_FAILURE() << "libtiff cannot open " << path;
    return pages;
  }
  TIFF *t = tiff.get();
  // TIFFOpen has already read the first directory, so the loop handles a page before it moves on.
  // TIFFReadDirectory returns 0 once no page is left.
  do {
    Page page;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &page.width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &page.height);
    // The Defaulted form supplies the TIFF default where a writer left the tag out.
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &page.bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &page.format);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &page.samples);
    char *text = nullptr;
    // libtiff keeps the text in its handle, so it is copied before the next directory is read.
    if (TIFFGetField(t, TIFFTAG_PAGENAME, &text) == 1)
      page.name = text;
    if (TIFFGetField(t, TIFFTAG_IMAGEDESCRIPTION, &text) == 1)
      page.description = text;
    // One scanline fits this row when a pixel is one 32-bit sample, the layout the test below asks
    // of each page.
    std::vector<float> row(page.width);
    for (std::uint32_t r = 0; r < page.height; ++r) {
      EXPECT_EQ(TIFFReadScanline(t, row.data(), r, 0), 1);
      page.values.insert(page.values.end(), row.begin(), row.end());
    }
    pages.push_back(std::move(page));
  } while (TIFFReadDirectory(t) == 1);
  return pages;
}

// Writes over an older file, then compares each page with the map of the same place in Columns.
TEST(PhasorTiff, HoldsSixNamedPagesOfFloatsAndTheFacts) {
  const Outputs o = MakeOutputs();
  TempFolder folder;
  const std::string path = folder.File("maps.tif");
  flim::test::WriteBytes(path, "old");
  const flim::Status written = flim::WritePhasorTiff(path, o.facts, o.maps);
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(folder.EntryCount(), 1) << "no temporary file left";
  const std::vector<Page> pages = ReadPages(path);
  ASSERT_EQ(pages.size(), 6u);
  const char *names[] = {"photons", "g", "s", "tau_phase_ns", "tau_modulation_ns", "mean_arrival_ns"};
  const auto columns = Columns(o.maps);
  for (std::size_t i = 0; i < 6; ++i) {
    const Page &page = pages[i];
    EXPECT_EQ(page.name, names[i]);
    EXPECT_EQ(page.width, 3u);
    EXPECT_EQ(page.height, 3u);
    EXPECT_EQ(page.bits, 32);
    EXPECT_EQ(page.format, SAMPLEFORMAT_IEEEFP);
    EXPECT_EQ(page.samples, 1);
    ASSERT_EQ(page.values.size(), 9u);
    for (std::size_t p = 0; p < 9; ++p) {
      const double want = (*columns[i])[p];
      // NaN equals nothing, itself included, so it needs its own check. Unlike the CSV, the TIFF
      // stores it as a value.
      if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(page.values[p])) << names[i] << " pixel " << p;
      } else {
        // The maps are doubles and the pages floats; the same narrowing on both sides allows an
        // exact comparison.
        EXPECT_EQ(page.values[p], static_cast<float>(want)) << names[i] << " pixel " << p;
      }
    }
  }
  // The first page's description holds every fact as "key: value" with a plain LF, where the CSV
  // adds "# " and ends lines with CR LF.
  std::string description;
  for (const auto &[key, value] : flim::FactLines(o.facts))
    description += key + ": " + value + "\n";
  EXPECT_EQ(pages[0].description, description);
  EXPECT_NE(description.find("warning: "), std::string::npos);
}

// Three failures in turn: a folder that does not exist, maps without pixels, and a write that
// breaks off. None may leave a partial file behind, and the last may not touch the file already
// there.
TEST(PhasorTiff, KeepsTheOldFileWhenItCannotBeWritten) {
  const Outputs o = MakeOutputs();
  TempFolder folder;
  const flim::Status missing = flim::WritePhasorTiff(folder.File("missing/maps.tif"), o.facts, o.maps);
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find(std::strerror(ENOENT)), std::string::npos) << missing.error();
  const flim::Status empty = flim::WritePhasorTiff(folder.File("maps.tif"), o.facts, flim::PhasorMaps{});
  EXPECT_FALSE(empty.ok());
  EXPECT_EQ(folder.EntryCount(), 0);
  // a disk that fills up part-way
  const std::string path = folder.File("maps.tif");
  flim::test::WriteBytes(path, "old");
  flim::Status full;
  {
    // The pixels alone take 6 x 9 x 4 = 216 bytes, and the tags and facts push the file past 300.
    // The inner scope lifts the limit before the folder is checked.
    const flim::test::FileSizeLimit limit(300);
    full = flim::WritePhasorTiff(path, o.facts, o.maps);
  }
  ASSERT_FALSE(full.ok());
  EXPECT_NE(full.error().find(std::strerror(EFBIG)), std::string::npos) << full.error();
  EXPECT_EQ(ReadBytes(path), "old");
  EXPECT_EQ(folder.EntryCount(), 1) << "no temporary file left";
}

} // namespace
