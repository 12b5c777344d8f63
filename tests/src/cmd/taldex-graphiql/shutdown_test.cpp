// The line the server's orderly end leaves in the log.
#include "shutdown.h"

#include <signal.h>

#include <gtest/gtest.h>

namespace taldex::server {
namespace {

// Formats two hand-filled summaries, one of a clean end and one of a rough end, and compares the
// whole line.
TEST(StopLineTest, SumsUpWhatTheEndDid) {
  struct Case {
    const char* name;
    StopSummary summary;
    std::string line;
  };
  // The fields left unset keep their defaults, which must read as 0 cut off, 0 dropped and "store
  // closed".
  StopSummary clean;
  clean.signal = SIGTERM;
  clean.http.answered = 12;
  StopSummary rough;
  rough.signal = SIGINT;
  rough.http.answered = 3;
  rough.http.cut_off = 2;
  rough.background_dropped = 5;
  // A store error replaces "store closed" with "store left open: " and this text.
  rough.store_error = "database calls still running";
  const std::vector<Case> cases = {
      {"everything finished", clean,
       "Stopped on SIGTERM: 12 requests answered, 0 cut off; 0 background tasks dropped; store closed"},
      {"cut off and dropped", rough,
       "Stopped on SIGINT: 3 requests answered, 2 cut off; 5 background tasks dropped; "
       "store left open: database calls still running"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatStopLine(c.summary), c.line);
  }
}

}  // namespace
}  // namespace taldex::server
