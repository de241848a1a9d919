// The one progress throttle of verify, repair, optimize, upgrade and copies.
#include "engine/base/progress_throttle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnex::testing {
namespace {

struct TRun {
  int32_t step_size;  // 100 / the session's progress steps
  bool start;
  int64_t total;
  std::vector<int32_t> expected;  // after every unit 1..total, then Finish
};

std::vector<int32_t> Reported(const TRun& run) {
  std::vector<int32_t> seen;
  TProgressThrottle progress(run.step_size, [&seen](int32_t p) { seen.push_back(p); });
  if (run.start) progress.Start();
  for (int64_t done = 1; done <= run.total; ++done) progress.Advance(done, run.total);
  progress.Finish();
  progress.Finish();  // 100 is reported once
  return seen;
}

TEST(ProgressThrottleTest, StepsTruncateAndOnlyFinishReportsHundred) {
  const TRun runs[] = {
      {5, false, 7, {14, 28, 42, 57, 71, 85, 100}},  // percentages are truncated
      {20, false, 7, {28, 57, 85, 100}},
      {50, false, 7, {57, 100}},
      {100, false, 7, {100}},           // no steps: the end only
      {20, true, 3, {0, 33, 66, 100}},  // 3 of 3 is not yet the end
      {20, true, 0, {0, 100}},          // nothing to count
      {0, false, 3, {33, 66, 100}},     // a step below 1 counts as 1
      {5, false, 100, {5,  10, 15, 20, 25, 30, 35, 40, 45, 50,
                       55, 60, 65, 70, 75, 80, 85, 90, 95, 100}},
  };
  for (const TRun& run : runs) {
    EXPECT_EQ(Reported(run), run.expected) << "step " << run.step_size << ", total " << run.total;
  }
}

TEST(ProgressThrottleTest, ExactIntegerPercentagesAndOverrunsCountAsTheTotal) {
  std::vector<int32_t> seen;
  TProgressThrottle progress(1, [&seen](int32_t p) { seen.push_back(p); });
  progress.Advance(29, 100);   // 29, where 0.29 * 100.0 in doubles gives 28
  progress.Advance(250, 100);  // past the total: 100, which is Finish's
  EXPECT_EQ(seen, (std::vector<int32_t>{29}));
  EXPECT_EQ(progress.Last(), 29);
}

TEST(ProgressThrottleTest, FileCopiesRoundToTheNearest) {
  std::vector<int32_t> seen;
  TProgressThrottle progress(
      20, [&seen](int32_t p) { seen.push_back(p); }, TPercentRounding::kNearest);
  progress.Start();
  for (int64_t done : {1, 2, 3}) progress.Advance(done * 199, 600);  // 33.2, 66.3, 99.5
  progress.Finish();
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 33, 66, 100}));
}

}  // namespace
}  // namespace varnex::testing
