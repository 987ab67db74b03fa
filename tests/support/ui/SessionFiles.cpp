/*
 * Builds the files and paths that a random session feeds to the load and save dialogs. The
 * constructor runs one builder per list, and each builder writes into the running test's folder
 * and pairs a path with a text for the log. Good sets are made from computed counts, while several
 * of the refused ones are a valid file's bytes cut short or patched at known offsets. Nothing here
 * is random, so a session that replays its choices meets the same data.
 */
#include "support/ui/SessionFiles.h"

#include "support/SdtBuilder.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace flim::test {
namespace {

// Counts that look like decays of differing brightness, the same on every run.
SdtFixture Decays(int width, int height, int channels, std::uint32_t brightest) {
  // The multiplication wraps modulo 2^32 and scatters neighbouring pixels over 0 ... brightest;
  // pixel 0 stays at 0. The shift grows from 0 to 3 along the curve, so with 8 channels a peak of
  // 100 gives 100, 100, 50, 50, 25, 25, 12, 12. brightest may be at most 65535, or the cast would
  // cut the peak.
  return ImageFixture(width, height, channels, [=](int pixel, int channel) {
    const std::uint32_t peak = (static_cast<std::uint32_t>(pixel) * 2654435761u) % (brightest + 1);
    return static_cast<std::uint16_t>(peak >> (channel * 4 / channels));
  });
}

std::string Pipe(const std::string &name) {
  const std::string path = TestDir() + "/" + name;
  // mkfifo fails when the path already exists, so a name can be used once per folder and a second
  // call with it throws.
  if (mkfifo(path.c_str(), 0666) != 0)
    throw std::runtime_error("cannot make the pipe " + path);
  return path;
}

// Not through WriteFile, which hands fwrite the null data of an empty vector.
std::string EmptyFile(const std::string &name) {
  const std::string path = TestDir() + "/" + name;
  // The temporary creates the file and closes it at the end of the statement. The braces matter:
  // with parentheses this would declare a variable called path.
  std::ofstream{path};
  return path;
}

std::vector<SessionFile> Sets() {
  // A brightness of 0 makes all the 16-bit counts zero; the call serves for the dimensions. The
  // counts that matter are the 32-bit ones pushed below, which run up to 299999 and so do not fit
  // 16 bits.
  SdtFixture wide = Decays(32, 32, 64, 0);
  for (int i = 0; i < 32 * 32 * 64; ++i)
    wide.counts32.push_back(static_cast<std::uint32_t>(i) * 7919u % 300000u);
  SdtFixture zip = Decays(16, 16, 32, 60000);
  zip.zip = true;
  SdtFixture twoBlocks = Decays(4, 4, 8, 500);
  twoBlocks.blocks = 2;
  SdtFixture fine = Decays(8, 8, 16, 65535);
  fine.rangeDivisor = 7;
  std::vector<std::uint16_t> curve;
  // The curve halves every 8 channels, from 4000 down to 31 in the last eight.
  for (int c = 0; c < 64; ++c)
    curve.push_back(static_cast<std::uint16_t>(4000 >> (c / 8)));
  return {
      {WriteSdt(CurveFixture(curve), "one-curve.sdt"), "one curve of 64 channels"},
      {WriteSdt(Decays(2, 2, 4, 9), "two.sdt"), "2 x 2 pixels of 4 channels"},
      {WriteSdt(fine, "eight.sdt"), "8 x 8 pixels of 16 channels, counts to 65535"},
      {WriteSdt(Decays(3, 3, 5, 3000), "three.sdt"), "3 x 3 pixels of 5 channels"},
      {WriteSdt(Decays(5000, 1, 8, 1000), "curves.sdt"), "5000 curves of 8 channels (a grid of 70 x 70)"},
      {WriteSdt(wide, "wide.sdt"), "32 x 32 pixels of 64 channels, 32-bit counts"},
      {WriteSdt(zip, "zip.sdt"), "16 x 16 pixels of 32 channels in a ZIP block"},
      {WriteSdt(twoBlocks, "blocks.sdt"), "4 x 4 pixels of 8 channels, two blocks"},
      {WriteSdt(Decays(64, 64, 16, 20000), "large.sdt"), "64 x 64 pixels of 16 channels"},
  };
}

std::vector<SessionFile> Refused() {
  const std::vector<std::uint8_t> whole = SdtBytes(Decays(4, 4, 8, 100));
  SdtPlacement placement;
  // The call fills placement with the offsets of the description and the block header. They hold
  // for the copy of whole patched below too, since both byte vectors come from the same fixture.
  std::vector<std::uint8_t> noChannels = SdtBytes(Decays(4, 4, 8, 100), &placement);
  Put16(noChannels, static_cast<std::size_t>(placement.descriptionOffset) + sdt::kChannels, 0);
  std::vector<std::uint8_t> beyond = whole;
  // Just under 2^31, so the length stays positive even when read as a signed number.
  Put32(beyond, static_cast<std::size_t>(placement.blockHeaderOffset) + sdt::kBlockLength, 0x7FFFFFF0u);
  const std::string folder = TestDir() + "/a-folder.sdt";
  std::filesystem::create_directory(folder);
  return {
      {EmptyFile("empty.sdt"), "an empty file"},
      {WriteFile({0x13, 0x37, 0xFF, 0x00, 0x42, 0x42, 0x01, 0x02, 0x03, 0x04}, "noise.sdt"),
       "ten bytes of noise"},
      {WriteFile(std::vector<std::uint8_t>(whole.begin(), whole.begin() + whole.size() / 2), "half.sdt"),
       "the first half of a file"},
      {WriteFile(noChannels, "no-channels.sdt"), "a description of 0 channels"},
      {WriteFile(beyond, "beyond.sdt"), "a block longer than the file"},
      {folder, "a folder"},
      {Pipe("pipe.sdt"), "a pipe"},
      {"/dev/zero", "a device"},
      {TestDir() + "/missing.sdt", "a missing file"},
  };
}

std::vector<SessionFile> Targets() {
  const std::string readOnly = WriteFile({'o', 'l', 'd'}, "read-only.txt");
  // The mode is changed only after the content is written. It does not stop a process running as
  // root, which can still write the file.
  chmod(readOnly.c_str(), 0444);
  return {
      {TestDir() + "/out.txt", "out.txt"},
      {TestDir() + "/out.m", "out.m"},
      {TestDir() + "/set.qor", "set.qor"},
      {readOnly, "a file of mode 0444"},
  };
}

std::vector<SessionFile> Unwritable() {
  // The full disk through a link of the test's own: with the "M file" type the name gains ".m", and that
  // file must land in the test's folder, never beside the device in /dev.
  const std::string full = TestDir() + "/full-disk";
  // Opening /dev/full for writing succeeds and the writes fail with "no space left", so a save
  // meets the error only when data is flushed.
  symlink("/dev/full", full.c_str());
  return {
      {TestDir() + "/missing/out.txt", "a file in a missing folder"},
      {TestDir(), "the test's folder"},
      {full, "a full disk"},
      {Pipe("target-pipe"), "a pipe that nobody reads"},
  };
}

} // namespace

SessionFiles::SessionFiles()
    : sets(Sets()), refused(Refused()), targets(Targets()), unwritable(Unwritable()) {}

} // namespace flim::test
