/*
 * Covers how a log's character list is derived from the nicks in its posts, and how unknown nicks
 * are counted along the way. The first cases derive one log or all logs directly and read back the
 * stored list and the scores. The later ones go through the background and delayed paths, where
 * requests fold together and runs must not overlap. There the tests make delayed work due with
 * RunDelayedNowForTesting and then wait for the background to go idle before they read results.
 */
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "log_fixture.h"
#include "model/log/stored.h"
#include "mongo/monitor.h"
#include "support/background.h"

namespace taldex::log {
namespace {

using testing::LogTest;

// Drops order and duplicates, so a test that cares about duplicates has to check the size of the
// list as well.
std::set<std::string> AsSet(const std::vector<std::string>& ids) { return {ids.begin(), ids.end()}; }

// Each post covers one rule of matching nicks; the scores below show which nicks end up as
// unknown.
TEST_F(LogTest, UpdateCharactersListsEachCharacterOnceAndCountsUnknownNicks) {
  const character::Character tia = MakeCharacter("Tia", {"Tia_away"});
  const character::Character ren = MakeCharacter("Ren");
  const character::Character kala = MakeCharacter("Kala");
  MakeCharacter("Unused");
  Log log = MakeLog();
  // The possessive ending must not hide the nick: this post counts for Tia, as does the next one
  // through her second nick.
  Add(log, "Tia's", "Hello");
  Add(log, "Tia_away", "back", "action");
  // Stored under the log's long identifier, and with a comma after the nick. Ren is found only if
  // the derivation reads posts under both identifiers and drops the comma.
  AddUnderLongID(log, "Pold1", "Ren,", "from the earlier server", 3);
  // A list of characters: Kala is added without having posted, Zed is struck, and Ghost, who
  // matches no character, counts as unknown. Striking Zed also keeps his own post below from being
  // counted.
  Add(log, "GM", "+Kala -Zed Ghost", "chars");
  Add(log, "Zed", "struck anyway");
  Add(log, "unused", "only the case differs");
  Add(log, "ren", "the case differs, but Ren was found by another nick");
  Add(log, "Bo", "(out of character)");

  ASSERT_TRUE(log.UpdateCharacters());
  EXPECT_EQ(AsSet(log.CharacterIDs), (std::set<std::string>{tia.ID, ren.ID, kala.ID}));
  // AsSet would hide a repeat. Tia posted under two nicks and must still be listed once.
  EXPECT_EQ(log.CharacterIDs.size(), 3u);
  // The derivation updates the Log in memory as well as the stored record, and the two must agree.
  EXPECT_EQ(FindID(log.ID).value().CharacterIDs, log.CharacterIDs);
  EXPECT_EQ(Score("Ghost"), 1);
  EXPECT_EQ(Score("unused"), 1);
  EXPECT_EQ(Score("ren"), 0);
  EXPECT_EQ(Score("Zed"), 0);
  EXPECT_EQ(Score("Bo"), 0);
  EXPECT_EQ(UnknownNicks().Count(mongo::Doc()).value(), 2);  // Ghost, unused

  // Again by identifier: the same list, the unknown nicks counted once more.
  ASSERT_TRUE(UpdateCharacters(log.ShortID));
  EXPECT_EQ(Score("Ghost"), 2);
  auto unknown = UpdateCharacters("L99");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(), "not found");
}

// Neither post counts as role play: a scene is another kind, and kinds are compared by case, so
// Text is not text. The list must then be stored empty, with no error, although Tia exists.
TEST_F(LogTest, ALogWithoutRolePlayPostsGetsAnEmptyList) {
  MakeCharacter("Tia");
  Log log = MakeLog();
  Add(log, "Tia", "a scene", "scene");
  Add(log, "Tia", "capital kind", "Text");
  ASSERT_TRUE(log.UpdateCharacters());
  EXPECT_TRUE(log.CharacterIDs.empty());
  EXPECT_TRUE(FindID(log.ID).value().CharacterIDs.empty());
}

// A full refresh starts the unknown nicks from nothing, while deriving a single log adds to the
// scores already there.
TEST_F(LogTest, FullRefreshDerivesEveryLogAndRecountsUnknownNicks) {
  const character::Character tia = MakeCharacter("Tia");
  std::vector<Log> logs;
  for (const char* date : {"2018-03-01T00:00:00Z", "2018-03-02T00:00:00Z", "2018-03-03T00:00:00Z"}) {
    logs.push_back(MakeLog("#tavern", date));
    Add(logs.back(), "Tia", "hi");
    Add(logs.back(), "Ghost", "boo");
  }
  // Planted with no post behind it, so it can disappear only if the refresh clears the old nicks
  // first.
  ASSERT_TRUE(UnknownNicks().InsertOne(mongo::Filter("_id", "Stale")));

  const RefreshOutcome outcome = UpdateAllCharacters();
  ASSERT_TRUE(outcome.status) << outcome.status.error().message();
  EXPECT_EQ(outcome.logs, 3);
  for (const Log& log : logs) EXPECT_EQ(FindID(log.ID).value().CharacterIDs, std::vector<std::string>{tia.ID});
  // One for each of the three logs.
  EXPECT_EQ(Score("Ghost"), 3);
  EXPECT_EQ(Score("Stale"), 0);

  Add(logs[1], "Ghost", "again");
  ASSERT_TRUE(UpdateCharacters(logs[1].ID));
  // The log now has two posts by Ghost, yet the score rises from 3 to 4: a nick counts once for
  // each derivation of a log, however many posts it has there.
  EXPECT_EQ(Score("Ghost"), 4);
}

TEST_F(LogTest, StartUpRefreshLogsItsCountAndAFailureWithoutStopping) {
  MakeCharacter("Tia");
  Add(MakeLog("#tavern", "2018-03-01T00:00:00Z"), "Tia", "hi");
  Add(MakeLog("#tavern", "2018-03-02T00:00:00Z"), "Tia", "hi");
  ::testing::internal::CaptureStderr();
  RefreshAllAtStartup();
  std::string out = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find(" Updated characters on 2 logs\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Charcter updated stopped:"), std::string::npos) << out;

