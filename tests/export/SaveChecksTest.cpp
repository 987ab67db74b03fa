/*
 * Checks the test made before a save: whether the background and reference sets fit the sample,
 * and whether a reference lifetime was given where one is needed. Each row builds three sets from
 * bare shapes, passes them with the chosen options to CheckSave and compares the message, or its
 * absence. As the first failure is the one answered, some rows break several rules at once to fix
 * the order.
 */
#include "export/SaveChecks.h"

#include "data/FlimImage.h"

#include "support/SdtBuilder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace {

struct Shape {
  int width = 0; // 0: nothing loaded
  int height = 0;
  int channels = 0;
};

// A width of 0 returns the set without loading anything. The counts p + c are arbitrary, since the
// expectations depend on the shapes alone.
std::unique_ptr<CFlimImage> SetOf(const Shape &shape) {
  auto set = std::make_unique<CFlimImage>();
  if (shape.width == 0)
    return set;
  const auto fixture = flim::test::ImageFixture(shape.width, shape.height, shape.channels, [](int p, int c) {
    return static_cast<std::uint16_t>(p + c);
  });
  EXPECT_TRUE(flim::test::LoadFixture(*set, fixture)) << set->loadError();
  return set;
}

const Shape Sample{2, 2, 3};
const Shape OneCurve{1, 1, 3};

// The values fill SaveOptions by position, so the order here must match the order of its members;
// swapped flags would still compile. Leaving out the lifetime means none was entered, which
// differs from entering 0.
flim::SaveOptions Options(bool background, bool convolution, bool scatter, bool reference,
                          std::optional<double> lifetime = std::nullopt) {
  return {background, convolution, scatter, reference, lifetime};
}

struct CheckCase {
  std::string name;
  // The reference comes before the background in a row, and {} stands for a set that is not
  // loaded.
  Shape reference;
  Shape background;
  flim::SaveOptions options;
  std::optional<std::string> message; // none: the save goes on
};

// The message of a refused save, none when it may go on.
std::optional<std::string> MessageOf(const flim::Status &checked) {
  return checked ? std::nullopt : std::optional<std::string>(checked.error());
}

class SaveCheckRows : public testing::TestWithParam<CheckCase> {};

TEST_P(SaveCheckRows, AnswerTheFirstFailingMessage) {
  const CheckCase &c = GetParam();
  const auto sample = SetOf(Sample);
  const auto reference = SetOf(c.reference);
  const auto background = SetOf(c.background);
  EXPECT_EQ(MessageOf(flim::CheckSave(*sample, *reference, *background, c.options)), c.message);
}

// These texts are compared character for character with the answers of CheckSave.
const std::string Dimensions = "Image dimentions must agree!!!";
const std::string Channels = "Number of cannels must agree!!!";
const std::string Lifetime = "You must enter correct reference life time!!!";

// Size means the number of pixels: a 4 x 1 background fits the 2 x 2 sample. A single curve is
// accepted for scatter and reference but not as a background. The background is checked first, and
// size comes before lifetime. Scatter and reference matter only together with convolution, and any
// entered lifetime passes, even 0 or -2.
INSTANTIATE_TEST_SUITE_P(
    Rows, SaveCheckRows,
    testing::Values(
        CheckCase{
            "NothingAskedIgnoresUnfitSets", {3, 3, 1}, {3, 3, 1}, Options(false, false, false, false), {}},
        CheckCase{"BackgroundNotLoaded", {}, {}, Options(true, false, false, false), Dimensions},
        CheckCase{"BackgroundMatching", {}, {2, 2, 3}, Options(true, false, false, false), {}},
        CheckCase{"BackgroundSamePixelsOtherShape", {}, {4, 1, 3}, Options(true, false, false, false), {}},
        CheckCase{"BackgroundOtherChannels", {}, {2, 2, 4}, Options(true, false, false, false), Channels},
        CheckCase{"BackgroundOneCurve", {}, OneCurve, Options(true, false, false, false), Dimensions},
        CheckCase{
            "BackgroundBeforeReference", {3, 3, 3}, {2, 2, 4}, Options(true, true, true, false), Channels},
        CheckCase{"ConvolutionWithoutChoice", {3, 3, 1}, {}, Options(false, true, false, false), {}},
        CheckCase{"ScatterOneCurveFitsAnySize", OneCurve, {}, Options(false, true, true, false), {}},
        CheckCase{"ScatterOneCurveOtherChannels", {1, 1, 4}, {}, Options(false, true, true, false), Channels},
        CheckCase{"ScatterOtherSize", {3, 3, 3}, {}, Options(false, true, true, false), Dimensions},
        CheckCase{"ScatterNeedsNoLifetime", {2, 2, 3}, {}, Options(false, true, true, false), {}},
        CheckCase{"ReferenceWithoutLifetime", OneCurve, {}, Options(false, true, false, true), Lifetime},
        CheckCase{"ReferenceLifetimeZero", OneCurve, {}, Options(false, true, false, true, 0.0), {}},
        CheckCase{"ReferenceLifetimeNegative", OneCurve, {}, Options(false, true, false, true, -2.0), {}},
        CheckCase{
            "ReferenceSizeBeforeLifetime", {3, 3, 3}, {}, Options(false, true, false, true), Dimensions},
        CheckCase{"ReferenceWithoutConvolution", {3, 3, 3}, {}, Options(false, false, false, true), {}}),
    [](const testing::TestParamInfo<CheckCase> &info) { return info.param.name; });

// Unloaded sets agree with each other in size and channels, so the save may go on; a loaded
// background of 4 pixels does not match a sample without any.
TEST(SaveCheckRows, WithoutASampleOnlyUnloadedSetsAgree) {
  const CFlimImage none;
  const auto loaded = SetOf(Sample);
  EXPECT_EQ(MessageOf(flim::CheckSave(none, none, none, Options(true, true, false, true, 1.0))),
            std::nullopt);
  EXPECT_EQ(MessageOf(flim::CheckSave(none, none, *loaded, Options(true, false, false, false))), Dimensions);
}

} // namespace
