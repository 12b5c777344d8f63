// Raising the limit on open files.
#include "base/open_files.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

namespace base {
namespace {

// Puts the soft limit back as it was.
class OpenFileLimitTest : public ::testing::Test {
 protected:
  // The limit belongs to the whole process, so without the restore a changed value would reach
  // later tests.
  void SetUp() override { ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved_), 0); }
  void TearDown() override { setrlimit(RLIMIT_NOFILE, &saved_); }
  rlimit saved_{};
};

TEST_F(OpenFileLimitTest, RaisesTheSoftLimitUpToTheHardLimit) {
  if (saved_.rlim_max != RLIM_INFINITY && saved_.rlim_max < 512) GTEST_SKIP() << "hard limit below 512";
  rlimit low = saved_;
  // Starts below 400 so that the call has something to raise. The hard limit stays untouched, as
  // an unprivileged process could not raise it again.
  low.rlim_cur = 256;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  ASSERT_TRUE(RaiseOpenFileLimit(400));
  rlimit now{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &now), 0);
  EXPECT_EQ(now.rlim_cur, 400u);
  EXPECT_EQ(now.rlim_max, saved_.rlim_max);
  // Enough already: nothing changes.
  ASSERT_TRUE(RaiseOpenFileLimit(300));
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &now), 0);
  EXPECT_EQ(now.rlim_cur, 400u);
}

TEST_F(OpenFileLimitTest, RefusesWhatTheHardLimitDoesNotAllow) {
  if (saved_.rlim_max == RLIM_INFINITY) GTEST_SKIP() << "no hard limit";
  rlimit low = saved_;
  // setrlimit refuses a soft limit above the hard one, hence the smaller of the two.
  low.rlim_cur = std::min<rlim_t>(256, saved_.rlim_max);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  // One more than the hard limit is the smallest request to be refused. On Linux RLIM_INFINITY
  // plus one would wrap to 0, so the skip above is needed.
  const uint64_t needed = saved_.rlim_max + 1;
  auto status = RaiseOpenFileLimit(needed);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), std::to_string(needed) + " open files needed, the hard limit allows " +
                                          std::to_string(saved_.rlim_max));
  rlimit now{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &now), 0);
  // A refused request must leave the soft limit where it was.
  EXPECT_EQ(now.rlim_cur, low.rlim_cur);
}

}  // namespace
}  // namespace base