  // A log that cannot be read, older than the others: the walk stops there.
  mongo::Builder broken;
  // The numeric _id makes the record unreadable as a log. Logs are walked from the newest, so the
  // two good ones are done before this one, and the count of 2 is still reported.
  broken.Int32("_id", 7).Time("date", testing::At("2017-01-01T00:00:00Z"));
  ASSERT_TRUE(Logs().InsertOne(std::move(broken).Build()));
  ::testing::internal::CaptureStderr();
  RefreshAllAtStartup();
  out = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find(" Charcter updated stopped: "), std::string::npos) << out;
  EXPECT_NE(out.find(" Updated characters on 2 logs\n"), std::string::npos) << out;
}

// Forty derivations are requested while Ren has no post yet, then one more after his post. If an
// earlier derivation could store its result last, Ren would be missing from the list.
TEST_F(LogTest, BackgroundDerivationsEndWithTheLatestPosts) {
  const character::Character tia = MakeCharacter("Tia");
  const character::Character ren = MakeCharacter("Ren");
  Log log = MakeLog();
  Add(log, "Tia", "hi");
  for (int i = 0; i < 20; ++i) {
    // Both forms are used, by log and by identifier, so that the two race each other as well.
    UpdateCharactersInBackground(log);
    UpdateCharactersInBackground(log.ShortID);
  }
  Add(log, "Ren", "late");
  UpdateCharactersInBackground(log.ShortID);
  WaitDerivationsIdleForTesting();
  EXPECT_EQ(AsSet(FindID(log.ID).value().CharacterIDs), (std::set<std::string>{tia.ID, ren.ID}));
}

// Follows one burst from scheduling to the run: the requests share a single delayed refresh, which
// holds no thread while it waits and counts only once it has run.
TEST_F(LogTest, ScheduledRefreshesFoldABurstIntoOne) {
  Log log = MakeLog();
  Add(log, "Tia", "hi");
  // Earlier tests may have raised this counter, so it is compared only with its value here.
  const int64_t before = ScheduledRefreshesForTesting();
  base::RunDelayedNowForTesting();  // nothing of other tests pending

  ScheduleCharacterUpdate();
  ScheduleCharacterUpdate();  // within the wait: joins the pending refresh
  // Created after the requests. The refresh still finds her, because it reads the characters when
  // it runs and not when it is scheduled.
  MakeCharacter("Tia");
  EXPECT_TRUE(taldex::testing::BackgroundThreadsFree(base::BackgroundThreads()))
      << "the minute's wait must hold no background thread";
  EXPECT_EQ(ScheduledRefreshesForTesting(), before);
  EXPECT_EQ(base::RunDelayedNowForTesting(), 1u) << "one refresh for the burst";
  // Making the refresh due only hands it to the background; its count and its result can be read
  // after this wait.
  base::WaitBackgroundIdle();
  EXPECT_EQ(ScheduledRefreshesForTesting(), before + 1);
  EXPECT_EQ(FindID(log.ID).value().CharacterIDs.size(), 1u);

  ScheduleCharacterUpdate();  // after the refresh: a new one
  EXPECT_EQ(base::RunDelayedNowForTesting(), 1u);
  base::WaitBackgroundIdle();
  EXPECT_EQ(ScheduledRefreshesForTesting(), before + 2);
}

