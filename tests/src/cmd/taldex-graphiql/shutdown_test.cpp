// The line the server's orderly end leaves in the log.
#include "shutdown.h"

#include <signal.h>

#include <gtest/gtest.h>

namespace taldex::server {
namespace {

// Compares the whole line, so wording, order and punctuation are all fixed by the two cases.
TEST(StopLineTest, SumsUpWhatTheEndDid) {
  struct Case {
    const char* name;
    StopSummary summary;
    std::string line;
  };
  // Counters not set here stay at zero and must still be printed, as in "0 cut off"; with no store
  // error set, the line ends in "store closed".
  StopSummary clean;
  clean.signal = SIGTERM;
  clean.http.answered = 12;
  clean.change_records.finished = 4;
  clean.background.finished = 2;
  // Within each pair the counts differ (3 and 2, 7 and 3, 1 and 5), so swapped counters would
  // show. The store error replaces "store closed" with its own text.
  StopSummary rough;
  rough.signal = SIGINT;
  rough.http.answered = 3;
  rough.http.cut_off = 2;
  rough.handlers_left = 1;
  rough.change_records = {.finished = 7, .dropped = 3};
  rough.background = {.finished = 1, .dropped = 5};
  rough.store_error = "database calls still running";
  const std::vector<Case> cases = {
      {"everything finished", clean,
       "Stopped on SIGTERM: 12 requests answered, 0 cut off, 0 handlers left running; change records: 4 finished, "
       "0 dropped; other background tasks: 2 finished, 0 dropped; store closed"},
      {"cut off and dropped", rough,
       "Stopped on SIGINT: 3 requests answered, 2 cut off, 1 handlers left running; change records: 7 finished, "
       "3 dropped; other background tasks: 1 finished, 5 dropped; store left open: database calls still running"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatStopLine(c.summary), c.line);
  }
}

}  // namespace
}  // namespace taldex::server
