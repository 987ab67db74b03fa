#pragma once

#include "data/FlimImage.h"
#include "lifetime/Phasor.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What one call of flim-batch asks for, read from its arguments; nothing is opened here.
namespace flim::batch {

enum class Command { Info, Pixels, Ref, Bg, Save, Sum, Intensity, Phasor };

// One --select or --within option. The --select kinds add to the selection in the order given; each
// --within then keeps only the selected pixels that its kind would select.
struct SelectStep {
  enum class Kind { Portion, Pixels, All, Region, Phasor };
  Kind kind = Kind::All;
  double portion = 0;              // Portion: of the brightest pixel's intensity
  std::vector<std::size_t> pixels; // Pixels: pixel indexes
  std::string file;                // Region: a GeoJSON file of polygons in pixel coordinates
  double g = 0, s = 0, radius = 0; // Phasor: the circle on the phasor plot
};

// The sets "Save" compares with the sample, as the window's options bring them in.
enum class Convolution { None, Scatter, Reference };

struct Job {
  Command command = Command::Info;
  std::vector<std::string> samples; // or the files of info
  std::string set;                  // the REF of ref, the BG of bg
  std::string background;           // save --background
  Convolution convolution = Convolution::None;
  std::string reference;               // save --scatter / --reference
  std::optional<std::string> lifetime; // save --lifetime, as typed
  std::vector<double> levels;          // sum --bg, subtracted in order
  std::vector<SelectStep> selection;
  std::vector<SelectStep> within;
  IntensityMode mode = IntensityMode::Sum;
  bool matlab = false;
  bool csv = false;
  bool tiff = false;     // phasor --format tiff
  PhasorOptions phasor;  // --harmonic, --frequency, --bin, --min-photons
  int block = 1;         // data block of every input, counted from 1
  std::string output;    // may hold {name}
  int jobs = 0;          // files at once; 0: one per core
  std::string filesFrom; // --files-from: a list of SAMPLE files, one a line ("-": standard input)
  int shard = 0;         // --shard I/N: only the files of shard I of N (0: all)
  int shards = 0;
  bool skipExisting = false; // --skip-existing: outputs already there are left as they are
};

struct Parsed {
  enum class Outcome { Run, Help, UsageError };
  Outcome outcome = Outcome::UsageError;
  Job job;
  // Help: the text to print; UsageError: the message and a hint at --help, without the program name.
  std::string text;
};

Parsed ParseArguments(const std::vector<std::string> &arguments);

// The whole text as a finite real in the C locale; false, value undefined, on anything else.
bool ParseReal(std::string_view text, double &value);

// The name of a command as typed, and the help text of a command or of the program.
const char *CommandName(Command command);
std::string HelpText(std::optional<Command> command);

} // namespace flim::batch
