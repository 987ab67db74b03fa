// Writes SDT fixture files in the layout acquisition software writes.
//
//   make-sdt OUT.sdt [--content sample|reference|background] [--image WxH | --curve] [--channels N]
//            [--time-range SECONDS] [--divisor N] [--increment N] [--description-length N] [--odd-length]
//            [--zip] [--count-bits 16|32] [--blocks N] [--peak PHOTONS] [--seed N]
//
// A reference is a single curve (the instrument response) unless --image is given; a background is a
// dim, flat image.
#include "fixtures/SdtWriter.h"
#include "fixtures/SyntheticSample.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>

namespace {

// What the command line asks for: synth shapes the photon counts, file the layout they are written
// in. The two Given flags remember what the user set, so that main can pick defaults by content
// once all arguments are read, whatever their order.
struct Options {
  std::string out;
  flim::SyntheticOptions synth;
  flim::SdtContent file;
  bool curve = false;
  bool imageGiven = false;
  bool peakGiven = false;
  int countBits = 16;
};

// Answers the exit code for wrong arguments, 2, so that main can return it directly; a file that
// cannot be written gives 1.
int Usage(const std::string &why) {
  std::cerr << "make-sdt: " << why << "\n"
            << "usage: make-sdt OUT.sdt [--content sample|reference|background] [--image WxH | --curve]\n"
            << "       [--channels N] [--time-range SECONDS] [--divisor N] [--increment N]\n"
            << "       [--description-length N] [--odd-length] [--zip] [--count-bits 16|32] [--blocks N]\n"
            << "       [--peak PHOTONS] [--seed N]\n";
  return 2;
}

// Leaves kind untouched when the name is unknown; the caller turns false into the error text.
bool ParseKind(const std::string &v, flim::SyntheticKind &kind) {
  if (v == "sample")
    kind = flim::SyntheticKind::Sample;
  else if (v == "reference")
    kind = flim::SyntheticKind::Reference;
  else if (v == "background")
    kind = flim::SyntheticKind::Background;
  else
    return false;
  return true;
}

// Takes one option with its value (next() hands out the following argument); false for an unknown one.
bool TakeOption(const std::string &a, const std::function<std::string()> &next, Options &o,
                std::string &error) {
  // The options without a value must not call next(), which would swallow the argument after them.
  if (a == "--curve") {
    o.curve = true;
  } else if (a == "--odd-length") {
    o.file.oddLength = true;
  } else if (a == "--zip") {
    o.file.zip = true;
  } else if (a == "--content") {
    // A bad value still counts as a known option: the function returns true and the complaint
    // travels in error.
    if (!ParseKind(next(), o.synth.kind))
      error = "unknown content";
  } else if (a == "--image") {
    const std::string v = next();
    o.imageGiven = true;
    // Both numbers and the x between them are needed: "64x32" gives 2 conversions, "64" only 1.
    // "0x8" converts, but is refused for its width of 0.
    if (std::sscanf(v.c_str(), "%dx%d", &o.synth.width, &o.synth.height) != 2 || o.synth.width <= 0 ||
        o.synth.height <= 0)
      error = "image size must be WxH";
  } else if (a == "--channels") {
    // atoi answers 0 for a missing value or one that is no number, and the range check in Parse
    // then refuses it.
    o.synth.channels = std::atoi(next().c_str());
  } else if (a == "--time-range") {
    o.file.timeRange = std::strtof(next().c_str(), nullptr);
  } else if (a == "--divisor") {
    o.file.rangeDivisor = static_cast<std::int16_t>(std::atoi(next().c_str()));
  } else if (a == "--increment") {
    o.file.countIncrement = static_cast<std::uint16_t>(std::atoi(next().c_str()));
  } else if (a == "--description-length") {
    o.file.descriptionLength = std::atoi(next().c_str());
  } else if (a == "--count-bits") {
    o.countBits = std::atoi(next().c_str());
  } else if (a == "--blocks") {
    o.file.blocks = std::atoi(next().c_str());
  } else if (a == "--peak") {
    o.synth.peakPhotons = std::strtod(next().c_str(), nullptr);
    o.peakGiven = true;
  } else if (a == "--seed") {
    o.synth.seed = static_cast<std::uint32_t>(std::strtoul(next().c_str(), nullptr, 10));
  } else {
    return false;
  }
  return true;
}

// Answers an empty text on success, else what was wrong.
std::string Parse(int argc, char **argv, Options &o) {
  std::string error;
  for (int i = 1; i < argc && error.empty(); ++i) {
    const std::string a = argv[i];
    // Advances the loop's own i, so the value is not read again as an argument. At the end of the
    // line it answers an empty text instead of reading past argv.
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (TakeOption(a, next, o, error))
      continue;
    // The first argument without a leading dash is the output file; a second one ends up as
    // unknown.
    if (!a.empty() && a[0] != '-' && o.out.empty())
      o.out = a;
    else
      error = "unknown argument " + a;
  }
  if (!error.empty())
    return error;
  if (o.out.empty())
    return "no output file";
  // The ranges are checked after the loop, on the final values, so defaults and given values pass
  // the same tests.
  if (o.synth.channels <= 0 || o.synth.channels > 32767)
    return "channels must be 1 to 32767";
  if (o.countBits != 16 && o.countBits != 32)
    return "count bits must be 16 or 32";
  // main divides the time range by the divisor, so a divisor of 0 must not get through.
  if (o.file.rangeDivisor <= 0 || o.file.timeRange <= 0)
    return "time range and divisor must be positive";
  if (o.file.descriptionLength < 115 || o.file.descriptionLength > 32767 || o.file.blocks < 1)
    return "description length must be 115 to 32767 and blocks at least 1";
  return "";
}

} // namespace

int main(int argc, char **argv) {
  Options o;
  // Set before parsing, so that --time-range can replace it and the check for a positive range
  // passes without that option.
  o.file.timeRange = 1.25e-8f;
  if (const std::string why = Parse(argc, argv, o); !why.empty())
    return Usage(why);
  flim::SyntheticOptions &s = o.synth;
  // --curve wins over --image, in whichever order they were given.
  if (o.curve || (s.kind == flim::SyntheticKind::Reference && !o.imageGiven))
    s.width = s.height = 1;
  // Tests the flag and not the value, so that an explicit --peak 0 is kept.
  if (!o.peakGiven)
    s.peakPhotons = s.kind == flim::SyntheticKind::Reference    ? 5000
                    : s.kind == flim::SyntheticKind::Background ? 0.6
                                                                : 60;
  // From seconds to nanoseconds, for one channel range after division: 5e-8 s with a divisor of 4
  // gives 12.5 ns.
  s.timeWindowNs = o.file.timeRange / o.file.rangeDivisor * 1e9;
  // The writer gets the same channel number that the counts are generated with in the next step.
  o.file.channels = s.channels;
  o.file.counts = flim::SyntheticCounts(s);
  // The counts are handed over in one of the two vectors only: they are copied to counts32 first,
  // then counts is emptied.
  if (o.countBits == 32) {
    o.file.counts32.assign(o.file.counts.begin(), o.file.counts.end());
    o.file.counts.clear();
  }
  if (!flim::WriteSdtFile(o.file, o.out)) {
    std::cerr << "make-sdt: cannot write " << o.out << "\n";
    return 1;
  }
  return 0;
}
