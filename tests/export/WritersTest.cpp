/*
 * Checks the text writers on real files. Each writer is held as a callable in a table, next to the
 * exact bytes one call must append, so the same test bodies run over Matlab vectors and plain
 * lists. The success tests write into a fresh temporary folder and compare raw bytes, \r\n
 * included; the failure tests pair writers with paths that cannot be written and ask for false
 * with a reason. The export tests go one level up: a filter index picks the form, the form settles
 * the file name, and a write that breaks off must leave the old content.
 */
#include "export/Writers.h"

#include "export/TextStream.h"

#include "support/FileSizeLimit.h"
#include "support/StatusReason.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using flim::test::FileSizeLimit;
using flim::test::ReadBytes;
using flim::test::TempFolder;
using flim::test::WriteBytes;

using Writer = std::function<flim::Status(const std::string &path)>;

// The name ends up in the gtest name, so it must be unique within its suite and hold no spaces or
// punctuation.
struct WriterCase {
  std::string name;
  Writer write;
  std::string bytes; // appended by one call
};

const std::vector<std::uint32_t> Ints{7, 0, 12};
// Both lie above the signed 32-bit range: read as signed they would print as -2147483648 and -1.
const std::vector<std::uint32_t> HighInts{2147483648u, 4294967295u};
// The expected texts keep six significant digits, so the seven of 1234567 come out as 1.23457e+06
// while 0.5 stays as it is.
const std::vector<double> Reals{0.5, 1234567};
const std::uint32_t *const NoInts = nullptr; // a writer with count 0 must not read the array
const double *const NoReals = nullptr;

// The lambda captures its own copy of v, so the pointer handed to the writer is still valid when
// the test runs, long after the argument is gone. The vector is always named "out", so bytes has
// to begin with "out=".
WriterCase IntVector(std::string name, std::vector<std::uint32_t> v, std::string bytes) {
  return {name,
          [v](const std::string &p) {
            return flim::WriteMatlabIntVector(p, "out", v.data(), static_cast<std::int32_t>(v.size()));
          },
          bytes};
}

class WriterOutput : public testing::TestWithParam<WriterCase> {};

// The old content shows up a writer that truncates the file or starts again at its beginning.
TEST_P(WriterOutput, AppendsItsTextToAFileThatHeldSomething) {
  TempFolder folder;
  const std::string path = folder.File("out.txt");
  WriteBytes(path, "kept\r\n");
  const flim::Status written = GetParam().write(path);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(ReadBytes(path), "kept\r\n" + GetParam().bytes);
}

// No file exists at first: the first call has to create it and the second to append. A second call
// that replaced the first would leave the bytes only once.
TEST_P(WriterOutput, TwoCallsLeaveBothInCallOrder) {
  TempFolder folder;
  const std::string path = folder.File("new.txt");
  ASSERT_TRUE(GetParam().write(path));
  ASSERT_TRUE(GetParam().write(path));
  EXPECT_EQ(ReadBytes(path), GetParam().bytes + GetParam().bytes);
}

