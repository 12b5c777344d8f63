/*
 * Exercises posts being added, moved, removed and listed by several threads at once, and the
 * per-log lock that keeps their positions consistent. The threaded cases share one Log by
 * reference, join or wait for every worker, and then compare the stored posts with the outcome
 * that any interleaving must give. Two cases install a command watcher, which sees database
 * commands as they start and can record them or hold one back. A watcher refers to locals of its
 * test, so it has to be cleared before those locals go out of scope.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <mutex>
#include <numeric>
#include <random>
#include <set>
#include <thread>

#include "log_fixture.h"
#include "model/log/stored.h"
#include "mongo/monitor.h"

namespace taldex::log {
namespace {

using testing::LogTest;

// Sorting makes the check independent of the order of the listing. Duplicates are kept, so two
// posts at one position end up side by side, where a comparison or adjacent_find sees them.
std::vector<int64_t> SortedPositions(const std::vector<Post>& posts) {
  std::vector<int64_t> positions;
  for (const Post& p : posts) positions.push_back(p.Position);
  std::ranges::sort(positions);
  return positions;
}

// 32 threads add 4 posts each, so the 128 posts must hold exactly the positions 1 to 128,
// whichever thread wins each turn.
TEST_F(LogTest, ConcurrentAdditionsGetPositionsOneToNWithoutGaps) {
  const Log log = MakeLog();
  constexpr int kThreads = 32;
  constexpr int kEach = 4;
  std::vector<std::thread> threads;
  std::atomic<int> failures = 0;
  for (int t = 0; t < kThreads; ++t) {
    // The loop counter is captured by value because it changes while the threads start. The rest
    // is captured by reference, which holds because every thread is joined before those locals go.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        if (!log.NewPost(testing::At("2018-03-04T20:06:00Z"), "text", "Tia", std::to_string(t))) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  auto posts = log.Posts();
  ASSERT_TRUE(posts);
  // The vector is filled with 1, 2, ... 128. A gap, a duplicate or a lost post would each make the
  // sorted positions differ from it.
  std::vector<int64_t> expected(kThreads * kEach);
  std::iota(expected.begin(), expected.end(), 1);
  EXPECT_EQ(SortedPositions(*posts), expected);
}

// Three adders, three movers and one remover work on the same log. The final order depends on
// timing, so only what holds for every interleaving is checked: which posts remain, and that their
// positions are distinct and start no lower than 1.
TEST_F(LogTest, RacingAdditionsMovesAndRemovalsKeepPositionsDistinct) {
  const Log log = MakeLog();
  std::vector<std::string> initial;
  for (int i = 0; i < 30; ++i) initial.push_back(Add(log, "Tia", "seed" + std::to_string(i)).ID);

  std::mutex mutex;
  // Both sets are guarded by the mutex while the threads run. After the joins they are read
  // without it.
  std::set<std::string> added;
  std::set<std::string> removed;
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        auto post = log.NewPost(testing::At("2018-03-04T20:07:00Z"), "text", "Ren", "new" + std::to_string(t));
        // A fatal assertion inside a lambda returns from the lambda only: this thread stops
        // adding, while the others and the test body go on.
        ASSERT_TRUE(post) << post.error().message();
        std::lock_guard lock(mutex);
        added.insert(post->ID);
      }
    });
  }
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&, t] {
      // A fixed seed for each thread repeats the same picks on every run; only the interleaving
      // varies.
      std::mt19937 random(t);
      for (int i = 0; i < 10; ++i) {
        Post post;
        // The ID is all that is filled in, so the move has to find the post's log and current
        // position in the database.
        post.ID = initial[random() % initial.size()];
        // Targets run from 1 to 30. With ten removals under way the log may briefly hold fewer
        // than 30 posts, so a high target can miss.
        auto moved = post.Move(1 + random() % 30);
        // Positions can vanish under a racing removal; the post itself too.
        if (!moved && !moved.error().Is(kNoPostAtPosition) && !moved.error().Is(mongo::kNotFound)) {
          ADD_FAILURE() << moved.error().message();
        }
      }
    });
  }
  threads.emplace_back([&] {
    // Takes the indexes 0, 3, ... 27, ten posts in all. No other thread removes posts and no index
    // repeats, so each removal must succeed.
    for (int i = 0; i < 30; i += 3) {
      auto gone = RemovePost(initial[i]);
      ASSERT_TRUE(gone) << gone.error().message();
      std::lock_guard lock(mutex);
      removed.insert(gone->ID);
    }
  });
  for (auto& thread : threads) thread.join();

  auto posts = log.Posts();
  ASSERT_TRUE(posts);
  // Expected are the 30 seeds plus the 30 additions less the 10 removals, so 50 posts.
  std::set<std::string> survivors(initial.begin(), initial.end());
  survivors.insert(added.begin(), added.end());
  for (const std::string& id : removed) survivors.erase(id);
  std::set<std::string> listed;
  for (const Post& p : *posts) listed.insert(p.ID);
  EXPECT_EQ(listed, survivors);
  // The set of listed IDs would swallow a post that is listed twice; comparing the sizes catches
  // it.
  EXPECT_EQ(posts->size(), survivors.size());
  const std::vector<int64_t> positions = SortedPositions(*posts);
  EXPECT_EQ(std::ranges::adjacent_find(positions), positions.end()) << "two posts share a position";
  EXPECT_GE(positions.front(), 1);
}

// Each addition must either land before the removal and be deleted with the log, or fail with not
// found. A post written after the deletion would be an orphan that belongs to no log.
TEST_F(LogTest, AdditionsRacingTheRemovalOfTheirLogLeaveNoPostBehind) {
  const Log log = MakeLog();
  for (int i = 0; i < 5; ++i) Add(log, "Tia", "before" + std::to_string(i));
  constexpr int kAdditions = 30;
  // Counts the 30 adders and the remover, so none of them starts before all 31 threads exist.
  std::latch start(kAdditions + 1);
  std::atomic<int> added = 0;
  // Sized up front, with each thread writing only its own element, so no lock is needed.
  std::vector<base::Status> outcomes(kAdditions);
  std::vector<std::thread> threads;
  for (int i = 0; i < kAdditions; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      // Every addition holds the record from before the removal, as a
      // request that found the log just before it went.
      auto post = log.NewPost(testing::At("2018-03-04T20:07:00Z"), "text", "Ren", "racing" + std::to_string(i));
      outcomes[i] = post ? base::Ok() : base::Status(base::Fail(post.error()));
      if (post) ++added;
    });
  }
  base::Status removed;
  threads.emplace_back([&] {
    start.arrive_and_wait();
    while (added < 3) std::this_thread::yield();  // some additions land first
    // By now at least three additions have succeeded, so the removal has racing posts to delete
    // besides the five made earlier.
    removed = log.Remove();
  });
  for (auto& thread : threads) thread.join();

  ASSERT_TRUE(removed) << removed.error().message();
  EXPECT_FALSE(FindID(log.ID)) << "the log is gone";
  mongo::Builder its_posts;
  // A post may name its log by the long or the short identifier, so a leftover under either one
  // has to be counted.
  its_posts.In("logId", std::vector<std::string>{log.ID, log.ShortID});
  EXPECT_EQ(StoredPosts().Count(its_posts.view()).value(), 0) << "no post outlives its log";
  for (int i = 0; i < kAdditions; ++i) {
    SCOPED_TRACE(i);
    if (!outcomes[i]) {
      // Losing the race is a valid outcome, but only as not found; another error would mean that
      // the addition broke in some other way.
      EXPECT_TRUE(outcomes[i].error().Is(mongo::kNotFound)) << outcomes[i].error().message();
    }
  }
  // With no race left, an addition through the stale record must still be refused and must store
  // nothing.
  auto late = log.NewPost(testing::At("2018-03-04T20:08:00Z"), "text", "Ren", "after");
  ASSERT_FALSE(late);
  EXPECT_TRUE(late.error().Is(mongo::kNotFound)) << late.error().message();
  EXPECT_EQ(StoredPosts().Count(its_posts.view()).value(), 0);
}

// Eight readers list without pause, so their shared holds of the lock overlap and it may never
// fall free by itself. The move gets its turn only if new readers queue behind a waiting writer.
TEST_F(LogTest, AMoveGetsItsTurnWhileListingsCycleWithoutPause) {
  const Log log = MakeLog();
  std::vector<Post> posts;
  for (int i = 0; i < 5; ++i) posts.push_back(Add(log, "Tia", std::string(1, static_cast<char>('a' + i))));
  std::atomic<bool> stop = false;
  std::atomic<int64_t> listings = 0;
  std::vector<std::thread> readers;
  for (int t = 0; t < 8; ++t) {
    readers.emplace_back([&] {
      while (!stop) {
        if (!log.Posts()) ADD_FAILURE() << "listing failed";
        ++listings;
      }
    });
  }
  while (listings < 50) std::this_thread::yield();
  // Moves d from position 4 to 2, which pushes b from 2 to 3 and c from 3 to 4; a and e stay.
  auto moved = std::async(std::launch::async, [&] { return posts[3].Move(2); });
  // A guard against a hang, not a measure: the move needs milliseconds.
  const bool done = moved.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  // The readers are stopped before the result is judged. Even a starved move can then finish, and
  // the get below does not block for good.
  stop = true;
  for (auto& reader : readers) reader.join();
  EXPECT_TRUE(done) << "the move waited behind listings that never paused";
  auto status = moved.get();
  EXPECT_TRUE(status) << status.error().message();
  EXPECT_EQ(Order(log), "a1 d2 b3 c4 e5");
}

// Checks which reads carry a time limit. A read made while the log's lock is held keeps others
// waiting, so it must be bounded; reads made before the lock need no bound.
TEST_F(LogTest, ReadsUnderAPostLockAreBoundedInTime) {
  const Log log = MakeLog();
  Post a = Add(log, "Tia", "a");
  const Post b = Add(log, "Tia", "b");
  Add(log, "Tia", "c");
  std::mutex mutex;
  std::vector<std::string> reads;  // "collection maxTimeMS" of each read of posts and logs
  mongo::SetCommandWatcher([&](const mongo::StartedCommand& started) {
    // Commands other than find, and those sent to another database, are left out so that the exact
    // lists below hold.
    if (started.name != "find" || started.database != db().name()) return;
    const std::string collection = started.command.GetString("find").value_or("?");
    auto bound = started.command.GetInt("maxTimeMS");
    std::lock_guard guard(mutex);
    reads.push_back(collection + " " + (bound ? std::to_string(*bound) : "-"));
  });
  auto take = [&] {
    std::lock_guard guard(mutex);
    // Hands over the recorded reads and leaves the list empty, so each step below sees only its
    // own.
    return std::exchange(reads, {});
  };
  const std::string bound = std::to_string(kPostLockReadTime.count());
  ASSERT_TRUE(log.Posts());
  EXPECT_EQ(take(), std::vector<std::string>{"scrivo3.posts " + bound});
  Add(log, "Tia", "d");
  EXPECT_EQ(take(), std::vector<std::string>{"scrivo3.logs " + bound}) << "the log checked under the lock";
  // Turns a1 b2 c3 d4 into b1 c2 a3 d4.
  ASSERT_TRUE(a.Move(3));
  // Before the lock: the post and its log, to learn which lock; under it the
  // post again and the one at the target.
  EXPECT_EQ(take(), (std::vector<std::string>{"scrivo3.posts -", "scrivo3.logs -", "scrivo3.posts " + bound,
                                              "scrivo3.posts " + bound}));
  // A removal has no target position, so it makes one bounded read where the move makes two. The
  // posts left close up to c1 a2 d3.
  ASSERT_TRUE(RemovePost(b.ID));
  EXPECT_EQ(take(), (std::vector<std::string>{"scrivo3.posts -", "scrivo3.logs -", "scrivo3.posts " + bound}));
  mongo::SetCommandWatcher(nullptr);
  EXPECT_EQ(Order(log), "c1 a2 d3");
}

// Freezes a move halfway while it holds its log's lock, then shows that another log stays usable
// and that an addition to the same log queues.
TEST_F(LogTest, AMoveHeldInOneLogDelaysOnlyThatLog) {
  const Log slow = MakeLog("#tavern");
  const Log busy = MakeLog("#market");
  std::vector<Post> posts;
  for (int i = 0; i < 3; ++i) posts.push_back(Add(slow, "Tia", std::string(1, static_cast<char>('a' + i))));
  Add(busy, "Ren", "x");

  // The move's shift of the other posts waits until released: a database
  // round trip that takes long, under the log's exclusive lock.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> held = false;
  mongo::SetCommandWatcher([&](const mongo::StartedCommand& started) {
    if (started.name != "update" || started.command.GetString("update").value_or("") != "scrivo3.posts") return;
    // The exchange returns false for the first update alone, so that one waits and later updates
    // of posts pass through.
    if (held.exchange(true)) return;
    released.wait();
  });
  auto moved = std::async(std::launch::async, [&] { return posts[2].Move(1); });
  const auto guard = std::chrono::seconds(20);  // against a hang, not a measure
  const auto deadline = std::chrono::steady_clock::now() + guard;
  while (!held && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_TRUE(held);

  // Another log: adding, listing and searching go ahead.
  auto other = std::async(std::launch::async, [&] {
    auto post = busy.NewPost(testing::At("2018-03-04T20:07:00Z"), "text", "Ren", "y");
    return post && busy.Posts().has_value() && ListSearch("", {"#market"}, {}, {}, false, 0).has_value();
  });
  const bool other_done = other.wait_for(guard) == std::future_status::ready;
  // The same log: an addition waits for the move.
  auto same = std::async(std::launch::async, [&] {
    return slow.NewPost(testing::At("2018-03-04T20:07:00Z"), "text", "Tia", "d");
  });
  bool same_waits = false;
  // Polling the lock's own state proves that the addition is queued; a future that is merely not
  // ready could also mean that its thread has not started. An addition counts as a reader here,
  // since it shares the lock with other additions.
  while (!(same_waits = internal::PostLocks().StateOf(slow.ID).readers_waiting == 1) &&
         std::chrono::steady_clock::now() < deadline + guard) {
    std::this_thread::yield();
  }
  // Released before anything is judged, so a failed expectation cannot leave the move and the
  // addition blocked.
  release.set_value();
  EXPECT_TRUE(other_done) << "the move in one log held up another log";
  EXPECT_TRUE(other.get());
  EXPECT_TRUE(same_waits) << "an addition to the log being reordered did not wait";
  auto status = moved.get();
  EXPECT_TRUE(status) << status.error().message();
  EXPECT_TRUE(same.get());
  mongo::SetCommandWatcher(nullptr);
  // The move puts c first and shifts a and b; the addition that waited then takes position 4.
  EXPECT_EQ(Order(slow), "c1 a2 b3 d4");
  EXPECT_EQ(Order(busy), "x1 y2");
  EXPECT_EQ(internal::PostLocks().KeysInUse(), 0u) << "a log's lock is freed when unused";
}

}  // namespace
}  // namespace taldex::log
