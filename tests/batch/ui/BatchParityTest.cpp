// flim-batch against the window: for the same inputs and selection, each command writes byte for byte
// the file that the window's handler writes, and refuses a save with the window's message.
#include "app/FLIMForm.h"
#include "app/Trace_form.h"
#include "batch/BatchRun.h"
#include "platform/Chart.h"
#include "platform/Edit.h"
#include "platform/NumberText.h"
#include "support/TempFolder.h"
#include "support/ui/FormHarness.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using flim::test::FormHarness;
using flim::test::SdtFixture;

constexpr int Side = 4;
constexpr int Channels = 5;

// Photon sums 1000 (pixel 3), 700 (pixel 7) and 699 (pixel 8), so that a portion of 0.7 separates 700 from
// 699 only in extended precision; peak counts 400, 700 and 699; a pixel of no counts at all (10).
SdtFixture Sample() {
  auto fixture = flim::test::ImageFixture(Side, Side, Channels, [](int p, int c) -> std::uint16_t {
    switch (p) {
    case 3:
      return static_cast<std::uint16_t>(c < 4 ? 400 - 100 * c : 0);
    case 7:
      return c == 0 ? 700 : 0;
    case 8:
      return c == 1 ? 699 : 0;
    case 10:
      return 0;
    default:
      return static_cast<std::uint16_t>((p * 13 + c * 7) % 40);
    }
  });
  fixture.timeRange = 1.25e-8f;
  return fixture;
}

// The same in a block of 32-bit counts, pixel 12 far beyond 16 bits.
SdtFixture WideSample() {
  SdtFixture fixture = Sample();
  fixture.counts32.assign(fixture.counts.begin(), fixture.counts.end());
  for (int c = 0; c < Channels; ++c)
    fixture.counts32[12 * Channels + c] = 100000u + 70000u * static_cast<unsigned>(c);
  fixture.counts.clear();
  return fixture;
}

// A full-range count at pixel 5, channel 1.
SdtFixture Image(int channels, std::uint16_t base) {
  return flim::test::ImageFixture(Side, Side, channels, [base](int p, int c) {
    return p == 5 && c == 1 ? std::uint16_t{65535} : static_cast<std::uint16_t>(base + p * 3 + c);
  });
}

SdtFixture OneCurve() {
  return flim::test::CurveFixture({9, 8, 7, 6, 5});
}

enum class Export { Pixels, Ref, Bg, Save, Sum };

struct ParityCase {
  std::string name = {};
  Export command = Export::Pixels;
  std::vector<std::string> select = {};     // --select values, each also done in the window
  bool peak = false;                        // "Max counts" in the window, --mode peak
  bool matlab = false;                      // the "M file" type, --matlab
  std::optional<SdtFixture> set = {};       // the REF of ref, the BG of bg and save --background
  std::optional<SdtFixture> reference = {}; // save: --scatter, or --reference with the lifetime
  bool asReference = false;
  std::string lifetime = {};
  std::vector<int> levels = {}; // sum: levels typed into the trace window and subtracted in turn
  bool refused = false;         // the checks of "Save" stop it with a message
  bool wide = false;            // the sample's counts go beyond 16 bits
};

// Rows print as their names in failure reports.
void PrintTo(const ParityCase &row, std::ostream *out) {
  *out << row.name;
}

QString Decimal(const std::string &text) {
  return QString::fromStdString(text).replace('.', flim::DecimalSeparator());
}

void Click(QPushButton *button) {
  QTest::mouseClick(button, Qt::LeftButton);
}

// A --select value done as the user does it: "Select" with the portion typed in, clicks on the cells, or
// for every pixel a portion below 0 (the dark pixel too: its intensity 0 is above any negative threshold).
void SelectInWindow(FormHarness &h, const std::string &step) {
  if (step.starts_with("pixels:")) {
    std::string_view list = std::string_view(step).substr(7);
    while (!list.empty()) {
      int index = 0;
      const auto [end, error] = std::from_chars(list.data(), list.data() + list.size(), index);
      ASSERT_EQ(error, std::errc());
      h.ClickCell(index % Side, index / Side);
      list.remove_prefix(static_cast<std::size_t>(end - list.data()));
      if (!list.empty())
        list.remove_prefix(1);
    }
    return;
  }
  h.form->EdPortion->setText(step == "all" ? "-1" : Decimal(step.substr(8)));
  Click(h.form->BitBtn6);
}

class Parity : public testing::TestWithParam<ParityCase> {
protected:
  void SetUp() override {
    trace_ = std::make_unique<TFtrace>(*h_.form, h_.dialogs);
    h_.form->Ftrace = trace_.get();
  }
  void TearDown() override {
    h_.form->Ftrace = nullptr;
    trace_.reset();
  }