// Counts of 0 and below mean no values, but the two forms differ there: a Matlab vector still
// writes its line, "out=[];", while a list appends nothing.
INSTANTIATE_TEST_SUITE_P(
    Writers, WriterOutput,
    testing::Values(
        IntVector("MatlabInts", Ints, "out=[7,0,12];\r\n"),
        IntVector("MatlabOneInt", std::vector<std::uint32_t>{42}, "out=[42];\r\n"),
        IntVector("MatlabUnsignedHigh", HighInts, "out=[2147483648,4294967295];\r\n"),
        WriterCase{
            "MatlabReals",
            [](const std::string &p) { return flim::WriteMatlabRealVector(p, "out", Reals.data(), 2); },
            "out=[0.5,1.23457e+06];\r\n"},
        WriterCase{"MatlabIntsEmpty",
                   [](const std::string &p) { return flim::WriteMatlabIntVector(p, "out", NoInts, 0); },
                   "out=[];\r\n"},
        WriterCase{"MatlabRealsNegativeCount",
                   [](const std::string &p) { return flim::WriteMatlabRealVector(p, "trace", NoReals, -3); },
                   "trace=[];\r\n"},
        WriterCase{"IntList", [](const std::string &p) { return flim::WriteIntList(p, Ints.data(), 3); },
                   "7\r\n0\r\n12\r\n"},
        WriterCase{"IntListUnsignedHigh",
                   [](const std::string &p) { return flim::WriteIntList(p, HighInts.data(), 2); },
                   "2147483648\r\n4294967295\r\n"},
        WriterCase{"RealList", [](const std::string &p) { return flim::WriteRealList(p, Reals.data(), 2); },
                   "0.5\r\n1.23457e+06\r\n"},
        WriterCase{"IntListEmpty", [](const std::string &p) { return flim::WriteIntList(p, NoInts, 0); }, ""},
        WriterCase{"RealListNegativeCount",
                   [](const std::string &p) { return flim::WriteRealList(p, NoReals, -1); }, ""}),
    [](const testing::TestParamInfo<WriterCase> &info) { return info.param.name; });

// There is nothing to append, yet the file must be opened and so created. The entry count is what
// shows this, as the expected content is empty.
TEST(WriterOutput, EmptyListCreatesAMissingFile) {
  TempFolder folder;
  const std::string path = folder.File("empty.txt");
  ASSERT_TRUE(flim::WriteIntList(path, NoInts, 0));
  EXPECT_EQ(folder.EntryCount(), 1);
  EXPECT_EQ(ReadBytes(path), "");
}

TEST(WriterOutput, ReplaceAfterwardsDiscardsAppendedOutput) {
  TempFolder folder;
  const std::string path = folder.File("out.txt");
  ASSERT_TRUE(flim::WriteIntList(path, Ints.data(), 3));
  ASSERT_TRUE(flim::WriteIntList(path, Ints.data(), 3));
  flim::TextStream out(path, flim::OpenMode::Replace);
  out << "only";
  // Closing comes before reading, so that text still held by the stream has reached the file and a
  // late write error stops the test here.
  ASSERT_TRUE(out.Close());
  EXPECT_EQ(ReadBytes(path), "only");
}

// The path is a function of the folder because the temporary folder exists only once the test body
// runs.
struct FailingPath {
  std::string name;
  std::function<std::string(const TempFolder &)> path;
};

class WriterFailures : public testing::TestWithParam<std::tuple<WriterCase, FailingPath>> {};

TEST_P(WriterFailures, AnswerFalseWithTheReason) {
  TempFolder folder;
  const auto &[writer, failing] = GetParam();
  std::string reason;
  EXPECT_FALSE(flim::test::Written(writer.write(failing.path(folder)), reason));
  EXPECT_FALSE(reason.empty());
}

// Four writers with three paths make twelve tests; bytes stays empty because nothing is read back.
// /dev/full is the Linux device that can be opened but fails each write with "no space left", so
// that error turns up only when data is written out, not on opening.
INSTANTIATE_TEST_SUITE_P(
    Paths, WriterFailures,
    testing::Combine(
        testing::Values(
            IntVector("MatlabInts", Ints, ""),
            WriterCase{
                "MatlabReals",
                [](const std::string &p) { return flim::WriteMatlabRealVector(p, "out", Reals.data(), 2); },
                ""},
            WriterCase{"IntList", [](const std::string &p) { return flim::WriteIntList(p, Ints.data(), 3); },
                       ""},
            WriterCase{"RealList",
                       [](const std::string &p) { return flim::WriteRealList(p, Reals.data(), 2); }, ""}),
        testing::Values(
            FailingPath{"MissingFolder", [](const TempFolder &f) { return f.File("gone/out.m"); }},
            FailingPath{"FolderAsPath", [](const TempFolder &f) { return f.path().string(); }},
            FailingPath{"FullDisk", [](const TempFolder &) { return std::string("/dev/full"); }})),
    [](const testing::TestParamInfo<std::tuple<WriterCase, FailingPath>> &info) {
      return std::get<0>(info.param).name + std::get<1>(info.param).name;
    });

