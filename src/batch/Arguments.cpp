/*
 * Turns the command line of flim-batch into a Parsed: a job to run, a help text or a usage error.
 * ParseArguments settles the command first, because it decides which options apply, and a Parser
 * then walks the remaining arguments and writes each option straight into the job. Files are
 * sorted out after the walk, followed by the rules that need the whole line. The first problem
 * ends the parsing: Fail records it and its false is handed up to ParseArguments. The job may then
 * be half filled, so use it only when the outcome is Run.
 */
#include "batch/Arguments.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <string_view>
#include <system_error>

namespace flim::batch {
namespace {

struct CommandEntry {
  Command command;
  const char *name;
};

// Read in both directions, by CommandOf and CommandName, so a new command needs its row here. The
// size must match the rows: a spare entry would hold a null name, which CommandOf would then
// compare with.
constexpr std::array<CommandEntry, 8> Commands{{{Command::Info, "info"},
                                                {Command::Pixels, "pixels"},
                                                {Command::Ref, "ref"},
                                                {Command::Bg, "bg"},
                                                {Command::Save, "save"},
                                                {Command::Sum, "sum"},
                                                {Command::Intensity, "intensity"},
                                                {Command::Phasor, "phasor"}}};

std::optional<Command> CommandOf(std::string_view name) {
  for (const CommandEntry &entry : Commands) {
    if (name == entry.name)
      return entry.command;
  }
  return std::nullopt;
}

// The whole text must be the number: "12x" stops at the x and is refused, as are a leading space,
// a plus sign and a number too large for Integer. On false, value may already have been
// overwritten, since "12x" still stores 12.
template <typename Integer> bool ParseInteger(std::string_view text, Integer &value) {
  const char *end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end && !text.empty();
}

// Appends the indexes in the order typed, duplicates included. An empty part fails, so "12,,13"
// and "12," are both refused; the indexes before the bad part stay in pixels. Whether a pixel
// exists is not checked here.
bool ParsePixelList(std::string_view list, std::vector<std::size_t> &pixels) {
  while (true) {
    const std::size_t comma = list.find(',');
    std::size_t index = 0;
    // At the last index comma is npos, and substr then takes all that is left.
    if (!ParseInteger(list.substr(0, comma), index))
      return false;
    pixels.push_back(index);
    if (comma == std::string_view::npos)
      return true;
    list.remove_prefix(comma + 1);
  }
}

// "G,S,R" of phasor:, the centre and radius of a circle on the phasor plot.
std::string ParsePhasorCircle(const std::string &option, std::string_view text, SelectStep &step) {
  step.kind = SelectStep::Kind::Phasor;
  double *const values[] = {&step.g, &step.s, &step.radius};
  std::string_view rest = text;
  for (std::size_t i = 0; i < 3; ++i) {
    // Only g and s look for a comma; the radius takes the whole rest. With "0.5,0.3,0.1,2" the
    // third text is "0.1,2", which ParseReal refuses, so a fourth number cannot slip through.
    const std::size_t comma = i < 2 ? rest.find(',') : std::string_view::npos;
    if ((i < 2 && comma == std::string_view::npos) || !ParseReal(rest.substr(0, comma), *values[i]))
      return option +
             " phasor: takes G,S,R (the centre g, s and the radius of a circle on the phasor plot), not \"" +
             std::string(text) + "\"";
    if (comma != std::string_view::npos)
      rest.remove_prefix(comma + 1);
  }
  // After the loop rest still holds the radius as typed, because nothing is cut off behind the
  // third number.
  if (step.radius < 0)
    return option + " phasor: the radius " + std::string(rest) + " is negative";
  return {};
}

// "all", "portion:P", "pixels:I,J,...", "region:FILE" or "phasor:G,S,R" of the option (--select or --within);
// an empty text on success, else what is wrong.
std::string ParseSelectStep(const std::string &option, std::string_view text, SelectStep &step) {
  if (text == "all") {
    step.kind = SelectStep::Kind::All;
    return {};
  }
  if (text.starts_with("portion:")) {
    step.kind = SelectStep::Kind::Portion;
    // The 8 is the length of "portion:", as 7 is that of the other three prefixes; change a prefix
    // and its number together. The portion may be any finite number here, as no range is checked.
    if (ParseReal(text.substr(8), step.portion))
      return {};
    return option + " portion: \"" + std::string(text.substr(8)) + "\" is not a number";
  }
  if (text.starts_with("pixels:")) {
    step.kind = SelectStep::Kind::Pixels;
    if (ParsePixelList(text.substr(7), step.pixels))
      return {};
    return option + " pixels: \"" + std::string(text.substr(7)) +
           "\" is not a list of pixel indexes (such as 12,13,40)";
  }
  if (text.starts_with("phasor:"))
    return ParsePhasorCircle(option, text.substr(7), step);
  if (text.starts_with("region:")) {
    step.kind = SelectStep::Kind::Region;
    // Only a missing name is an error at this point; the file itself is not opened.
    step.file = std::string(text.substr(7));
    if (!step.file.empty())
      return {};
    return option + " region: needs a GeoJSON file";
  }
  return option + " takes all, portion:P, pixels:I,J,..., region:FILE or phasor:G,S,R; not \"" +
         std::string(text) + "\"";
}

class Parser {
public:
  // Keeps references to both parameters, so they must outlive the parser. job_ is the job inside
  // parsed, not a copy.
  Parser(const std::vector<std::string> &arguments, Parsed &parsed)
      : arguments_(arguments), parsed_(parsed), job_(parsed.job) {}

