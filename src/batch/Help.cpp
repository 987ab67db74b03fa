/*
 * Builds help text by joining string blocks: a usage line and a short description, then the
 * general options, then the option blocks that apply to the command. HelpText is the way in; it
 * hands a given command to CommandHelp and answers with the program's text when there is none. The
 * blocks are constants that several commands share, so an edit to one changes the help of every
 * command that joins it. Nothing here parses options, so the wording has to be kept in step with
 * the parser and the export code by hand.
 */
#include "batch/Arguments.h"

// The --help texts: the program's, and one per command.
namespace flim::batch {
namespace {

// In these raw strings quotes and line breaks stand as typed, but a closing parenthesis directly
// followed by a double quote would end the text early.
const char *const Program = R"(Usage: flim-batch COMMAND [OPTIONS] FILE...

Writes the workbench's export files for many SDT files at once, without a window.

Commands:
  info FILE...                 what the reader makes of each file, and its data blocks
  pixels SAMPLE... -o OUT      the file of "ExportPixels": the counts of each selected pixel
  ref SAMPLE... REF -o OUT     the file of "ExportRef": REF's decays summed over the selection
  bg SAMPLE... BG -o OUT       the file of "ExportBG": BG's decays summed over the selection
  save SAMPLE... -o OUT        the data-set file of "Save", after its checks
  sum SAMPLE... -o OUT         the summed decay of the trace window's "Save to file"
  intensity SAMPLE... -o OUT   the intensity map as a 32-bit greyscale TIFF
  phasor SAMPLE... -o OUT      calibrated phasors, apparent lifetimes and mean arrival times per pixel

Each command takes --help for its own options; --version prints the version. With several SAMPLE files, -o holds {name}: the
input's name without folder and extension (out/{name}.qor).

Exit status: 0 when every file was written, 1 when a file failed (each failure is reported with its
file and reason, and the other files go on), 2 on a usage error, 129, 130 or 143 when stopped by
SIGHUP, SIGINT or SIGTERM (the files finished stay; no temporary file is left). Files loaded at once
share the memory available; a file that needs more than its share runs again alone at the end.
)";

// Goes before the other option blocks, because it carries the "Options:" heading; its first line
// break leaves the blank line above it. For {name}, OutputName drops only the last extension:
// a.b.sdt with out/{name}.qor gives out/a.b.qor.
const char *const Common = R"(
Options:
  -o, --output OUT       the file to write; {name} stands for the input's name without folder and
                         extension (needed with several SAMPLE files)
  -j, --jobs N           files at once (default: one per core)
  --block N              read data block N of every input (default: the first)
  --files-from FILE      more SAMPLE files, one a line, from FILE (- for the standard input)
  --shard I/N            only shard I of N: with the samples sorted by path, the k-th (from 0) belongs
                         to shard k mod N + 1, so N machines share an experiment without a shared state
  --skip-existing        leave outputs that already exist (not with ref, bg and sum, which append);
                         with --files-from, --shard or --skip-existing a last line sums up the run
)";

// Starts without a line break and ends with one, so it continues the list begun by Common. Pixel
// indexes count from 0: in an image 256 wide, row 4, column 6 is 4 x 256 + 6 = 1030, and StepMask
// refuses an index at or beyond the pixel count. A phasor step needs the phasor options, so
// PhasorOptions follows wherever this block is used.
const char *const Selection =
    R"(  --select WHICH         pixels to select, several applied in order (none: nothing selected):
                           portion:P    every pixel brighter than P x the brightest (as "Select")
                           pixels:I,J   pixel indexes, row x width + column
                           all          every pixel
                           region:FILE  the pixels whose centres lie inside the polygons of a
                                        GeoJSON file in pixel coordinates (as "Load regions...")
                           phasor:G,S,R the pixels whose phasor lies within R of (G, S), with the
                                        phasor options below
  --within WHICH         after every --select: keeps only the selected pixels that WHICH would select
                         (any kind above; repeatable, each restricting further), e.g.
                         --select portion:0.3 --within region:cell.geojson
  --mode sum|peak        intensity of a pixel: photon sum (default) or peak count (max-counts, as
                         the window's "Max counts", is the same as peak)
)";

// In this file the name means this text and hides the options type that Job holds. As an example
// of the binning, N = 2 sums up to 5 x 5 = 25 pixels.
const char *const PhasorOptions =
    R"(  --harmonic H           phasors at harmonic H of the frequency (default 1)
  --frequency F          window (default: one period per time window), file (the laser rate
                         stored in the file) or a frequency in MHz
  --bin N                each pixel's decay summed over the (2N+1) x (2N+1) pixels around it
  --min-photons N        pixels with fewer photons (after binning) have no phasor (default 1)
)";

// Left out of the help of save, where the same options also drive the checks of the sample and are
// worded for that.
const char *const Calibration =
    R"(  --scatter REF          calibrate the phasors by REF, the instrument's response (lifetime 0)
  --reference REF        calibrate the phasors by REF, a dye of known lifetime; needs --lifetime
  --lifetime NS          the reference's lifetime in ns (0 or more)
)";