  // The inputs loaded into the window, and the same files as flim-batch arguments.
  std::vector<std::string> LoadInputs(const ParityCase &row) {
    const SdtFixture sample = row.wide ? WideSample() : Sample();
    h_.LoadSample(sample);
    std::vector<std::string> arguments{flim::test::WriteSdt(sample, "sample.sdt")};
    if (row.set && (row.command == Export::Ref)) {
      h_.LoadReference(*row.set);
      arguments.push_back(flim::test::WriteSdt(*row.set, "ref.sdt"));
    } else if (row.set && row.command == Export::Bg) {
      h_.LoadBackground(*row.set);
      arguments.push_back(flim::test::WriteSdt(*row.set, "bg.sdt"));
    } else if (row.set) {
      h_.LoadBackground(*row.set);
      arguments.insert(arguments.end(), {"--background", flim::test::WriteSdt(*row.set, "bg.sdt")});
    }
    if (row.reference) {
      h_.LoadReference(*row.reference, row.asReference);
      const std::string path = flim::test::WriteSdt(*row.reference, "ref.sdt");
      arguments.insert(arguments.end(), {row.asReference ? "--reference" : "--scatter", path});
      if (row.asReference) {
        h_.form->Edit2->setText(Decimal(row.lifetime));
        arguments.insert(arguments.end(), {"--lifetime", row.lifetime});
      }
    }
    return arguments;
  }

  void Settle() { ASSERT_TRUE(flim::ProcessPendingRedraws(*trace_->Chart1)) << "the redraws never settle"; }

  // "ExportSumPix", then each level typed into the level field and subtracted; answers the levels that
  // "Subtract BG" took off, as the track bar made them.
  std::vector<double> SumAndSubtract(const std::vector<int> &levels) {
    Click(h_.form->BitBtn8);
    Settle();
    std::vector<double> taken;
    for (const int level : levels) {
      trace_->Edit3->setFocus();
      trace_->Edit3->selectAll();
      QTest::keyClick(trace_->Edit3, Qt::Key_Backspace);
      QTest::keyClicks(trace_->Edit3, QString::number(level));
      Settle();
      taken.push_back(h_.form->bgLevel);
      Click(trace_->Button1);
      Settle();
    }
    return taken;
  }

  // Runs the row's command in the window, writing to path.
  std::vector<std::string> RunWindow(const ParityCase &row, const std::string &path) {
    const int filter = row.matlab ? 2 : 1;
    const QString name = QString::fromStdString(path);
    switch (row.command) {
    case Export::Pixels:
      h_.dialogs.Accept(name);
      Click(h_.form->BitBtn3);
      return {"pixels"};
    case Export::Ref:
      h_.dialogs.Accept(name, filter);
      Click(h_.form->BitBtn4);
      return {"ref"};
    case Export::Bg:
      h_.dialogs.Accept(name, filter);
      Click(h_.form->BitBtn5);
      return {"bg"};
    case Export::Save:
      h_.dialogs.Accept(name);
      Click(h_.form->BitBtn1);
      return {"save"};
    case Export::Sum:
      break;
    }
    std::vector<std::string> command{"sum"};
    for (const double level : SumAndSubtract(row.levels)) {
      char text[32];
      command.insert(command.end(), {"--bg", std::string(text, std::to_chars(text, text + 32, level).ptr)});
    }
    h_.dialogs.Accept(name, filter);
    Click(trace_->Button2);
    return command;
  }

  FormHarness h_;
  std::unique_ptr<TFtrace> trace_;
};

TEST_P(Parity, BatchWritesWhatTheWindowWrites) {
  const ParityCase &row = GetParam();
  flim::test::TempFolder folder;
  const std::vector<std::string> inputs = LoadInputs(row);
  if (row.peak)
    h_.Choose(h_.form->mMaxCnt);
  for (const std::string &step : row.select)
    SelectInWindow(h_, step);
  std::vector<std::string> arguments = RunWindow(row, folder.File("window"));
  arguments.insert(arguments.end(), inputs.begin(), inputs.end());
  for (const std::string &step : row.select)
    arguments.insert(arguments.end(), {"--select", step});
  if (row.peak)
    arguments.insert(arguments.end(), {"--mode", "peak"});
  if (row.matlab)
    arguments.push_back("--matlab");
  arguments.insert(arguments.end(), {"-o", folder.File("batch")});
  const auto run = flim::test::RunBatch(arguments);

  const std::string ending = row.matlab ? ".m" : "";
  ASSERT_EQ(h_.dialogs.boxes.size(), row.refused ? 1u : 0u);
  if (row.refused) {
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "flim-batch: " + inputs[0] + ": " + h_.dialogs.boxes[0].text.toStdString() + "\n");
    EXPECT_EQ(folder.EntryCount(), 0) << "a refused save writes nothing, in the window and in the batch";
    return;
  }
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // nothing selected in the window is no --select at all on the command line, which says so
  EXPECT_EQ(run.err, row.select.empty() ? flim::test::NothingSelected : "");
  ASSERT_TRUE(std::filesystem::exists(folder.File("window" + ending)));
  EXPECT_EQ(flim::test::ReadBytes(folder.File("batch" + ending)),
            flim::test::ReadBytes(folder.File("window" + ending)));
  EXPECT_EQ(folder.EntryCount(), 2);
}

