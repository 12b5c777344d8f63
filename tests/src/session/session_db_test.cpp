// Sessions against the database: loading from the cookie (validity, refresh,
// the re-issued cookie), logging out, reading the user once per request, the
// collection set-up, and keeping the session ID out of the log.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "base/task.h"
#include "model/change/change.h"
#include "model/counter/counter.h"
#include "mongo/builder.h"
#include "mongo/error.h"
#include "mongo/monitor.h"
#include "session/session.h"
#include "session_test_support.h"
#include "support/db_fixture.h"

namespace taldex::session {
namespace {

using testing::SetCookies;

// In seconds; the table of ages multiplies by 1000 to get milliseconds.
constexpr int64_t kDay = 24 * 60 * 60;

// Writes sessions and users straight into the collections, so a test can choose a session's age
// and owner without a login. Tests that depend on exact ages fix the time with SetClock, and
// TearDown puts the normal clock back.
class SessionDbTest : public taldex::testing::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Register();
    SetupStore();
  }
  void TearDown() override {
    // A refresh that Load started runs in the background and needs the database, so it has to end
    // before the clock is reset and the base class tears down.
    base::WaitBackgroundIdle();
    SetClockForTesting(nullptr);
    DbTest::TearDown();
  }
  std::string DbPrefix() const override { return "session"; }

  mongo::Collection sessions() const { return db().GetCollection("core.sessions"); }
  mongo::Collection users() const { return db().GetCollection("core.users"); }

  // A stored session of user alice with a fresh ID.
  std::string StoreSession(const base::Time& time, const std::string& userID = "alice") {
    std::string id = *NewSessionID();
    mongo::Builder doc;
    doc.Str("_id", id).Time("time", time).Str("userId", userID);
    EXPECT_TRUE(sessions().InsertOne(std::move(doc).Build()));
    return id;
  }
  void StoreUser(const std::string& id, const std::vector<std::string>& permissions) {
    mongo::Builder doc;
    doc.Str("_id", id).Strings("permissions", permissions);
    // ASSERT_TRUE returns from the function and so needs one that returns void. StoreSession
    // returns the ID and has to use EXPECT_TRUE.
    ASSERT_TRUE(users().InsertOne(std::move(doc).Build()));
  }
  base::Time StoredTime(const std::string& id) {
    auto doc = sessions().FindOne(mongo::Filter("_id", id));
    EXPECT_TRUE(doc) << "session not stored";
    // A missing session gives a zero time besides the failure, so the caller can go on without
    // reading an empty result.
    return doc ? *doc->view().GetTime("time") : base::Time();
  }
  static http::Request WithCookie(const std::string& name, const std::string& value) {
    http::Request request;
    request.cookies = {{name, value}};
    return request;
  }
  static void SetClock(const base::Time& now) {
    // The time is captured by value, so the clock outlives the caller's variable. It stands still
    // until it is set again.
    SetClockForTesting([now] { return now; });
  }

  // A point in time with whole milliseconds, as the database keeps them.
  const base::Time created_ = base::FromUnixMillis(1717243200123);  // 2024-06-01T12:00:00.123Z
};

