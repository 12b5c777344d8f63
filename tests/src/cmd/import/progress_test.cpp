// The progress line: what it says, that it rewrites itself, and that it stays
// off a non-terminal.
#include <gtest/gtest.h>

#include <sstream>

#include "cmd/taldex-import/progress.h"

namespace taldex::import {
namespace {

TEST(ProgressLine, CountsAndRate) {
  // The rate is shown in whole posts, 410.4 as 410, and a rate of 0 drops the bracket altogether.
  EXPECT_EQ(ProgressLine(5000, 1200, 4990, 410.4), "read 5000 lines, added 1200 of 4990 posts (410 posts/s)");
  EXPECT_EQ(ProgressLine(10, 0, 10, 0), "read 10 lines, added 0 of 10 posts");
}

TEST(Progress, RewritesOneLineOnATerminalAndIsSilentElsewhere) {
  double now = 0;
  std::ostringstream terminal;
  // The clock reads now by reference, so setting it to 2 lets two seconds pass without waiting:
  // (200 - 100) / 2 gives 50 posts/s. "\r" returns to the line's start and "\x1b[K" erases what a
  // longer earlier text would leave behind.
  Progress shown(terminal, true, [&] { return now; });
  shown.Start(300, 100, 250);
  now = 2;
  shown.Added(200);
  shown.Done();
  EXPECT_EQ(terminal.str(),
            "\rread 300 lines, added 100 of 250 posts\x1b[K"
            "\rread 300 lines, added 200 of 250 posts (50 posts/s)\x1b[K\n")
      << "the rate counts the posts of this run only";

  std::ostringstream file;
  Progress hidden(file, false, [&] { return now; });
  hidden.Start(300, 0, 250);
  hidden.Added(250);
  hidden.Done();
  EXPECT_EQ(file.str(), "");
}

}  // namespace
}  // namespace taldex::import