  // False on a usage error (parsed.text then says which) or when help was asked for.
  bool Options() {
    // Collected first and interpreted at the end, because the number of files needed depends on
    // --files-from, which may come after them.
    std::vector<std::string> positional;
    bool onlyPositional = false;
    // The loop has no step of its own: next_ moves on here and again in Value when an option takes
    // the following argument.
    for (next_ = 1; next_ < arguments_.size();) {
      const std::string &argument = arguments_[next_++];
      // A lone "-" counts as a file, and after "--" so does everything else, which lets a file
      // name begin with a dash.
      if (onlyPositional || argument == "-" || !argument.starts_with("-")) {
        positional.push_back(argument);
      } else if (argument == "--") {
        onlyPositional = true;
      } else if (!Option(argument)) {
        return false;
      }
    }
    // Positional has to run first, since Combinations counts the samples it stores.
    return Positional(positional) && Combinations();
  }

private:
  // Returns false so that a caller can record the error and give up in one statement.
  bool Fail(std::string message) {
    parsed_.outcome = Parsed::Outcome::UsageError;
    parsed_.text = std::move(message);
    return false;
  }

  // The value of an option: after "=" in the same argument, or the next argument.
  bool Value(const std::string &name, std::optional<std::string> &inlineValue, std::string &value) {
    if (inlineValue) {
      value = *inlineValue;
      return true;
    }
    if (next_ >= arguments_.size())
      return Fail(name + " needs a value");
    // Taken as it stands, even with a leading dash, so "--bg -5" gives the level -5.
    value = arguments_[next_++];
    return true;
  }

  // Most options store their value before asking this, so a refused option may already have
  // changed the job.
  bool Allowed(const std::string &name, std::initializer_list<Command> commands) {
    if (std::find(commands.begin(), commands.end(), job_.command) != commands.end())
      return true;
    return Fail(name + " does not apply to " + CommandName(job_.command));
  }

  bool Option(const std::string &argument) {
    std::string name = argument;
    std::optional<std::string> inlineValue;
    // Splits at the first "=", so the value may contain more of them: "--output=a=b" gives the
    // name "--output" and the value "a=b". An empty value after "=" still counts as given.
    if (argument.starts_with("--") && argument.find('=') != std::string::npos) {
      name = argument.substr(0, argument.find('='));
      inlineValue = argument.substr(argument.find('=') + 1);
    } else if (argument.size() > 2 && (argument.starts_with("-o") || argument.starts_with("-j")) &&
               argument[1] != '-') {
      // The short forms may have their value attached: "-j4" becomes the name "-j" and the value
      // "4".
      name = argument.substr(0, 2);
      inlineValue = argument.substr(2);
    }
    // Returns false like an error, but with the outcome Help, by which ParseArguments tells the
    // two apart. An error in an earlier argument is reported instead of the help.
    if (name == "--help" || name == "-h") {
      parsed_.outcome = Parsed::Outcome::Help;
      parsed_.text = HelpText(job_.command);
      return false;
    }
    // An option without a value must be listed here; otherwise it would swallow the argument after
    // it.
    const bool flag = name == "--matlab" || name == "--skip-existing";
    if (flag && inlineValue)
      return Fail(name + " takes no value");
    std::string value;
    if (!flag && !Value(name, inlineValue, value))
      return false;
    return Apply(name, value);
  }

