// A large experiment split without a shared state: the samples listed in a file, shards of the sorted
// list, outputs that exist left alone, and GNU parallel running the shards; together they write
// exactly the files of one unsplit run.
#include "batch/BatchRun.h"
#include "support/SdtBuilder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using flim::test::ReadBytes;
using flim::test::RunBatch;
using flim::test::TempFolder;

// Seven small samples, each its own counts, named so that their sorted order is known.
std::vector<std::string> Samples() {
  std::vector<std::string> samples;
  for (int i = 0; i < 7; ++i)
    samples.push_back(flim::test::WriteSdt(
        flim::test::ImageFixture(3, 3, 4,
                                 [i](int p, int c) { return static_cast<std::uint16_t>(i * 10 + p + c); }),
        "plate" + std::to_string(i) + ".sdt"));
  return samples;
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> Contents(const fs::path &folder) {
  std::map<std::string, std::string> files;
  for (const auto &entry : fs::directory_iterator(folder))
    files[entry.path().filename().string()] = ReadBytes(entry.path().string());
  return files;
}

std::vector<std::string> Save(const std::vector<std::string> &samples, const std::string &out,
                              std::vector<std::string> options) {
  std::vector<std::string> arguments{"save", "--select", "portion:0.3", "-o", out + "/{name}.qor"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.insert(arguments.end(), samples.begin(), samples.end());
  return arguments;
}

TEST(Shards, FourShardsWriteExactlyTheFilesOfOneRun) {
  const std::vector<std::string> samples = Samples();
  TempFolder whole;
  TempFolder split;
  ASSERT_EQ(RunBatch(Save(samples, whole.path().string(), {})).exitCode, 0);
  std::size_t files = 0;
  for (int shard = 1; shard <= 4; ++shard) {
    const auto run =
        RunBatch(Save(samples, split.path().string(), {"--shard", std::to_string(shard) + "/4"}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // sorted, the k-th of seven belongs to shard k mod 4 + 1: two files for shards 1 to 3, one for 4
    EXPECT_EQ(static_cast<std::size_t>(split.EntryCount()) - files, shard < 4 ? 2u : 1u) << "shard " << shard;
    files = static_cast<std::size_t>(split.EntryCount());
    EXPECT_NE(run.err.find(shard < 4 ? "flim-batch: 2 done, 0 failed, 0 skipped" : "flim-batch: 1 done"),
              std::string::npos)
        << run.err;
  }
  EXPECT_EQ(Contents(split.path()), Contents(whole.path()));
}

TEST(Shards, TheSamplesComeFromAListAndOutputsThatExistAreLeft) {
  const std::vector<std::string> samples = Samples();
  TempFolder out;
  const std::string list = out.File("list.txt");
  {
    std::ofstream file(list);
    for (const std::string &sample : samples)
      file << sample << "\n\n"; // empty lines are no files
  }
  const std::string kept = out.File("plate3.qor");
  flim::test::WriteBytes(kept, "written by an earlier run\r\n");
  const auto run = RunBatch(
      {"save", "--select", "all", "--files-from", list, "--skip-existing", "-o", out.File("{name}.qor")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadBytes(kept), "written by an earlier run\r\n");
  EXPECT_TRUE(fs::exists(out.File("plate6.qor")));
  EXPECT_NE(run.err.find("6 done, 0 failed, 1 skipped"), std::string::npos) << run.err;
}

struct UsageRow {
  const char *name;
  std::vector<std::string> options;
  std::string says;
};

class ShardUsage : public testing::TestWithParam<UsageRow> {};

TEST_P(ShardUsage, IsRefusedBeforeAnyFileIsRead) {
  const std::vector<std::string> samples = Samples();
  TempFolder out;
  std::vector<std::string> arguments = GetParam().options;
  arguments.insert(arguments.end(), {"-o", out.File("{name}.txt"), samples[0], samples[1]});
  const auto run = RunBatch(arguments);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.err;
  EXPECT_EQ(out.EntryCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ShardUsage,
    testing::Values(
        UsageRow{"ShardZero", {"save", "--select", "all", "--shard", "0/4"}, "--shard takes I/N"},
        UsageRow{"ShardBeyond", {"save", "--select", "all", "--shard", "5/4"}, "--shard takes I/N"},
        UsageRow{"ShardWord", {"save", "--select", "all", "--shard", "half"}, "--shard takes I/N"},
        UsageRow{"SkipWithAppending", {"sum", "--select", "all", "--skip-existing"}, "appends"},
        UsageRow{"MissingList",
                 {"save", "--select", "all", "--files-from", "/nonexistent/list"},
                 "cannot open the file"}),
    [](const auto &info) { return std::string(info.param.name); });

// Two shards on two "hosts" at once through GNU parallel, as an experiment is split over machines.
TEST(Shards, GnuParallelRunsTheShardsOfAnExperiment) {
  if (std::system("command -v parallel > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "GNU parallel is not installed (scripts/install-deps installs it)";
  const std::vector<std::string> samples = Samples();
  TempFolder whole;
  TempFolder split;
  ASSERT_EQ(RunBatch(Save(samples, whole.path().string(), {})).exitCode, 0);
  std::string command = "parallel --will-cite -j 2 " + flim::test::BatchProgram() +
                        " save --select portion:0.3 --shard {}/2 -o " + split.path().string() +
                        "/'{name}'.qor";
  for (const std::string &sample : samples)
    command += " " + sample;
  command += " ::: 1 2 > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_EQ(Contents(split.path()), Contents(whole.path()));
}

} // namespace