std::vector<ParityCase> Rows() {
  std::vector<ParityCase> rows;
  const std::vector<std::pair<std::string, std::vector<std::string>>> selections{
      {"Portion", {"portion:0.3"}}, {"Pixels", {"pixels:0,5,10,15,6"}}, {"All", {"all"}}};
  const std::vector<std::pair<std::string, Export>> commands{{"Pixels", Export::Pixels},
                                                             {"Ref", Export::Ref},
                                                             {"Bg", Export::Bg},
                                                             {"Save", Export::Save},
                                                             {"Sum", Export::Sum}};
  for (const auto &[commandName, command] : commands) {
    for (const auto &[selectionName, select] : selections) {
      ParityCase row{.name = commandName + "Of" + selectionName, .command = command, .select = select};
      if (command == Export::Ref || command == Export::Bg)
        row.set = Image(Channels, 100);
      rows.push_back(row);
    }
  }
  const auto more = {
      ParityCase{.name = "PixelsOfNothingSelected", .command = Export::Pixels, .select = {}},
      ParityCase{.name = "SaveOfNothingSelected", .command = Export::Save, .select = {}},
      ParityCase{
          .name = "SaveOfPortionAndPixels", .command = Export::Save, .select = {"portion:0.6", "pixels:1,2"}},
      ParityCase{.name = "SaveOfPortionAtTheEdge", .command = Export::Save, .select = {"portion:0.7"}},
      ParityCase{.name = "PixelsOfPortionAtTheEdge", .command = Export::Pixels, .select = {"portion:0.7"}},
      ParityCase{
          .name = "SaveOfWideCounts", .command = Export::Save, .select = {"portion:0.2"}, .wide = true},
      ParityCase{.name = "PixelsOfWideCounts", .command = Export::Pixels, .select = {"all"}, .wide = true},
      ParityCase{.name = "SumOfWideCounts", .command = Export::Sum, .select = {"all"}, .wide = true},
      ParityCase{.name = "SaveInPeakMode", .command = Export::Save, .select = {"portion:0.5"}, .peak = true},
      ParityCase{
          .name = "PixelsInPeakMode", .command = Export::Pixels, .select = {"portion:0.5"}, .peak = true},
      ParityCase{.name = "RefAsMatlab",
                 .command = Export::Ref,
                 .select = {"portion:0.3"},
                 .matlab = true,
                 .set = Image(Channels, 7)},
      ParityCase{.name = "RefOfOneCurve", .command = Export::Ref, .select = {"pixels:3"}, .set = OneCurve()},
      ParityCase{
          .name = "BgAsMatlab", .command = Export::Bg, .select = {"all"}, .matlab = true, .set = Image(3, 9)},
      ParityCase{.name = "BgOfOneCurveWithPixelZero",
                 .command = Export::Bg,
                 .select = {"pixels:0"},
                 .set = OneCurve()},
      ParityCase{.name = "SumAsMatlab", .command = Export::Sum, .select = {"portion:0.2"}, .matlab = true},
      ParityCase{.name = "SumLessTwoLevels", .command = Export::Sum, .select = {"all"}, .levels = {20, 15}},
      ParityCase{.name = "SaveCheckedAgainstBackgroundAndScatter",
                 .command = Export::Save,
                 .select = {"portion:0.3"},
                 .set = Image(Channels, 1),
                 .reference = Image(Channels, 2)},
      ParityCase{.name = "SaveWithReferenceLifetime",
                 .command = Export::Save,
                 .select = {"all"},
                 .reference = OneCurve(),
                 .asReference = true,
                 .lifetime = "2.5"},
      ParityCase{.name = "SaveRefusedForABackgroundOfOneCurve",
                 .command = Export::Save,
                 .select = {"all"},
                 .set = OneCurve(),
                 .refused = true},
      ParityCase{.name = "SaveRefusedForAReferenceOfOtherChannels",
                 .command = Export::Save,
                 .select = {"all"},
                 .reference = Image(3, 2),
                 .refused = true},
      ParityCase{.name = "SaveRefusedWithoutALifetime",
                 .command = Export::Save,
                 .select = {"all"},
                 .reference = OneCurve(),
                 .asReference = true,
                 .lifetime = "-",
                 .refused = true},
  };
  rows.insert(rows.end(), more.begin(), more.end());
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Batch, Parity, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<ParityCase> &info) { return info.param.name; });

} // namespace
