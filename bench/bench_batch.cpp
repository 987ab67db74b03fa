// flim-batch as a whole process: one "save" of a 512 x 512 x 256 sample against the same core calls made
// in this process, and sixteen 64 MiB files summed with -j 8 against -j 1. Each side the fastest of its
// runs, taken in turns.
#include "data/ByteSource.h"
#include "data/FlimImage.h"
#include "export/DataSetFile.h"
#include "fixtures/SdtWriter.h"
#include "view/Selection.h"

#include "support/BenchFiles.h"
#include "support/Goals.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace {

namespace fs = std::filesystem;

const std::string Batch = std::string(FLIM_TOOLS_DIR) + "/../src/flim-batch";

// Decays with peaks of 50 to 950 counts, as a measured cell image has them: a portion of 0.7 selects
// about a third of the pixels.
std::string WriteDecays(int side, int channels, const std::string &name) {
  flim::SdtContent content;
  content.channels = channels;
  content.timeRange = 12.5e-9f;
  content.counts.resize(static_cast<std::size_t>(side) * side * channels);
  std::uint64_t state = 1;
  for (std::size_t p = 0; p < static_cast<std::size_t>(side) * side; ++p) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    const double peak = 50 + static_cast<double>((state >> 33) % 900);
    for (int c = 0; c < channels; ++c)
      content.counts[p * channels + c] = static_cast<std::uint16_t>(peak * std::exp(-c / (channels / 4.0)));
  }
  const std::string path = flim::bench::ScratchPath(name);
  if (!flim::WriteSdtFile(content, path))
    std::abort();
  return path;
}

