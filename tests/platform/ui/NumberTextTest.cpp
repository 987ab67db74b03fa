/*
 * Checks the conversion between text and floating-point numbers in both directions. Two tables
 * pass the decimal separator explicitly and so do not depend on the locale; a round trip then
 * feeds the output of RealToText back to TextToReal. The last tests use the overloads without a
 * separator, which follow the default QLocale and throw PlatformError on refused text instead of
 * returning false.
 */
#include "platform/NumberText.h"
#include "platform/ErrorReport.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct ReadRow {
  const char *name;
  const char *text;
  char separator;
  bool accepted;
  double value;
};

// GoogleTest prints a failing parameter through this operator, so the report shows the row's name.
std::ostream &operator<<(std::ostream &out, const ReadRow &row) {
  return out << row.name;
}

class TextToRealRows : public testing::TestWithParam<ReadRow> {};

TEST_P(TextToRealRows, FollowsTheGrammar) {
  const ReadRow &row = GetParam();
  // A value no row expects, so the refused rows can tell whether the output was written to.
  double value = -12345;
  const bool accepted = flim::TextToReal(QString::fromUtf8(row.text), QChar(row.separator), value);
  ASSERT_EQ(accepted, row.accepted) << '"' << row.text << '"';
  if (row.accepted)
    EXPECT_EQ(value, row.value);
  else
    EXPECT_EQ(value, -12345) << "a refused text leaves the value alone";
}

// Spaces around the number are accepted, but a tab or an inner space is not. Digits may be missing
// on either side of the separator, or on both, which reads as 0, but not in the exponent. Range
// errors differ by direction: 1E400 is refused, while 1E-400 is accepted as 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextToRealRows,
    testing::Values(
        ReadRow{"Integer", "1000", '.', true, 1000}, ReadRow{"Fraction", "1000.5", '.', true, 1000.5},
        ReadRow{"CommaSeparator", "1000,5", ',', true, 1000.5},
        ReadRow{"PointUnderCommaLocale", "1000.5", ',', false, 0},
        ReadRow{"CommaUnderPointLocale", "1,5", '.', false, 0},
        ReadRow{"ThousandsGrouping", "1,000.5", '.', false, 0},
        ReadRow{"LeadingAndTrailingSpaces", "  -250  ", '.', true, -250},
        ReadRow{"PlusSign", "+7", '.', true, 7}, ReadRow{"NoIntegerDigits", ".5", '.', true, 0.5},
        ReadRow{"NoFractionDigits", "5.", '.', true, 5}, ReadRow{"LoneSeparator", ".", '.', true, 0},
        ReadRow{"SignedLoneSeparator", "-.", '.', true, 0}, ReadRow{"Exponent", "1E-5", '.', true, 1e-5},
        ReadRow{"SmallExponent", "2.5e+3", '.', true, 2500},
        ReadRow{"ExponentWithoutDigits", "1E", '.', false, 0},
        ReadRow{"ExponentWithoutMantissa", "E5", '.', false, 0}, ReadRow{"Empty", "", '.', false, 0},
        ReadRow{"OnlySpaces", "   ", '.', false, 0}, ReadRow{"LoneMinus", "-", '.', false, 0},
        ReadRow{"Letters", "abc", '.', false, 0}, ReadRow{"TrailingLetter", "12x", '.', false, 0},
        ReadRow{"SpaceInside", "1 2", '.', false, 0}, ReadRow{"TwoSeparators", "1.2.3", '.', false, 0},
        ReadRow{"Tab", "\t1", '.', false, 0}, ReadRow{"Infinity", "inf", '.', false, 0},
        ReadRow{"NotANumber", "nan", '.', false, 0}, ReadRow{"Hexadecimal", "0x10", '.', false, 0},
        ReadRow{"TooLarge", "1E400", '.', false, 0}, ReadRow{"TooLargeNegative", "-1E400", '.', false, 0},
        ReadRow{"UnderflowIsZero", "1E-400", '.', true, 0},
        ReadRow{"LargestDouble", "1.7976931348623157E308", '.', true, std::numeric_limits<double>::max()}),
    [](const auto &info) { return std::string(info.param.name); });

