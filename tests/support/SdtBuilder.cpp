/*
 * Builds SDT fixtures in memory, loads them into an image, and writes them to disk for tests that
 * need a path. The byte layout comes from the fixture writer; the helpers here fill its counts and
 * pass its bytes on. Files go to a folder named after the running test under one root per process,
 * and a static object deletes that root at the end of the program.
 */
#include "support/SdtBuilder.h"

#include "data/ByteSource.h"
#include "data/FlimImage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace flim::test {
namespace {

namespace fs = std::filesystem;

// Removes this program's folder of test files when it ends.
struct Scratch {
  fs::path root = fs::temp_directory_path() / ("flim-tests-" + std::to_string(::getpid()));
  std::string current;
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

Scratch &TheScratch() {
  static Scratch scratch;
  return scratch;
}

} // namespace

// The channel runs fastest: with 4 channels, the count of pixel 1, channel 2 lands at index 1 * 4
// + 2 = 6.
SdtFixture ImageFixture(int width, int height, int channels,
                        const std::function<std::uint16_t(int pixel, int channel)> &count) {
  SdtFixture f;
  f.channels = channels;
  f.counts.reserve(static_cast<std::size_t>(width) * height * channels);
  for (int p = 0; p < width * height; ++p)
    for (int c = 0; c < channels; ++c)
      f.counts.push_back(count(p, c));
  return f;
}

SdtFixture CurveFixture(const std::vector<std::uint16_t> &curve) {
  SdtFixture f;
  f.channels = static_cast<int>(curve.size());
  f.counts = curve;
  return f;
}

std::vector<std::uint8_t> SdtBytes(const SdtFixture &fixture, SdtPlacement *placement) {
  return flim::SdtFileBytes(fixture, placement);
}

std::vector<std::uint8_t> SdtBytes(const SdtFixture &fixture, std::vector<SdtPlacement> &placements) {
  return flim::SdtFileBytes(fixture, placements);
}

bool LoadBytes(CFlimImage &set, const std::vector<std::uint8_t> &bytes) {
  flim::MemorySource source(bytes.data(), bytes.size());
  return set.LoadSdt(source);
}

bool LoadFixture(CFlimImage &set, const SdtFixture &fixture) {
  return LoadBytes(set, SdtBytes(fixture));
}

std::string TestDir() {
  Scratch &s = TheScratch();
  const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "outside-tests";
  // Names of parameterised tests contain slashes, which would otherwise make nested folders.
  for (char &ch : name)
    if (ch == '/')
      ch = '_';
  const fs::path dir = s.root / name;
  // Only the first call in a test empties the folder; WriteFile calls this each time, and a second
  // file must not delete the first.
  if (s.current != name) {
    fs::remove_all(dir);
    s.current = name;
  }
  fs::create_directories(dir);
  return dir.string();
}

std::string WriteFile(const std::vector<std::uint8_t> &bytes, const std::string &name) {
  const std::string path = (fs::path(TestDir()) / name).string();
  if (!flim::WriteBytes(bytes, path))
    throw std::runtime_error("cannot write fixture " + path);
  return path;
}

std::string WriteSdt(const SdtFixture &fixture, const std::string &name) {
  return WriteFile(SdtBytes(fixture), name);
}

// Low byte first: 0x1234 at offset 10 puts 0x34 at 10 and 0x12 at 11; at() throws when an offset
// is past the end.
void Put16(std::vector<std::uint8_t> &bytes, std::size_t at, std::uint16_t value) {
  bytes.at(at) = static_cast<std::uint8_t>(value);
  bytes.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::vector<std::uint8_t> &bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i)
    bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace flim::test
