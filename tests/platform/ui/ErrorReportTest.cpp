/*
 * Checks how an exception leaving a handler becomes a message box. The fixture puts a fake in
 * place of the real dialogs, handlers run through RunHandler or Connect, and the tests then read
 * the boxes the fake collected. The wording of the message is checked apart from that, as a table
 * over ReportText.
 */
#include "platform/ErrorReport.h"

#include "support/ui/FakeDialogs.h"

#include <QApplication>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

struct TextRow {
  std::string name;
  QString message;
  QString expected;
};

class ReportText : public testing::TestWithParam<TextRow> {};

// The last character decides, by character code: the full stop is 0x2E, so '/' (0x2F) and '9'
// (0x39) gain one, while '!' (0x21), the quote (0x27) and ')' (0x29) do not. An empty message
// stays empty.
TEST_P(ReportText, AddsAFullStopOnlyAfterACharacterSortingAfterIt) {
  EXPECT_EQ(flim::ReportText(GetParam().message), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, ReportText,
                         testing::Values(TextRow{"Letter", "'abc' is not a valid floating point value",
                                                 "'abc' is not a valid floating point value."},
                                         TextRow{"Digit", "value 9", "value 9."},
                                         TextRow{"Exclamation", "Refused!!!", "Refused!!!"},
                                         TextRow{"FullStop", "Done.", "Done."},
                                         TextRow{"Quote", "'x'", "'x'"}, TextRow{"Parenthesis", "(x)", "(x)"},
                                         TextRow{"Slash", "a/", "a/."}, TextRow{"Empty", "", ""}),
                         [](const auto &info) { return info.param.name; });

class ErrorReport : public testing::Test {
protected:
  void SetUp() override { flim::SetErrorReportDialogs(&fake); }
  // The fake is a member of the fixture, so its pointer is withdrawn before the fixture is
  // destroyed.
  void TearDown() override { flim::SetErrorReportDialogs(nullptr); }
  flim::test::FakeDialogs fake;
};

TEST_F(ErrorReport, AnEscapingErrorIsShownWithTheApplicationTitle) {
  bool after = false;
  flim::RunHandler([&] {
    throw flim::PlatformError("Logarithmic Axis Min and Max values should be >= 0");
    after = true;
  });
  EXPECT_FALSE(after);
  ASSERT_EQ(fake.boxes.size(), 1u);
  EXPECT_EQ(fake.boxes[0].text, "Logarithmic Axis Min and Max values should be >= 0.");
  EXPECT_EQ(fake.boxes[0].title, QApplication::applicationName());
  EXPECT_EQ(fake.boxes[0].title, "FLIM");
}

TEST_F(ErrorReport, AHandlerThatReturnsShowsNothing) {
  int runs = 0;
  flim::RunHandler([&] { ++runs; });
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(fake.boxes.empty());
}

TEST_F(ErrorReport, AForeignExceptionIsReportedToo) {
  // An int has no what() to show, so just the box and its title are checked.
  flim::RunHandler([] { throw 42; });
  ASSERT_EQ(fake.boxes.size(), 1u);
  EXPECT_EQ(fake.boxes[0].title, "FLIM");
}

TEST_F(ErrorReport, AConnectedHandlerFailsAndTheWindowGoesOn) {
  QPushButton button("Go");
  button.show();
  int clicks = 0;
  flim::Connect(&button, &QPushButton::clicked, &button, [&] {
    ++clicks;
    throw std::runtime_error("'x' is not a valid floating point value");
  });
  QTest::mouseClick(&button, Qt::LeftButton);
  // The second click shows that the connection outlives the first exception.
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(clicks, 2);
  ASSERT_EQ(fake.boxes.size(), 2u);
  EXPECT_EQ(fake.boxes[1].text, "'x' is not a valid floating point value.");
}

TEST_F(ErrorReport, ConnectHandsTheSignalsArgumentsToAHandlerThatTakesThem) {
  QSpinBox box;
  // Starts at a value the signal will not deliver, so a handler that never ran would show.
  int seen = -1;
  int plain = 0;
  flim::Connect(&box, &QSpinBox::valueChanged, &box, [&](int value) { seen = value; });
  flim::Connect(&box, &QSpinBox::valueChanged, &box, [&] { ++plain; });
  box.setValue(7);
  EXPECT_EQ(seen, 7);
  EXPECT_EQ(plain, 1);
}

} // namespace