// The program run to its end with its output discarded; true when it exits with 0.
bool RunQuietly(const std::vector<std::string> &arguments) {
  std::vector<std::string> words{Batch};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char *> argv;
  for (std::string &word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  int status = 0;
  const bool ran = posix_spawn(&child, Batch.c_str(), &actions, nullptr, argv.data(), environ) == 0 &&
                   waitpid(child, &status, 0) == child;
  posix_spawn_file_actions_destroy(&actions);
  return ran && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// What flim-batch save does for one file, as core calls in this process: load, intensity, "Select"
// with the portion, save.
bool SaveInProcess(const std::string &sample, const std::string &out) {
  flim::FileSource file;
  std::string reason;
  CFlimImage set;
  if (!file.Open(sample.c_str(), reason) || !set.LoadSdt(file))
    return false;
  set.ComputeIntensity(flim::IntensityMode::Sum);
  std::vector<std::uint8_t> mask;
  std::int32_t count = 0;
  const flim::Selection selection{mask, count};
  flim::ClearSelection(selection, set);
  flim::SelectAbove(selection, set, flim::SelectThreshold(set.maxIntensity(), 0.7));
  return flim::WriteDataSetFile(out, set, mask, count).ok();
}

void BM_BatchSaveAgainstCore(benchmark::State &state) {
  const std::string sample = WriteDecays(512, 256, "sample512.sdt");
  const std::string batchOut = flim::bench::ScratchPath("batch.qor");
  const std::string coreOut = flim::bench::ScratchPath("core.qor");
  flim::bench::RunInTurns(
      state,
      {{"batch_save",
        [=] {
          return RunQuietly({"save", sample, "--select", "portion:0.7", "-o", batchOut});
        },
        flim::bench::RemoveFile(batchOut)},
       {"core_save", [=] { return SaveInProcess(sample, coreOut); }, flim::bench::RemoveFile(coreOut)}});
}

constexpr int FileCount = 16;

// A fresh empty folder for each run, so that no run replaces the files of the one before.
std::function<bool()> EmptyFolder(const std::string &folder) {
  return [folder] {
    std::error_code error;
    fs::remove_all(folder, error);
    return fs::create_directory(folder, error);
  };
}

// The summed decay of each file's portion 0.7: load, intensity, selection and sum are the work that
// files at once share out. A save would time the disk instead: every data-set file is made durable
// before it takes its name, some 40 MB of text a file here.
std::vector<std::string> ManyFilesArguments(const std::vector<std::string> &samples, int jobs,
                                            const std::string &folder) {
  std::vector<std::string> arguments{"sum", "--select", "portion:0.7", "-j", std::to_string(jobs)};
  arguments.insert(arguments.end(), samples.begin(), samples.end());
  arguments.insert(arguments.end(), {"-o", folder + "/{name}.txt"});
  return arguments;
}

// 256 x 256 pixels of 512 channels: 64 MiB of counts in each file.
void BM_SixteenFilesAtOnce(benchmark::State &state) {
  const std::string first = WriteDecays(256, 512, "many0.sdt");
  std::vector<std::string> samples{first};
  for (int i = 1; i < FileCount; ++i) {
    samples.push_back(flim::bench::ScratchPath("many" + std::to_string(i) + ".sdt"));
    fs::copy_file(first, samples.back(), fs::copy_options::overwrite_existing);
  }
  const std::string one = flim::bench::ScratchPath("j1");
  const std::string eight = flim::bench::ScratchPath("j8");
  flim::bench::RunInTurns(
      state, {{"batch_16_files_j1", [=] { return RunQuietly(ManyFilesArguments(samples, 1, one)); },
               EmptyFolder(one)},
              {"batch_16_files_j8", [=] { return RunQuietly(ManyFilesArguments(samples, 8, eight)); },
               EmptyFolder(eight)}});
}

// flim-batch phasor over the same sixteen files, -j 8 against -j 1: the lifetime maps and their tables
// are the work shared out.
void BM_SixteenPhasorFiles(benchmark::State &state) {
  std::vector<std::string> samples;
  for (int i = 0; i < FileCount; ++i)
    samples.push_back(flim::bench::ScratchPath("many" + std::to_string(i) + ".sdt"));
  if (!fs::exists(samples.front()))
    WriteDecays(256, 512, "many0.sdt");
  for (int i = 1; i < FileCount; ++i)
    if (!fs::exists(samples[static_cast<std::size_t>(i)]))
      fs::copy_file(samples.front(), samples[static_cast<std::size_t>(i)]);
  const auto arguments = [&samples](int jobs, const std::string &folder) {
    std::vector<std::string> words{"phasor", "-j", std::to_string(jobs)};
    words.insert(words.end(), samples.begin(), samples.end());
    words.insert(words.end(), {"-o", folder + "/{name}.csv"});
    return words;
  };
  const std::string one = flim::bench::ScratchPath("phasor_j1");
  const std::string eight = flim::bench::ScratchPath("phasor_j8");
  flim::bench::RunInTurns(
      state, {{"phasor_16_files_j1", [=] { return RunQuietly(arguments(1, one)); }, EmptyFolder(one)},
              {"phasor_16_files_j8", [=] { return RunQuietly(arguments(8, eight)); }, EmptyFolder(eight)}});
}

BENCHMARK(BM_BatchSaveAgainstCore)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SixteenFilesAtOnce)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SixteenPhasorFiles)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Reported: how much faster eight files at once make a lifetime run (no slower than one at a time).
const flim::bench::Goal phasorGoal("phasor_16_files_j8_speedup", "phasor_16_files_j1", "phasor_16_files_j8",
                                   ">=", 1.0);
const flim::bench::Goal saveGoal("batch_save_vs_core_calls", "batch_save", "core_save", "<=", 1.3);

// Eight files at once need eight cores: on fewer, each core is worth 0.6 of a file's time.
const unsigned Cores = std::max(1u, std::thread::hardware_concurrency());
const flim::bench::Goal manyGoal("batch_16_files_j8_vs_j1_on_" + std::to_string(Cores) + "_cores",
                                 "batch_16_files_j1", "batch_16_files_j8",
                                 ">=", Cores >= 8 ? 5.0 : 0.6 * Cores);

} // namespace
