/*
 * Loads a small generated image into the main form, opens the file information dialog and checks
 * its text table row by row. The expected values come from the same count function that filled the
 * image, so nothing is read back from the form to build them. The two parameter cases run the
 * check with small photon sums and with sums too large for 16 bits.
 */
#include "app/FLIMForm.h"
#include "platform/TextDialog.h"
#include "support/ui/FormHarness.h"

#include <QAction>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using flim::test::FormHarness;

// The table line that starts with what, split at its runs of spaces.
QStringList Row(const QString &table, const QString &what) {
  // Two spaces after the label stop a longer label from matching, and splitting only at two or
  // more keeps a cell such as "2 x 2 pixels" whole. Without a match the list is empty, so the
  // comparison fails.
  for (const QString &line : table.split('\n'))
    if (line.startsWith(what + "  "))
      return line.split(QRegularExpression("\\s{2,}"));
  return {};
}

struct TableCase {
  std::string name;
  int base; // every count of pixel p and channel c is base + p + c
  int channels;
};

class FileInfoTable : public testing::TestWithParam<TableCase> {};

TEST_P(FileInfoTable, ShowsTheTrueIntensityRangeWithTheRawNames) {
  const TableCase &c = GetParam();
  const auto count = [&c](int p, int ch) { return static_cast<std::uint16_t>(c.base + p + ch); };
  auto fixture = flim::test::ImageFixture(2, 2, c.channels, count);
  // Four channels span 1 ns, which gives the 0.25 ns expected below.
  fixture.timeRange = static_cast<float>(c.channels) * 0.25e-9f;
  FormHarness h;
  h.LoadSample(fixture, "table.sdt");
  h.Choose(h.form->mFileInfo);
  const QString text = h.form->FileInfoDialog->Text();
  // Photon sums of the 4 pixels, from the counts written.
  std::vector<std::int64_t> sums;
  // Base 1 gives sums from 1+2+3+4 = 10 to 4+5+6+7 = 22; base 30000 gives 120006 to 120018.
  for (int p = 0; p < 4; ++p) {
    std::int64_t sum = 0;
    for (int ch = 0; ch < c.channels; ++ch)
      sum += count(p, ch);
    sums.push_back(sum);
  }
  const auto [low, high] = std::minmax_element(sums.begin(), sums.end());
  EXPECT_EQ(Row(text, "Smallest intensity"),
            (QStringList{"Smallest intensity", QString::number(*low), "minimum of intensity"}))
      << text.toStdString();
  EXPECT_EQ(Row(text, "Largest intensity"),
            (QStringList{"Largest intensity", QString::number(*high), "maxIntensity"}));
  EXPECT_EQ(Row(text, "Image size"), (QStringList{"Image size", "2 x 2 pixels", "width x height"}));
  EXPECT_EQ(Row(text, "Time channels"),
            (QStringList{"Time channels", QString::number(c.channels), "channelCount"}));
  EXPECT_EQ(Row(text, "Channel width"), (QStringList{"Channel width", "0.25 ns", "channelWidth"}));
  h.form->FileInfoDialog->close();
}

INSTANTIATE_TEST_SUITE_P(Samples, FileInfoTable,
                         testing::Values(TableCase{"SmallCounts", 1, 4},
                                         // every pixel above 65000 photons
                                         TableCase{"EveryPixelAbove65000", 30000, 4}),
                         [](const testing::TestParamInfo<TableCase> &info) { return info.param.name; });

} // namespace