struct WriteRow {
  const char *name;
  double value;
  char separator;
  const char *text;
};

std::ostream &operator<<(std::ostream &out, const WriteRow &row) {
  return out << row.name;
}

class RealToTextRows : public testing::TestWithParam<WriteRow> {};

TEST_P(RealToTextRows, WritesTheGeneralForm) {
  const WriteRow &row = GetParam();
  EXPECT_EQ(flim::RealToText(row.value, QChar(row.separator)).toStdString(), row.text);
}

// Values are written with at most 15 significant digits, so 0.1 + 0.2 gives 0.3. The exponent form
// starts at 1E15 and below 0.0001. Rounding comes before that choice: 999999999999999.9 rounds up
// to 1E15 and takes the exponent form, though the value itself is smaller. Negative zero loses its
// sign.
INSTANTIATE_TEST_SUITE_P(
    Values, RealToTextRows,
    testing::Values(WriteRow{"Zero", 0, '.', "0"}, WriteRow{"NegativeZero", -0.0, '.', "0"},
                    WriteRow{"Thousand", 1000, '.', "1000"}, WriteRow{"Negative", -250, '.', "-250"},
                    WriteRow{"Fraction", 12.5, '.', "12.5"}, WriteRow{"CommaFraction", 12.5, ',', "12,5"},
                    WriteRow{"TenThousandth", 0.0001, '.', "0.0001"},
                    WriteRow{"HundredThousandth", 0.00001, '.', "1E-5"},
                    WriteRow{"NegativeSmall", -0.000012, ',', "-1,2E-5"},
                    WriteRow{"TenToFifteen", 1e15, '.', "1E15"},
                    WriteRow{"FifteenDigits", 123456789012345, '.', "123456789012345"},
                    WriteRow{"SixteenDigitsRound", 1234567890123456, '.', "1.23456789012346E15"},
                    WriteRow{"RoundedToFifteen", 0.1 + 0.2, '.', "0.3"},
                    WriteRow{"TwoThirds", 2.0 / 3, '.', "0.666666666666667"},
                    WriteRow{"LevelOfPosition", 1001, '.', "1001"}, WriteRow{"Half", 1000.5, ',', "1000,5"},
                    WriteRow{"Big", 1.5e300, '.', "1.5E300"},
                    WriteRow{"RoundsUpToNextPower", 999999999999999.9, '.', "1E15"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RealText, RoundTripsWithTheSameSeparator) {
  for (double value : {1234.5678, -0.000123, 6.02214076e23, 5000.0, 1.0 / 7}) {
    for (char separator : {'.', ','}) {
      double back = 0;
      const QString text = flim::RealToText(value, QChar(separator));
      ASSERT_TRUE(flim::TextToReal(text, QChar(separator), back)) << text.toStdString();
      // Fifteen digits cannot restore each double exactly. Rounding moves a value by at most half
      // a unit of the fifteenth digit, a relative error of up to 5e-15, which this tolerance
      // covers.
      EXPECT_NEAR(back, value, std::fabs(value) * 1e-14) << text.toStdString();
    }
  }
}

class UserLocale : public testing::Test {
protected:
  // The default locale is shared by the whole process, so it is put back for the tests that
  // follow.
  void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

TEST_F(UserLocale, ConversionsUseTheUsersSeparator) {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(flim::DecimalSeparator(), QChar(','));
  EXPECT_EQ(flim::TextToReal("1000,5"), 1000.5);
  EXPECT_EQ(flim::RealToText(12.5), "12,5");
  // The point is the German grouping sign, yet it is refused and not skipped, which would have
  // turned 1000.5 into 10005.
  EXPECT_THROW(flim::TextToReal("1000.5"), flim::PlatformError);
}

TEST_F(UserLocale, RefusalNamesTheText) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  try {
    flim::TextToReal("12 abc");
    FAIL() << "no error raised";
  } catch (const flim::PlatformError &error) {
    // The message ends without a full stop; ReportText adds one when the error is shown.
    EXPECT_STREQ(error.what(), "'12 abc' is not a valid floating point value");
  }
  EXPECT_EQ(flim::TextToReal(" 2.5e1 "), 25);
}

} // namespace