  // Stores one option in the job. A repeated option replaces its earlier value, except --select,
  // --within and --bg, which add to their lists.
  bool Apply(const std::string &name, const std::string &value) {
    using enum Command;
    if (name == "-o" || name == "--output") {
      job_.output = value;
      return Allowed(name, {Pixels, Ref, Bg, Save, Sum, Intensity, Phasor});
    }
    if (name == "-j" || name == "--jobs") {
      // Every command accepts -j and --block, so neither asks Allowed.
      if (!ParseInteger(value, job_.jobs) || job_.jobs < 1 || job_.jobs > 4096)
        return Fail(name + " takes a number of files at once from 1 to 4096, not \"" + value + "\"");
      return true;
    }
    if (name == "--block") {
      if (!ParseInteger(value, job_.block) || job_.block < 1)
        return Fail("--block takes a block number from 1, not \"" + value + "\"");
      return true;
    }
    if (name == "--mode") {
      // max-counts is the window's "Max counts", the same as peak
      if (value != "sum" && value != "peak" && value != "max-counts")
        return Fail("--mode takes sum, peak or max-counts, not \"" + value + "\"");
      job_.mode = value == "sum" ? IntensityMode::Sum : IntensityMode::Peak;
      return Allowed(name, {Pixels, Ref, Bg, Save, Sum, Intensity});
    }
    if (name == "--matlab") {
      job_.matlab = true;
      return Allowed(name, {Ref, Bg, Sum});
    }
    if (name == "--skip-existing") {
      job_.skipExisting = true;
      // Tested before Allowed so that these three commands get the reason as well; info falls
      // through to the general message.
      if (job_.command == Ref || job_.command == Bg || job_.command == Sum)
        return Fail("--skip-existing does not apply to " + std::string(CommandName(job_.command)) +
                    ", which appends to its file");
      return Allowed(name, {Pixels, Save, Intensity, Phasor});
    }
    if (name == "--files-from") {
      job_.filesFrom = value;
      return Allowed(name, {Pixels, Ref, Bg, Save, Sum, Intensity, Phasor});
    }
    if (name == "--shard") {
      // "2/8" gives shard 2 of 8. Shards count from 1, so "0/4" and "3/2" are refused, and in
      // "1/2/3" the text after the first slash is no integer.
      const std::size_t slash = value.find('/');
      if (slash == std::string::npos || !ParseInteger(std::string_view(value).substr(0, slash), job_.shard) ||
          !ParseInteger(std::string_view(value).substr(slash + 1), job_.shards) || job_.shards < 1 ||
          job_.shard < 1 || job_.shard > job_.shards)
        return Fail("--shard takes I/N, shard I of N from 1/N to N/N, not \"" + value + "\"");
      return Allowed(name, {Pixels, Ref, Bg, Save, Sum, Intensity, Phasor});
    }
    if (name == "--format") {
      if (value != "csv" && value != "tiff")
        return Fail("--format takes csv or tiff, not \"" + value + "\"");
      // Both flags are written each time, so the last --format wins and they are never set
      // together.
      job_.csv = value == "csv";
      job_.tiff = value == "tiff";
      // The two formats fit different commands, so the message names the value along with the
      // option.
      if (job_.tiff)
        return Allowed("--format tiff", {Phasor});
      return Allowed("--format csv", {Pixels, Ref, Bg, Sum, Phasor});
    }
    if (name == "--select" || name == "--within") {
      // Asked before the value is parsed, so on a command without selections the message is about
      // the option and not about a malformed step.
      if (!Allowed(name, {Pixels, Ref, Bg, Save, Sum}))
        return false;
      SelectStep step;
      const std::string problem = ParseSelectStep(name, value, step);
      if (!problem.empty())
        return Fail(problem);
      (name == "--select" ? job_.selection : job_.within).push_back(std::move(step));
      return true;
    }
    // An empty answer means the name is still unclaimed. A contained false means the option was
    // recognised and refused, and must be returned here, or SaveOrSumOption would replace its
    // message with "unknown option".
    if (const std::optional<bool> applied = PhasorOption(name, value))
      return *applied;
    return SaveOrSumOption(name, value);
  }

