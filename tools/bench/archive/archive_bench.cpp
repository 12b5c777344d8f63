// Benchmarks of the archive models against a MongoDB (the stand-in of the
// stack, or a real server named by TALDEX_REAL_MONGO_URI):
//
//   BM_StartupRefresh   the start-up full refresh over a generated archive of
//                       ARCHIVE_BENCH_LOGS logs (2000) of ARCHIVE_BENCH_POSTS
//                       posts each (100): logs per second, database calls per log
//   BM_PostsOfALog      Posts of one log of ARCHIVE_BENCH_BIG_LOG posts (5000)
//   BM_MoveInTheMiddle  a move in the middle of such a log, back and forth
//
// Database calls are counted with the mongo layer's command counter. The data
// lives in a database of its own ("bench_archive_<random>"), dropped at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/random.h"
#include "base/time.h"
#include "model/channel/channel.h"
#include "model/character/character.h"
#include "model/counter/counter.h"
#include "model/log/derivation.h"
#include "model/log/log.h"
#include "model/log/post.h"
#include "mongo/builder.h"
#include "mongo/client.h"
#include "mongo/monitor.h"
#include "store/store.h"

namespace taldex::log {
namespace {

int64_t EnvInt(const char* name, int64_t fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::atoll(value) : fallback;
}

std::string Env(const char* name, const char* fallback = "") {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

[[noreturn]] void Die(const std::string& text) {
  std::fprintf(stderr, "archive_bench: %s\n", text.c_str());
  std::exit(1);
}

template <class T>
T Must(base::Result<T> result, const char* what) {
  if (!result) Die(std::string(what) + ": " + result.error().message());
  return std::move(*result);
}

void Must(const base::Status& status, const char* what) {
  if (!status) Die(std::string(what) + ": " + status.error().message());
}

mongo::Database& BenchDb() {
  static mongo::Database* db = [] {
    const std::string uri = Env("TALDEX_REAL_MONGO_URI");
    base::Result<mongo::Client> client = uri.empty() ? [] {
      mongo::ConnectOptions options;
      options.host = Env("TALDEX_MONGO_HOST", "127.0.0.1");
      options.port = EnvInt("TALDEX_MONGO_PORT", 27117);
      return mongo::Client::Connect(options);
    }()
                                                     : mongo::Client::ConnectUri(uri);
    auto* database = new mongo::Database(Must(std::move(client), "connect").GetDatabase(
        "bench_archive_" + Must(base::RandomBase36(10), "random")));
    channel::Register();
    counter::Register();
    character::Register();
    Register();
    Must(store::setupDB(*database), "set-up");
    return database;
  }();
  return *db;
}

const base::Time kStart = base::FromUnixMillis(1520193912000);  // 2018-03-04T20:05:12Z

// Posts as documents in the stored layout, inserted many at a time.
void InsertPosts(const std::string& log_id, const std::vector<Post>& posts) {
  std::vector<mongo::Doc> docs;
  docs.reserve(posts.size());
  for (const Post& p : posts) {
    mongo::Builder doc;
    doc.Str("_id", p.ID).Str("logId", log_id).Time("time", p.Time).Str("kind", p.Kind).Str("nick", p.Nick);
    doc.Str("text", p.Text).Int("position", p.Position);
    docs.push_back(std::move(doc).Build());
  }
  Must(BenchDb().GetCollection("scrivo3.posts").InsertMany(docs), "insert posts");
}

// 150 characters hold Nick0..Nick149; posts use Nick0..Nick199, so a quarter
// of the nicks are unknown. Each log has one "chars" post.
void GenerateArchive(int64_t logs, int64_t posts_per_log) {
  BenchDb();
  for (int i = 0; i < 150; ++i) {
    const std::string nick = "Nick" + std::to_string(i);
    Must(character::New(nick, nick + " Person", "", "bench", ""), "character");
  }
  std::mt19937 random(42);
  const char* kinds[] = {"text", "text", "text", "text", "action", "scene"};
  const char* endings[] = {"", "", "", "'s", ","};
  for (int64_t l = 0; l < logs; ++l) {
    const Log log = Must(New(base::AddSeconds(kStart, l * 3600), "#bench" + std::to_string(l % 10), "", "", "", false),
                         "log");
    std::vector<Post> posts;
    posts.reserve(posts_per_log);
    for (int64_t p = 1; p <= posts_per_log; ++p) {
      const base::Time time = base::AddSeconds(log.Date, p);
      const std::string nick = "Nick" + std::to_string(random() % 200) + endings[random() % 5];
      if (p == 1) {
        posts.push_back({MakePostID(time), log.ShortID, time, "chars", "GM",
                         "+Nick" + std::to_string(random() % 200) + " -Nick" + std::to_string(random() % 200), p});
      } else {
        posts.push_back({MakePostID(time), log.ShortID, time, kinds[random() % 6], nick, "Some words of play.", p});
      }
    }
    InsertPosts(log.ShortID, posts);
  }
}

void BM_StartupRefresh(benchmark::State& state) {
  static const bool generated = [] {
    GenerateArchive(EnvInt("ARCHIVE_BENCH_LOGS", 2000), EnvInt("ARCHIVE_BENCH_POSTS", 100));
    return true;
  }();
  (void)generated;
  int64_t logs = 0;
  uint64_t calls = 0;
  for (auto _ : state) {
    const uint64_t before = mongo::CommandsSent();
    const RefreshOutcome outcome = UpdateAllCharacters();
    calls += mongo::CommandsSent() - before;
    Must(outcome.status, "refresh");
    logs += outcome.logs;
  }
  state.counters["logs_per_s"] = benchmark::Counter(static_cast<double>(logs), benchmark::Counter::kIsRate);
  state.counters["db_calls_per_log"] = static_cast<double>(calls) / static_cast<double>(logs);
}
BENCHMARK(BM_StartupRefresh)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One log of many posts, made once.
const Log& BigLog() {
  static const Log log = [] {
    const int64_t size = EnvInt("ARCHIVE_BENCH_BIG_LOG", 5000);
    BenchDb();
    Log made = Must(New(base::AddSeconds(kStart, -86400), "#big", "", "", "", true), "big log");
    std::vector<Post> posts;
    for (int64_t p = 1; p <= size; ++p) {
      const base::Time time = base::AddSeconds(made.Date, p);
      posts.push_back({MakePostID(time), made.ShortID, time, "text", "Nick1", "Some words of play.", p});
      if (posts.size() == 1000) {
        InsertPosts(made.ShortID, posts);
        posts.clear();
      }
    }
    if (!posts.empty()) InsertPosts(made.ShortID, posts);
    // Keep the log's position counter in step with its posts.
    auto counters = BenchDb().GetCollection("core.counters");
    mongo::Builder set;
    set.Doc("$set", [&](mongo::Builder& s) { s.Int("value", size); });
    Must(counters.Upsert(mongo::Filter("_id", "next_post_id." + made.ShortID), std::move(set).Build()), "counter");
    return made;
  }();
  return log;
}

void BM_PostsOfALog(benchmark::State& state) {
  const Log& log = BigLog();
  uint64_t calls = 0;
  size_t posts = 0;
  for (auto _ : state) {
    const uint64_t before = mongo::CommandsSent();
    auto listed = Must(log.Posts(), "posts");
    calls += mongo::CommandsSent() - before;
    posts = listed.size();
    benchmark::DoNotOptimize(listed);
  }
  state.counters["posts"] = static_cast<double>(posts);
  state.counters["db_calls"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PostsOfALog)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MoveInTheMiddle(benchmark::State& state) {
  const Log& log = BigLog();
  const int64_t size = EnvInt("ARCHIVE_BENCH_BIG_LOG", 5000);
  uint64_t calls = 0;
  int64_t shifted = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The post in the middle goes 100 places later; the next round brings the
    // post now at that middle place there too, so every move shifts 100 posts.
    mongo::Builder at;
    at.Str("logId", log.ShortID).Int("position", size / 2);
    Post post;
    post.ID = Must(BenchDb().GetCollection("scrivo3.posts").FindOne(std::move(at).Build()), "find")
                  .view()
                  .GetString("_id")
                  .value();
    state.ResumeTiming();
    const uint64_t before = mongo::CommandsSent();
    Must(post.Move(size / 2 + 100), "move");
    calls += mongo::CommandsSent() - before;
    shifted += 100;
  }
  state.counters["db_calls_per_move"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
  state.counters["posts_shifted_per_s"] = benchmark::Counter(static_cast<double>(shifted), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MoveInTheMiddle)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace taldex::log

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  (void)taldex::log::BenchDb().Drop();
  return 0;
}
