#pragma once

#include "support/Goals.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Files the benchmark programs write and the baselines they measure them against.
namespace flim::bench {

// A folder of this program's own, made on first use and removed when the program ends (forked children
// leave with _exit and keep it).
const std::string &ScratchFolder();
std::string ScratchPath(const std::string &name);

// A width x height image of the given channels, counts scattered over 0..63, written into the scratch
// folder once per run.
const std::string &ScatteredCountsFile(int width, int height, int channels);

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