  // The options of a phasor analysis, for phasor and every selecting command: none when name is none of
  // them, else whether it applies (parsed.text then says why not).
  std::optional<bool> PhasorOption(const std::string &name, const std::string &value) {
    using enum Command;
    PhasorOptions &options = job_.phasor;
    if (name == "--harmonic") {
      if (!ParseInteger(value, options.harmonic) || options.harmonic < 1)
        return Fail("--harmonic takes a whole number from 1, not \"" + value + "\"");
    } else if (name == "--frequency") {
      // Anything but the two words is taken for a number, and only then is it parsed: "80" sets
      // Typed and 80 MHz, while "windows" ends in the error below.
      options.frequency = value == "window" ? FrequencySource::Window
                          : value == "file" ? FrequencySource::File
                                            : FrequencySource::Typed;
      if (options.frequency == FrequencySource::Typed &&
          (!ParseReal(value, options.typedMhz) || options.typedMhz <= 0))
        return Fail("--frequency takes window, file or a frequency in MHz above 0, not \"" + value + "\"");
    } else if (name == "--bin") {
      if (!ParseInteger(value, options.bin) || options.bin < 0 || options.bin > 1000)
        return Fail("--bin takes a bin size from 0 to 1000, not \"" + value + "\"");
    } else if (name == "--min-photons") {
      if (!ParseReal(value, options.minPhotons) || options.minPhotons < 0)
        return Fail("--min-photons takes a photon count of 0 or more, not \"" + value + "\"");
    } else {
      // The only way out without a verdict; the branches above that accept their value share the
      // check below.
      return std::nullopt;
    }
    return Allowed(name, {Phasor, Pixels, Ref, Bg, Save, Sum});
  }

  // Save checks its sets; phasor and a phasor selection are calibrated by them.
  static constexpr std::initializer_list<Command> Calibrating{Command::Save, Command::Phasor, Command::Pixels,
                                                              Command::Ref,  Command::Bg,     Command::Sum};

  bool SaveOrSumOption(const std::string &name, const std::string &value) {
    if (name == "--bg") {
      double level = 0;
      if (!ParseReal(value, level))
        return Fail("--bg takes a level in counts, not \"" + value + "\"");
      // Each --bg adds a level, in the order typed.
      job_.levels.push_back(level);
      return Allowed(name, {Command::Sum});
    }
    if (name == "--background") {
      job_.background = value;
      return Allowed(name, {Command::Save});
    }
    if (name == "--scatter" || name == "--reference") {
      const auto kind = name == "--scatter" ? Convolution::Scatter : Convolution::Reference;
      // Repeating the same option is allowed and the last file wins; only a mix of the two is
      // refused, whichever comes first.
      if (job_.convolution != Convolution::None && job_.convolution != kind)
        return Fail("--scatter and --reference exclude each other");
      job_.convolution = kind;
      job_.reference = value;
      return Allowed(name, Calibrating);
    }
    if (name == "--lifetime") {
      // Kept as text, because save accepts any; CalibrationFits checks the number where a phasor
      // needs one.
      job_.lifetime = value;
      return Allowed(name, Calibrating);
    }
    // The end of the chain from Apply through PhasorOption: a name that reaches this line belongs
    // to no option.
    return Fail("unknown option " + name);
  }

  bool Positional(std::vector<std::string> &files) {
    // ref and bg take their set file as the last positional argument, after the samples. Without
    // --files-from they need two files, with it only the set; the other commands need one or none.
    const bool withSet = job_.command == Command::Ref || job_.command == Command::Bg;
    // with --files-from the samples may all come from the list
    const std::size_t least = (withSet ? 1u : 0u) + (job_.filesFrom.empty() ? 1u : 0u);
    if (files.size() < least) {
      if (job_.command == Command::Info)
        return Fail("info needs at least one FILE");
      return Fail(std::string(CommandName(job_.command)) + " needs " +
                  (withSet ? "a SAMPLE and a set file" : "at least one SAMPLE"));
    }
    if (withSet) {
      // From "a b c" the set is c and the samples are a and b.
      job_.set = files.back();
      files.pop_back();
    }
    job_.samples = std::move(files);
    return true;
  }

  // Checks what no single option can decide, because options may come in any order. It runs once,
  // after the whole line has been read.
  bool Combinations() {
    if (job_.command == Command::Info)
      return true;
    if (job_.output.empty())
      return Fail(std::string(CommandName(job_.command)) + " needs -o OUT");
    // Counts only the samples typed on the command line; the list of --files-from is not read
    // here.
    if (job_.samples.size() > 1 && job_.output.find("{name}") == std::string::npos)
      return Fail("with several SAMPLE files -o needs {name}, so that each gets a file of its own");
    if (job_.lifetime && job_.convolution != Convolution::Reference)
      return Fail("--lifetime goes with --reference");
    if (!CalibrationFits())
      return false;
    // ref, bg and sum accept each of the two alone, so the clash shows only once both are known.
    if (job_.csv && job_.matlab)
      return Fail("--format csv and --matlab exclude each other");
    return true;
  }