// Refreshes run one at a time, and requests made while one runs fold into a
// single further run after it.
TEST_F(LogTest, RefreshRequestsDuringARunningRefreshCauseExactlyOneMoreRun) {
  const character::Character tia = MakeCharacter("Tia");
  Log log = MakeLog();
  Add(log, "Tia", "hi");

  // What the refreshes do, in order: "clear" the unknown nicks, "derive" a log.
  std::mutex mutex;
  std::vector<std::string> steps;
  // Set once the first refresh has returned, so a clear seen before that belongs to an overlapping
  // run.
  std::atomic<bool> running_done = false;
  bool cleared_while_running = false;
  mongo::SetCommandWatcher([&](const mongo::StartedCommand& started) {
    // A command holds its collection under its own name, as in delete: scrivo3.unknown_nicks, so
    // one lookup serves both kinds.
    const std::string collection = started.command.GetString(started.name).value_or("");
    std::lock_guard guard(mutex);
    if (started.name == "delete" && collection == "scrivo3.unknown_nicks") {
      // The first clear finds no steps and is the running refresh's own. A further clear before
      // that refresh is done means that two runs overlap.
      if (!steps.empty() && !running_done) cleared_while_running = true;
      steps.push_back("clear");
    } else if (started.name == "update" && collection == "scrivo3.logs") {
      steps.push_back("derive");
    }
  });
  auto step_count = [&] {
    std::lock_guard guard(mutex);
    return steps.size();
  };
  base::RunDelayedNowForTesting();  // nothing of other tests pending
  const int64_t before = ScheduledRefreshesForTesting();

  // The running refresh: held at its first log by the derivation lock.
  std::unique_lock derivation(internal::DerivationLock());
  std::thread running([&] {
    EXPECT_TRUE(UpdateAllCharacters().status);
    running_done = true;
  });
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (step_count() < 1 && std::chrono::steady_clock::now() < guard) std::this_thread::yield();
  ASSERT_EQ(step_count(), 1u) << "the running refresh cleared the unknown nicks";

  ScheduleCharacterUpdate();
  ScheduleCharacterUpdate();
  EXPECT_EQ(base::RunDelayedNowForTesting(), 1u);  // the minute has passed
  // Give a refresh that does not wait its turn the chance to show itself.
  const auto grace = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (step_count() < 2 && std::chrono::steady_clock::now() < grace) std::this_thread::yield();
  // Lets the first refresh derive its log and end, after which the scheduled one takes its turn.
  derivation.unlock();
  running.join();
  base::WaitBackgroundIdle();
  mongo::SetCommandWatcher(nullptr);

  EXPECT_EQ(ScheduledRefreshesForTesting(), before + 1) << "two requests, one more run";
  // There is one log, so each run leaves one clear and one derive; overlapping runs would put the
  // two clears together.
  EXPECT_EQ(steps, (std::vector<std::string>{"clear", "derive", "clear", "derive"}));
  EXPECT_FALSE(cleared_while_running) << "the second refresh started before the first ended";
  EXPECT_EQ(FindID(log.ID).value().CharacterIDs, std::vector<std::string>{tia.ID});
}

// If each refresh that came due waited on a thread for its turn, one slow run could use up the
// background pool. They must fold into one further run instead.
TEST_F(LogTest, RefreshesComingDueDuringALongRefreshHoldNoThread) {
  Log log = MakeLog();
  Add(log, "Tia", "hi");
  base::RunDelayedNowForTesting();  // nothing of other tests pending
  const int64_t before = ScheduledRefreshesForTesting();

  // A slow database: the refresh's first step waits until released.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> clears = 0;
  mongo::SetCommandWatcher([&](const mongo::StartedCommand& started) {
    if (started.name != "delete" || started.command.GetString("delete").value_or("") != "scrivo3.unknown_nicks") return;
    // Only the first clear blocks, so the run that follows it is not held.
    if (++clears == 1) released.wait();
  });
  ScheduleCharacterUpdate();
  ASSERT_EQ(base::RunDelayedNowForTesting(), 1u);
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);  // against a hang
  while (clears < 1 && std::chrono::steady_clock::now() < guard) std::this_thread::yield();
  ASSERT_EQ(clears, 1) << "the refresh runs";

  // Nick changes, each more than a minute into the run: every one's refresh
  // comes due while the first still runs.
  const size_t threads = base::BackgroundThreads();
  size_t came_due = 0;
  // Goes two past the size of the pool: with 4 threads, 6 refreshes come due, more than enough to
  // fill it if each one held a thread.
  while (came_due < threads + 2 && std::chrono::steady_clock::now() < guard) {
    ScheduleCharacterUpdate();  // joins a refresh still pending until the last one came due
    came_due += base::RunDelayedNowForTesting();
    std::this_thread::yield();
  }
  EXPECT_EQ(came_due, threads + 2);
  // All threads but one must be free; the missing one is held by the refresh that is waiting in
  // its clear.
  EXPECT_TRUE(taldex::testing::BackgroundThreadsFree(threads - 1))
      << "refreshes that came due wait on pool threads";
  release.set_value();
  base::WaitBackgroundIdle();
  mongo::SetCommandWatcher(nullptr);
  EXPECT_EQ(ScheduledRefreshesForTesting(), before + 2) << "the long run, then exactly one more";
  EXPECT_EQ(clears, 2);
}

}  // namespace
}  // namespace taldex::log
