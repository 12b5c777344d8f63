#include <algorithm>
#include <mutex>
#include <numeric>
#include <atomic>
#include <random>
#include <set>
#include <thread>

#include "log_fixture.h"

namespace taldex::log {
namespace {

using testing::LogTest;

std::vector<int64_t> SortedPositions(const std::vector<Post>& posts) {
  std::vector<int64_t> positions;
  for (const Post& p : posts) positions.push_back(p.Position);
  std::ranges::sort(positions);
  return positions;
}

TEST_F(LogTest, ConcurrentAdditionsGetPositionsOneToNWithoutGaps) {
  const Log log = MakeLog();
  constexpr int kThreads = 32;
  constexpr int kEach = 4;
  std::vector<std::thread> threads;
  std::atomic<int> failures = 0;
  for (int t = 0; t < kThreads; ++t) {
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
  std::vector<int64_t> expected(kThreads * kEach);
  std::iota(expected.begin(), expected.end(), 1);
  EXPECT_EQ(SortedPositions(*posts), expected);
}

TEST_F(LogTest, RacingAdditionsMovesAndRemovalsKeepPositionsDistinct) {
  const Log log = MakeLog();
  std::vector<std::string> initial;
  for (int i = 0; i < 30; ++i) initial.push_back(Add(log, "Tia", "seed" + std::to_string(i)).ID);

  std::mutex mutex;
  std::set<std::string> added;
  std::set<std::string> removed;
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        auto post = log.NewPost(testing::At("2018-03-04T20:07:00Z"), "text", "Ren", "new" + std::to_string(t));
        ASSERT_TRUE(post) << post.error().message();
        std::lock_guard lock(mutex);
        added.insert(post->ID);
      }
    });
  }
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 random(t);
      for (int i = 0; i < 10; ++i) {
        Post post;
        post.ID = initial[random() % initial.size()];
        auto moved = post.Move(1 + random() % 30);
        // Positions can vanish under a racing removal; the post itself too.
        if (!moved && !moved.error().Is(kNoPostAtPosition) && !moved.error().Is(mongo::kNotFound)) {
          ADD_FAILURE() << moved.error().message();
        }
      }
    });
  }
  threads.emplace_back([&] {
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
  std::set<std::string> survivors(initial.begin(), initial.end());
  survivors.insert(added.begin(), added.end());
  for (const std::string& id : removed) survivors.erase(id);
  std::set<std::string> listed;
  for (const Post& p : *posts) listed.insert(p.ID);
  EXPECT_EQ(listed, survivors);
  EXPECT_EQ(posts->size(), survivors.size());
  const std::vector<int64_t> positions = SortedPositions(*posts);
  EXPECT_EQ(std::ranges::adjacent_find(positions), positions.end()) << "two posts share a position";
  EXPECT_GE(positions.front(), 1);
}

}  // namespace
}  // namespace taldex::log