  // A phasor step in either list is enough to make the calibration options meaningful.
  bool SelectsByPhasor() const {
    for (const std::vector<SelectStep> *steps : {&job_.selection, &job_.within})
      for (const SelectStep &step : *steps)
        if (step.kind == SelectStep::Kind::Phasor)
          return true;
    return false;
  }

  // A phasor calibrated by a reference needs its lifetime, a number of 0 or more; save alone, without a
  // phasor selection, takes any text and lets its own check answer, as the window does.
  bool CalibrationFits() {
    const bool phasor = job_.command == Command::Phasor || SelectsByPhasor();
    // Without a phasor step, pixels, ref, bg and sum have nothing to calibrate, so the option is
    // refused rather than ignored.
    if (job_.convolution != Convolution::None && !phasor && job_.command != Command::Save)
      return Fail("--scatter and --reference calibrate a phasor selection here: add --select phasor:G,S,R or "
                  "--within phasor:G,S,R");
    if (!phasor || job_.convolution != Convolution::Reference)
      return true;
    double lifetime = 0;
    if (!job_.lifetime)
      return Fail("--reference needs --lifetime NS, the reference's lifetime in ns");
    // Parsed only as a check: the job keeps the text, and the number is dropped.
    if (!ParseReal(*job_.lifetime, lifetime))
      return Fail("--lifetime takes the reference's lifetime in ns, not \"" + *job_.lifetime + "\"");
    if (lifetime < 0)
      return Fail("--lifetime " + *job_.lifetime + " is negative: a lifetime is 0 ns or more");
    return true;
  }

  const std::vector<std::string> &arguments_;
  Parsed &parsed_;
  Job &job_;
  // Index of the next unread argument; it starts at 1 because argument 0 is the command.
  std::size_t next_ = 1;
};

} // namespace

// Like ParseInteger, the whole text must be the number. The decimal separator is a point whatever
// the locale, so "0,5" is refused and "1e3" is accepted. std::from_chars also reads "inf" and
// "nan", which the last test turns away.
bool ParseReal(std::string_view text, double &value) {
  const char *end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end && !text.empty() && std::isfinite(value);
}

const char *CommandName(Command command) {
  for (const CommandEntry &entry : Commands) {
    if (entry.command == command)
      return entry.name;
  }
  return "";
}

// Expects the arguments without the program's name, so that the first one is the command.
Parsed ParseArguments(const std::vector<std::string> &arguments) {
  Parsed parsed;
  // The empty test must come first, as the others read arguments[0].
  if (arguments.empty() || arguments[0] == "--help" || arguments[0] == "-h" || arguments[0] == "help") {
    const bool asked = !arguments.empty();
    parsed.outcome = asked ? Parsed::Outcome::Help : Parsed::Outcome::UsageError;
    parsed.text = asked ? HelpText(std::nullopt) : "no command given\nTry 'flim-batch --help'.";
    if (asked && arguments[0] == "help" && arguments.size() > 1) {
      const auto command = CommandOf(arguments[1]);
      // "help sum" gives the help of sum; a word that is no command gets the general help.
      parsed.text = command ? HelpText(command) : HelpText(std::nullopt);
    }
    return parsed;
  }
  if (arguments[0] == "--version") {
    // The version goes out as a Help outcome, since it too is a text to show with no job to run.
    parsed.outcome = Parsed::Outcome::Help;
    parsed.text = std::string("flim-batch ") + FLIM_VERSION + "\n";
    return parsed;
  }
  const auto command = CommandOf(arguments[0]);
  if (!command) {
    // Looks for a command further on to give a better hint: "-j 4 sum a" answers that commands
    // come first and names sum.
    const auto later = std::find_if(arguments.begin() + 1, arguments.end(),
                                    [](const std::string &word) { return CommandOf(word).has_value(); });
    parsed.text = later != arguments.end()
                      ? "commands come first: flim-batch " + *later + " FILE...\nTry 'flim-batch --help'."
                      : "unknown command \"" + arguments[0] + "\"\nTry 'flim-batch --help'.";
    return parsed;
  }
  parsed.job.command = *command;
  // False covers both help and errors; only an error gets the hint to try --help added.
  if (Parser(arguments, parsed).Options())
    parsed.outcome = Parsed::Outcome::Run;
  else if (parsed.outcome == Parsed::Outcome::UsageError)
    parsed.text += std::string("\nTry 'flim-batch ") + arguments[0] + " --help'.";
  return parsed;
}

} // namespace flim::batch