// For the commands whose export reads job.csv; phasor has its own --format line, since its choice
// is between CSV and TIFF.
const char *const Csv =
    R"(  --format csv           a table instead: a header row, the time of each channel in ns, then one
                         column per selected pixel headed x<column>_y<row> (or one column "sum")
)";

// Only for ref, bg and sum, which write through WriteVector. That function looks at csv first, so
// the .m name applies only without it.
const char *const Matlab =
    R"(  --matlab               one MATLAB line "out=[...];" appended to OUT.m (the "M file" type)
)";

// Each return starts from a std::string because two string literals cannot be added; the blocks
// after it are then appended from left to right.
std::string CommandHelp(Command command) {
  switch (command) {
  case Command::Info:
    return std::string("Usage: flim-batch info [--block N] FILE...\n\n"
                       "Prints, for each FILE, what the reader makes of it and its data block headers.\n"
                       "Also installed as sdt-info.\n") +
           Common;
  case Command::Pixels:
    return std::string("Usage: flim-batch pixels SAMPLE... -o OUT [OPTIONS]\n\n"
                       "Writes one line per selected pixel with its counts, as \"ExportPixels\" does.\n") +
           Common + Selection + PhasorOptions + Calibration + Csv;
  case Command::Ref:
  case Command::Bg:
    // The two commands differ only in name, last input and description. The parentheses around
    // both choices are needed: + binds tighter than ?:, so without them the text so far would
    // become part of the condition.
    return std::string("Usage: flim-batch ") + CommandName(command) + " SAMPLE... " +
           (command == Command::Ref ? "REF" : "BG") + " -o OUT [OPTIONS]\n\n" +
           (command == Command::Ref
                ? "Appends REF's decays summed over the selection of each SAMPLE, as \"ExportRef\"\n"
                  "does (a REF of one curve is written whole, whatever is selected).\n"
                : "Appends BG's decays summed over the selection of each SAMPLE, as \"ExportBG\" does.\n") +
           Common + Selection + PhasorOptions + Calibration + Matlab + Csv;
  case Command::Save:
    return std::string("Usage: flim-batch save SAMPLE... -o OUT [OPTIONS]\n\n"
                       "Writes the data-set file of \"Save\" once its checks pass.\n") +
           Common + Selection + PhasorOptions +
           "  --background BG        check BG against the sample, as \"Background\" ticked\n"
           "  --scatter REF          check REF against the sample, as \"Convolution\" with \"Scatter\"\n"
           "                         (and calibrate a phasor selection by it)\n"
           "  --reference REF        as \"Convolution\" with \"Reference\"; needs --lifetime\n"
           "  --lifetime X           the reference life time, checked to be a number (0 ns or more\n"
           "                         with a phasor selection)\n";
  case Command::Sum:
    // The levels are subtracted before negative values are cut to 0: with --bg 2 and --bg 3, a
    // channel of 4 falls to -1 and is written as 0.
    return std::string("Usage: flim-batch sum SAMPLE... -o OUT [OPTIONS]\n\n"
                       "Appends the summed decay of the selection, as the trace window's \"Save to file\"\n"
                       "does (values below 0 written as 0).\n") +
           Common + Selection + PhasorOptions + Calibration +
           "  --bg LEVEL             subtract LEVEL from every channel first, as \"Subtract BG\";\n" +
           "                         several add up\n" + Matlab + Csv;
  case Command::Intensity:
    // The mode line is repeated here because Selection would bring the selection options with it,
    // and the map is written whole.
    return std::string("Usage: flim-batch intensity SAMPLE... -o OUT.tiff [OPTIONS]\n\n"
                       "Writes the intensity map as a 32-bit greyscale TIFF with the true values, one\n"
                       "sample per pixel, as image tools open it.\n") +
           Common + "  --mode sum|peak        intensity of a pixel: photon sum (default) or peak count\n";
  case Command::Phasor:
    // No Selection block: Export returns the phasor maps before it applies a mode or a selection.
    return std::string(
               "Usage: flim-batch phasor SAMPLE... -o OUT [OPTIONS]\n\n"
               "Writes, for every pixel of the image, its photons, phasor g and s, phase and\n"
               "modulation lifetimes (ns) and mean arrival time after the instrument (ns), after\n"
               "lines \"# key: value\" that state the frequency, harmonic, calibration and warnings.\n") +
           Common + PhasorOptions + Calibration +
           "  --format csv|tiff      a CSV table (default) or a 32-bit float TIFF of six named pages\n";
  }
  // Reached only by a value outside the enumerators. With no default in the switch, a compiler can
  // warn when a new command lacks its case.
  return Program;
}

} // namespace

std::string HelpText(std::optional<Command> command) {
  // The optional is read only when it holds a command; otherwise Program is converted to a
  // std::string, the type of the other branch.
  return command ? CommandHelp(*command) : Program;
}

} // namespace flim::batch