TEST_F(SessionDbTest, LoadAcceptsSessionsUpToSevenDaysAndRefreshesAfterThirtySeconds) {
  struct Case {
    const char* name;
    int64_t age_ms;
    bool valid;
    bool refreshed;
  };
  // Both limits are tested from each side. At 30'000 ms the stored time stays, at 31'000 ms it
  // moves to now. At 7 * kDay * 1000 = 604'800'000 ms the session still counts; one millisecond
  // later it does not, though its document is still stored.
  const Case cases[] = {
      {"brand new", 0, true, false},
      {"30 seconds old", 30'000, true, false},
      {"31 seconds old", 31'000, true, true},
      {"exactly 7 days old", 7 * kDay * 1000, true, true},
      {"7 days and a millisecond old", 7 * kDay * 1000 + 1, false, false},
      {"8 days old, not yet deleted", 8 * kDay * 1000, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = StoreSession(created_);
    const base::Time now = base::FromUnixMillis(base::ToUnixMillis(created_) + c.age_ms);
    SetClock(now);

    http::Response response;
    http::Request request = WithCookie("orvane_session", id);
    auto session = Load(response, request);
    // The new time is written in the background; without this wait StoredTime could still read the
    // old one.
    base::WaitBackgroundIdle();
    ASSERT_NE(session, nullptr);
    // Load puts the session into the request's context as well, and does so for an anonymous one
    // too.
    EXPECT_EQ(FromContext(request.context), session);

    if (!c.valid) {
      EXPECT_EQ(session->ID(), "");
      EXPECT_EQ(session->UserID(), "");
      EXPECT_TRUE(session->Time().IsZero());
      EXPECT_TRUE(SetCookies(response).empty()) << "an expired session sets no cookie";
      continue;
    }
    EXPECT_EQ(session->ID(), id);
    EXPECT_EQ(session->UserID(), "alice");
    // The object and the stored document have to agree: both hold now after a refresh, and both
    // keep created_ without one.
    const base::Time want = c.refreshed ? now : created_;
    EXPECT_TRUE(session->Time().SameInstant(want)) << base::FormatRFC3339(session->Time());
    EXPECT_TRUE(StoredTime(id).SameInstant(want)) << base::FormatRFC3339(StoredTime(id));

    // A valid session gets its cookie again on each load. The expiry counts from now and not from
    // the stored time, so it moves on even at 30 seconds, when no refresh is due.
    auto cookies = SetCookies(response);
    ASSERT_EQ(cookies.size(), 1u);
    EXPECT_EQ(cookies[0].name, "orvane_session");
    EXPECT_EQ(cookies[0].value, id);
    EXPECT_EQ(cookies[0].attributes, (std::map<std::string, std::string>{
                                         {"Expires", http::FormatHTTPDate(base::AddSeconds(now, 7 * kDay))},
                                         {"HttpOnly", ""},
                                         {"SameSite", "Lax"},
                                     }));
  }
}

// Holds the first write to core.sessions of this test's database on the
// thread that sends it, until released; counts every such write.
class HeldSessionWrites {
 public:
  explicit HeldSessionWrites(std::string database) {
    mongo::SetCommandHook([this, database](std::string_view command, std::string_view db_name) {
      // The hook is told no collection, so each update in this database counts. The test relies on
      // refreshes being the only updates sent while the hook is set.
      if (command != "update" || db_name != database) return;
      // The increment is atomic, so exactly one thread sees 0 and waits. It also keeps set_value
      // to a single call, as a second one would throw.
      if (writes_++ == 0) {
        entered_.set_value();
        released_.wait();
      }
    });
  }
  ~HeldSessionWrites() {
    // Released first, because a thread still waiting in the hook would otherwise never return from
    // it. The hook captures this and so must be cleared before the object is gone.
    Release();
    mongo::SetCommandHook(nullptr);
  }
  // A promise gives out its future only once, so this can be called once per object. The 30
  // seconds turn a write that never comes into a failed test instead of a hang.
  bool WaitHeld() { return entered_.get_future().wait_for(std::chrono::seconds(30)) == std::future_status::ready; }
  void Release() {
    // The test calls Release and the destructor calls it again; the flag keeps the second call
    // from setting the promise twice, which would throw.
    if (!released_set_) release_.set_value();
    released_set_ = true;
  }
  int writes() const { return writes_; }

 private:
  std::atomic<int> writes_{0};
  std::promise<void> entered_;
  std::promise<void> release_;
  // Has to be declared after release_, since members are initialized in that order and this one
  // takes its future from it.
  std::shared_future<void> released_ = release_.get_future().share();
  bool released_set_ = false;
};

TEST_F(SessionDbTest, RefreshesOfOneSessionWaitOnceAndWhatWaitsIsBounded) {
  // 60 seconds is past the 30 after which a session is refreshed, so the first load of each of
  // these asks for a write.
  const base::Time stale = base::AddSeconds(base::Now(), -60);
  const std::string held_id = StoreSession(stale);
  const std::string burst_id = StoreSession(stale);
  std::vector<std::string> others;
  // 100 more than may wait, so that some refreshes have to be dropped.
  for (size_t i = 0; i < kMaxWaitingRefreshes + 100; ++i) others.push_back(StoreSession(stale));
  {
    HeldSessionWrites held(db().name());
    http::Response first_response;
    http::Request first = WithCookie("orvane_session", held_id);
    // This refresh becomes the held write. Load itself returns, as the write is sent on another
    // thread, and the queue cannot drain while that thread is stuck.
    Load(first_response, first);
    ASSERT_TRUE(held.WaitHeld());

    // While that write is held: a burst of requests with one cookie asks for
    // one more write, and many sessions fill the queue up to its bound.
    for (int i = 0; i < 1000; ++i) {
      http::Response response;
      http::Request request = WithCookie("orvane_session", burst_id);
      EXPECT_EQ(Load(response, request)->ID(), burst_id);
    }
    for (const std::string& id : others) {
      http::Response response;
      http::Request request = WithCookie("orvane_session", id);
      EXPECT_EQ(Load(response, request)->ID(), id) << "a dropped refresh still serves the request";
    }
    held.Release();
    WaitRefreshesIdleForTesting();
    // The held write plus a full queue. The 1000 requests of the burst take one place, the other
    // sessions take the remaining kMaxWaitingRefreshes - 1, and the last 101 of them are dropped.
    EXPECT_EQ(held.writes(), 1 + static_cast<int>(kMaxWaitingRefreshes));
  }
  EXPECT_GT(base::SecondsBetween(stale, StoredTime(burst_id)), 30) << "the burst's session was refreshed";
}

TEST_F(SessionDbTest, ABurstOfChangeSubmissionsCannotHoldUpRefreshes) {
  counter::Register();
  change::Register();
  SetupStore();
  const base::Time stale = base::AddSeconds(base::Now(), -60);
  const std::string id = StoreSession(stale);
  std::thread mutations;
  bool refreshed = false;
  {
    // While this lock is held the submissions pile up. It ends with the block, and the wait for
    // idle submissions comes after that, since they could not finish before.
    auto held = change::HoldSubmitLockForTesting();
    mutations = std::thread([] {
      for (int i = 0; i < 10000; ++i) change::SubmitInBackground("Post", "add", "alice", "P" + std::to_string(i));
    });
    while (change::WaitingSubmissionsForTesting() < change::kMaxWaitingChanges) std::this_thread::yield();

    // Loaded only once the waiting submissions have reached their bound, so the refresh starts
    // behind the fullest backlog.
    http::Response response;
    http::Request request = WithCookie("orvane_session", id);
    Load(response, request);
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls the stored time, because waiting for all background work could not end while the lock
    // is held. The old time lies 60 seconds back, so a gap above 30 means it was rewritten. After
    // 30 seconds the loop gives up and refreshed stays false.
    while (!(refreshed = base::SecondsBetween(stale, StoredTime(id)) > 30) && std::chrono::steady_clock::now() < guard)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // No ASSERT stands between the start of the thread and this join: an early return would destroy
  // a joinable std::thread, which ends the process.
  mutations.join();
  change::WaitSubmissionsIdleForTesting();
  EXPECT_TRUE(refreshed) << "the refresh must land while the submissions still wait";
}

TEST_F(SessionDbTest, LoadWithoutAKnownSessionIsAnonymousAndSetsNoCookie) {
  const std::string stored = StoreSession(base::Now());
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> cookies;
  };
  // The stored session gives two of these cases something to find by mistake: the operator-like
  // value would match it if taken as a filter, and the last case sends its real ID under the wrong
  // cookie name.
  const Case cases[] = {
      {"no cookie", {}},
      {"unknown session", {{"orvane_session", std::string(64, '0')}}},
      {"empty value", {{"orvane_session", ""}}},
      {"operator-like value", {{"orvane_session", R"({"$ne": null})"}}},
      {"the ID under another cookie name", {{"session", stored}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    http::Response response;
    http::Request request;
    request.cookies = c.cookies;
    auto session = Load(response, request);
    EXPECT_EQ(session->ID(), "");
    EXPECT_EQ(session->User(), nullptr);
    EXPECT_EQ(FromContext(request.context), session);
    EXPECT_TRUE(SetCookies(response).empty());
  }
}

TEST_F(SessionDbTest, LogoutRemovesTheStoredSessionAndDropsTheCookie) {
  StoreUser("alice", {"member"});
  const std::string id = StoreSession(base::Now());
  // The same user's second session, which shows that logging out deletes by session ID and not by
  // user.
  const std::string other = StoreSession(base::Now());

  http::Response response;
  http::Request request = WithCookie("orvane_session", id);
  auto session = Load(response, request);
  // The user is read before the logout, so the nullptr afterwards shows that the loaded copy was
  // dropped too.
  ASSERT_NE(session->User(), nullptr);
  ASSERT_EQ(SetCookies(response).size(), 1u) << "the re-issued cookie";
  session->Logout();

  EXPECT_EQ(session->ID(), "");
  EXPECT_EQ(session->UserID(), "");
  EXPECT_EQ(session->User(), nullptr) << "the loaded user is forgotten";
  EXPECT_FALSE(sessions().FindOne(mongo::Filter("_id", id))) << "the stored session is gone";
  EXPECT_TRUE(sessions().FindOne(mongo::Filter("_id", other))) << "other sessions stay";

  auto cookies = SetCookies(response);
  ASSERT_EQ(cookies.size(), 1u) << "the drop replaces the re-issued cookie";
  EXPECT_EQ(cookies[0].name, "orvane_session");
  EXPECT_EQ(cookies[0].value, "");
  // An expiry date in the past makes the browser delete the cookie.
  EXPECT_EQ(cookies[0].attributes, (std::map<std::string, std::string>{
                                       {"Expires", "Thu, 01 Jan 1970 00:00:00 GMT"},
                                       {"HttpOnly", ""},
                                       {"SameSite", "Lax"},
                                   }));

  http::Response later_response;
  http::Request later = WithCookie("orvane_session", id);
  EXPECT_EQ(Load(later_response, later)->ID(), "") << "the old cookie is anonymous now";
}

TEST_F(SessionDbTest, UserIsReadOncePerRequestEvenWithConcurrentCallers) {
  StoreUser("alice", {"member", "post.add"});
  const std::string id = StoreSession(base::Now());
  http::Response response;
  http::Request request = WithCookie("orvane_session", id);
  auto session = Load(response, request);
  // Load's own lookup of the session is a find as well, so counting starts only after it.
  base::WaitBackgroundIdle();

  std::atomic<int> finds{0};
  const std::string database = db().name();
  // The hook refers to local variables, so it is cleared right after the last call to User, ahead
  // of the ASSERT that could leave the test early.
  mongo::SetCommandHook([&](std::string_view command, std::string_view db_name) {
    if (command == "find" && db_name == database) ++finds;
  });
  std::vector<std::shared_ptr<const User>> seen(16);
  std::vector<std::thread> callers;
  // Each thread writes its own element of a vector that is not resized, so no lock is needed. The
  // index is captured by value because the loop goes on changing it.
  for (size_t i = 0; i < seen.size(); ++i) callers.emplace_back([&, i] { seen[i] = session->User(); });
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(session->User(), seen[0]);
  mongo::SetCommandHook(nullptr);

  // Seventeen calls, sixteen from threads and one after them, cost a single query. The equal
  // pointers show that they all share one object.
  EXPECT_EQ(finds.load(), 1);
  ASSERT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0]->ID, "alice");
  EXPECT_EQ(seen[0]->Permissions, (std::vector<std::string>{"member", "post.add"}));
  for (const auto& user : seen) EXPECT_EQ(user, seen[0]);
}

TEST_F(SessionDbTest, UserRecordsAsStored) {
  mongo::Builder with_nick;
  with_nick.Str("_id", "carol").Str("nick", "Carol_").Strings("permissions", std::vector<std::string>{"z", "a"});
  ASSERT_TRUE(users().InsertOne(std::move(with_nick).Build()));
  mongo::Builder without_permissions;
  without_permissions.Str("_id", "dave");
  ASSERT_TRUE(users().InsertOne(std::move(without_permissions).Build()));

  auto carol = FindUser("carol");
  ASSERT_TRUE(carol) << carol.error().message();
  // Permissions keep their stored order, z before a; nothing sorts them.
  EXPECT_EQ(*carol, (User{.ID = "carol", .Nick = "Carol_", .Permissions = {"z", "a"}}));
  auto dave = FindUser("dave");
  ASSERT_TRUE(dave) << dave.error().message();
  // A record without the permissions field reads as a user with none, not as an error.
  EXPECT_TRUE(dave->Permissions.empty());
  auto nobody = FindUser("nobody");
  ASSERT_FALSE(nobody);
  EXPECT_TRUE(nobody.error().Is(mongo::kNotFound));

  // A session whose user has no record has no user, as without a login.
  Session orphan(nullptr, std::string(64, 'b'), base::Now(), "nobody");
  EXPECT_EQ(orphan.User(), nullptr);
  Session anonymous(nullptr);
  EXPECT_EQ(anonymous.User(), nullptr);
}

TEST_F(SessionDbTest, SetUpEnsuresTheSessionIndexes) {
  auto indexes = sessions().ListIndexes();
  ASSERT_TRUE(indexes) << indexes.error().message();
  // The map points into the list of indexes, so that list has to stay alive and unchanged while
  // the map is used.
  std::map<std::string, const mongo::Doc*> by_name;
  for (const mongo::Doc& index : *indexes) by_name[*index.view().GetString("name")] = &index;
  for (const char* name : {"nick_1", "userId_1", "time"}) ASSERT_TRUE(by_name.contains(name)) << name;
  // 604800 seconds are 7 * 24 * 60 * 60, the same 7 days for which Load accepts a session, so the
  // database does not delete one that is still valid.
  EXPECT_EQ(*by_name["time"]->view().GetInt("expireAfterSeconds"), 604800);
  SetupStore();  // again on the same database: fine
}

TEST_F(SessionDbTest, TheSessionIDNeverReachesTheLog) {
  StoreUser("alice", {"member"});
  const std::string id = StoreSession(created_);
  SetClock(base::AddSeconds(created_, 60));  // old enough to be refreshed

  testing::CapturedLog log;
  http::Response response;
  http::Request request = WithCookie("orvane_session", id);
  auto session = Load(response, request);
  ASSERT_NE(session->User(), nullptr);
  // The refresh has to be over before the log is read, so that what it writes is searched along
  // with the lines from loading, reading the user and logging out.
  base::WaitBackgroundIdle();
  session->Logout();
  const std::string text = log.Text();
  EXPECT_EQ(text.find(id), std::string::npos) << text;
}

}  // namespace
}  // namespace taldex::session
