// The change logger: its line, the time in the local zone, the escaping of
// printed values, and its loop over a timeline (skipping expired IDs, ending
// with "Timeline:" on any other error).
#include "model/change/logger.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <thread>

#include "mongo/error.h"
#include "test_helpers.h"

namespace taldex::change {
namespace {

using testing::Lines;
using testing::MakeChange;

// Sets TZ for the test's duration (POSIX zone rules, no zone files needed).
class ScopedZone {
 public:
  explicit ScopedZone(const char* tz) {
    // The old value is copied into a string because setenv may invalidate the pointer that getenv
    // returned.
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~ScopedZone() {
    // An unset TZ and an empty one mean different things to the C library, so a variable that was
    // not there before is removed again and not set to an empty string.
    if (old_)
      ::setenv("TZ", old_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

TEST(ChangeLoggerFormat, TimeInTheLocalZone) {
  struct Case {
    const char* tz;
    const char* rfc3339;
    const char* want;
  };
  // The sign in a POSIX zone is reversed: EST5EDT lies 5 hours behind UTC, so 14:07 becomes 09:07,
  // and JST-9 lies 9 ahead, so 20:00 becomes 05:00 on the next day, weekday included. Summer time
  // starts on the second Sunday of March, so 3 March is still EST while July is EDT. Seconds are
  // cut off, not rounded: 14:07:59.999 prints as 14:07.
  const Case cases[] = {
      {"UTC0", "2018-03-03T14:07:59.999Z", "[Sat Mar 03 14:07 UTC]"},
      {"UTC0", "2021-12-31T23:59:00Z", "[Fri Dec 31 23:59 UTC]"},
      {"EST5EDT,M3.2.0,M11.1.0", "2018-03-03T14:07:00Z", "[Sat Mar 03 09:07 EST]"},
      {"EST5EDT,M3.2.0,M11.1.0", "2018-07-04T00:30:00Z", "[Tue Jul 03 20:30 EDT]"},
      {"JST-9", "2018-03-03T20:00:00Z", "[Sun Mar 04 05:00 JST]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tz) + " " + c.rfc3339);
    ScopedZone zone(c.tz);
    auto time = base::ParseRFC3339(c.rfc3339);
    ASSERT_TRUE(time);
    EXPECT_EQ(FormatLogTime(*time), c.want);
  }
}

TEST(ChangeLoggerFormat, Line) {
  ScopedZone zone("UTC0");
  Change change = MakeChange(7, "Channel", "edit");
  change.ObjectID = "#redrock";
  change.Author = "bob";
  EXPECT_EQ(FormatChangeLine(change),
            "Change: time=[Sat Mar 03 14:07 UTC] model=Channel op=edit id=#redrock author=bob");

  // Empty values keep their key in the line, unlike in the stored document, so each line has the
  // same five keys.
  change.Author.clear();
  change.ObjectID.clear();
  EXPECT_EQ(FormatChangeLine(change), "Change: time=[Sat Mar 03 14:07 UTC] model=Channel op=edit id= author=");
}

// Newline and tab get short escapes, other control characters \x and two lower-case hex digits.
// Backslashes are doubled so that a value holding a literal backslash and n cannot be confused
// with an escaped newline. Bytes of UTF-8 letters pass unchanged.
TEST(ChangeLoggerFormat, EscapesControlCharactersAndBackslashes) {
  struct Case {
    std::string value;
    std::string want;
  };
  // The NUL case passes its length, 3 + 1 + 4 = 8, because a string built from the bare literal
  // would end at the NUL.
  const Case cases[] = {
      {"#plain-channel", "#plain-channel"},
      {"#a\nChange: time=[forged]", "#a\\nChange: time=[forged]"},
      {"tab\there", "tab\\there"},
      {"cr\rlf", "cr\\x0dlf"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"bell\a esc\x1b del\x7f", "bell\\x07 esc\\x1b del\\x7f"},
      {"back\\slash", "back\\\\slash"},
      {"already \\n escaped", "already \\\\n escaped"},
      {"Ünïcødé ✓", "Ünïcødé ✓"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(EscapeLogValue(c.value), c.want);
  }

  ScopedZone zone("UTC0");
  // Model and operation carry control characters too, which shows that the line escapes these
  // fields as well as the object ID and the author.
  Change change = MakeChange(1, "Chan\nnel", "ed\tit");
  change.ObjectID = "#x\nChange: forged";
  change.Author = "a\\b";
  const std::string line = FormatChangeLine(change);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_EQ(line,
            "Change: time=[Sat Mar 03 14:07 UTC] model=Chan\\nnel op=ed\\tit id=#x\\nChange: forged author=a\\\\b");
}

// The loop over a timeline whose database holds nothing.
TEST(ChangeLoggerLoop, PrintsEachChangeSkipsExpiredAndStopsOnOtherErrors) {
  ScopedZone zone("UTC0");
  bool database_down = false;
  // Guards database_down, which the test thread sets while the look-up reads it on the logger's
  // thread.
  std::mutex mutex;
  Timeline timeline([&](int64_t) -> base::Result<Change> {
    std::lock_guard lock(mutex);
    if (database_down) return base::Fail(base::Error("connection refused"));
    return base::Fail(mongo::kNotFound);
  });
  // 1 and 2 are gone (expired), 3 and 4 are cached.
  timeline.push(MakeChange(3));
  timeline.push(MakeChange(4, "Story", "add.tag"));

  Lines lines;
  std::thread logger([&] { RunLogger(timeline, base::Context(), [&](std::string_view l) { lines.Add(l); }); });
  ASSERT_TRUE(lines.WaitFor(2));
  // Makes sure that the logger is blocked before the database starts failing, so the error comes
  // from the look-up after a wake-up.
  ASSERT_TRUE(testing::Eventually([&] { return timeline.waiting(); })) << "the logger waits at 5";
  {
    // The block ends before the push and the join. If the lock were still held then, the look-up
    // would wait for it while this thread waits for the logger.
    std::lock_guard lock(mutex);
    database_down = true;
  }
  // 6 wakes the logger waiting for 5, whose forced look-up hits the failing database.
  timeline.push(MakeChange(6));
  // The context is never cancelled, so this returns only because the failed look-up ends the loop.
  // Change 6 is therefore never printed.
  logger.join();

  EXPECT_EQ(lines.Get(), (std::vector<std::string>{
                             "Change: time=[Sat Mar 03 14:07 UTC] model=Post op=add id=P3 author=alice",
                             "Change: time=[Sat Mar 03 14:07 UTC] model=Story op=add.tag id=P4 author=alice",
                             "Timeline: connection refused",
                         }));
}

TEST(ChangeLoggerLoop, EndsWithTheContextsError) {
  Timeline timeline([](int64_t) -> base::Result<Change> { return base::Fail(mongo::kNotFound); });
  auto source = std::make_shared<base::CancelSource>();
  Lines lines;
  std::thread logger([&] {
    RunLogger(timeline, base::Context().WithCancel(source), [&](std::string_view l) { lines.Add(l); });
  });
  // An empty timeline makes the logger block at ID 1, so the cancellation has to wake it from its
  // wait.
  ASSERT_TRUE(testing::Eventually([&] { return timeline.waiting(); }));
  source->Cancel();
  logger.join();
  EXPECT_EQ(lines.Get(), std::vector<std::string>{"Timeline: context canceled"});
}

}  // namespace
}  // namespace taldex::change