// typedName is the name handed to the export and writtenName the file expected on disk; they
// differ where the form adds an ending.
struct VectorExportCase {
  std::string name;
  std::string typedName;
  int filterIndex;
  std::string writtenName;
  std::string bytes; // appended by one export
};

class VectorExports : public testing::TestWithParam<VectorExportCase> {};

// Exporting twice shows that both calls arrive at the same derived file, and the entry count of 1
// that none was left under the typed name.
TEST_P(VectorExports, AppendTheFormOfTheFilterToItsFile) {
  const VectorExportCase &c = GetParam();
  TempFolder folder;
  const flim::VectorForm form = flim::VectorFormOfFilter(c.filterIndex);
  ASSERT_TRUE(flim::WriteVectorExport(folder.File(c.typedName), form, Reals.data(), 2));
  ASSERT_TRUE(flim::WriteVectorExport(folder.File(c.typedName), form, Reals.data(), 2));
  EXPECT_EQ(flim::VectorExportTarget(folder.File(c.typedName), form).path, folder.File(c.writtenName));
  EXPECT_EQ(ReadBytes(folder.File(c.writtenName)), c.bytes + c.bytes);
  EXPECT_EQ(folder.EntryCount(), 1);
}

const std::string ListOfReals = "0.5\r\n1.23457e+06\r\n";
const std::string MatlabReals = "out=[0.5,1.23457e+06];\r\n";

// Only filter 2 gives the Matlab form, and it adds ".m" even to a name that has it: "trace.m"
// becomes "trace.m.m". Filters 0 and 3 fall back to the list and keep the name, so "trace.m" can
// hold a plain list.
INSTANTIATE_TEST_SUITE_P(
    Filters, VectorExports,
    testing::Values(VectorExportCase{"Txt", "trace.txt", 1, "trace.txt", ListOfReals},
                    VectorExportCase{"MFile", "trace", 2, "trace.m", MatlabReals},
                    VectorExportCase{"MFileNameEndingInM", "trace.m", 2, "trace.m.m", MatlabReals},
                    VectorExportCase{"Other", "trace", 3, "trace", ListOfReals},
                    VectorExportCase{"NoFilterList", "trace.m", 0, "trace.m", ListOfReals}),
    [](const testing::TestParamInfo<VectorExportCase> &info) { return info.param.name; });

TEST(VectorExports, AFailureSaysWhy) {
  TempFolder folder;
  const flim::Status written =
      flim::WriteVectorExport(folder.File("gone/trace"), flim::VectorForm::Matlab, Reals.data(), 2);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), std::strerror(ENOENT));
}

// A channel-sum export on a nearly full disk: the failure is reported and the file keeps only what it
// held before, without the first part of the new lines.
TEST(VectorExports, WriteErrorPartWayLeavesTheFileAsItWas) {
  TempFolder folder;
  const std::string path = folder.File("bg.txt");
  WriteBytes(path, "1\r\n2\r\n");
  // Each value takes 12 bytes with its line end, 12000 in all, far more than the 2048 allowed
  // below, so the export cannot complete.
  const std::vector<std::uint32_t> sums(1000, 4000000000u);
  std::string reason;
  // Starts as true so that the failure has to come from the call. It is declared outside the
  // block, like reason, because the limit must be gone before the results are checked and the file
  // is read.
  bool written = true;
  {
    FileSizeLimit limit(2048);
    written =
        flim::test::Written(flim::WriteVectorExport(path, flim::VectorForm::List, sums.data(), 1000), reason);
  }
  EXPECT_FALSE(written);
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(ReadBytes(path), "1\r\n2\r\n");
}

TEST(WriteFailureText, NamesTheFileAndTheReason) {
  EXPECT_EQ(flim::WriteFailureText("/tmp/x.txt", "No space left on device"),
            "Cannot write the file \"/tmp/x.txt\": No space left on device!!!");
}

} // namespace
