#pragma once

#include "support/Goals.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Files the benchmark programs write and the baselines they measure them against.
namespace flim::bench {

// A folder of this program's own, made on first use and removed when the program ends (forked children
// leave with _exit and keep it).
const std::string &ScratchFolder();
std::string ScratchPath(const std::string &name);

// A width x height image of the given channels, counts scattered over 0..63, written into the scratch
// folder once per run.
const std::string &ScatteredCountsFile(int width, int height, int channels);

// A side x side image of decays with peaks of 50 to 950 counts, as a measured cell image has them (a
// portion of 0.7 selects about a third of the pixels, 0.5 about a half), written into the scratch folder
// as `name`, its block ZIP-compressed with zip.
std::string DecaysFile(int side, int channels, const std::string &name, bool zip = false);

// count files `stem`0.sdt, `stem`1.sdt ... in the scratch folder, each a copy of DecaysFile(side,
// channels), made where they are missing, and every byte of them read once so that the page cache holds
// them before anything is timed.
std::vector<std::string> DecaysFiles(int count, int side, int channels, const std::string &stem,
                                     bool zip = false);

// The baseline of a reader of files: the files shared out among `threads` threads, each taking the next
// file when done with one and reading it in steps of stepBytes with positioned reads into one reused
// buffer, every byte of which it touches. False when a file cannot be read.
bool StreamFiles(const std::vector<std::string> &files, unsigned threads, std::size_t stepBytes);

// The preparation of a writer's side: removes the file at path, so that every call writes a new file.
// Replacing one would time the release of its pages, and their write-back, on the side that happens
// to come after it.
std::function<bool()> RemoveFile(const std::string &path);

// Baseline of a writer, as the side `sideName`: `bytes` bytes of a ready buffer that repeats `pattern`,
// written with one fwrite into the new scratch file `fileName` per call and put on the disk before the
// file is closed, as the text stream's Replace mode does.
Side FwriteReadyBuffer(const std::string &sideName, std::uintmax_t bytes, std::string_view pattern,
                       const std::string &fileName);

// Peak resident bytes of the program run on one argument in a child process, its output discarded;
// NaN when the program is missing or does not exit with 0.
double ChildPeakBytes(const std::string &program, const std::string &argument);

} // namespace flim::bench
