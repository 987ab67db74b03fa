// The progress of a load holds the hook it was given, a temporary one included, for as long as the load.
#include "data/LoadProgress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using flim::LoadProgress;

struct Asked {
  std::vector<std::int64_t> done;
  std::int64_t total = -1;
};

TEST(LoadProgress, KeepsAHookGivenAsATemporaryAlive) {
  auto asked = std::make_shared<Asked>();
  const std::weak_ptr<Asked> watch = asked;
  LoadProgress progress(
      [held = std::move(asked)](std::int64_t done, std::int64_t total) {
        held->done.push_back(done);
        held->total = total;
        return done < 2 * LoadProgress::kStep;
      },
      100);
  // the temporary and the caller's pointer are gone: only the progress's copy holds the record
  ASSERT_FALSE(watch.expired());
  EXPECT_TRUE(progress.hooked());
  EXPECT_TRUE(progress.Advance(LoadProgress::kStep - 1));
  EXPECT_TRUE(progress.Advance(1));
  EXPECT_FALSE(progress.Advance(LoadProgress::kStep));
  EXPECT_TRUE(progress.stopped());
  const std::shared_ptr<Asked> record = watch.lock();
  EXPECT_EQ(record->done, (std::vector<std::int64_t>{LoadProgress::kStep, 2 * LoadProgress::kStep}));
  EXPECT_EQ(record->total, 100);
}

TEST(LoadProgress, WithoutAHookNeverStops) {
  LoadProgress progress({}, 100);
  EXPECT_FALSE(progress.hooked());
  EXPECT_TRUE(progress.Advance(10 * LoadProgress::kStep));
  EXPECT_FALSE(progress.stopped());
}

} // namespace
