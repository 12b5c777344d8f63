// The server for the API benchmark (run.sh): the server's own start-up
// (steps 1 to 9: store, character refresh, schema, routes, change logger)
// against ./config.json, then a few stored channels, one logged-in session,
// the archive the log requests read: 300 characters, 100 logs in 10
// channels with three of the characters each (the newest, as logs lists
// them), and two older logs of 100 and of 5,000 posts; and the stories with
// their chapters and the file records that the story and file requests list;
// served on a loopback port of its own (never 17000, so it can run beside a
// real server). One extra route, "/bench/stats", reports what the benchmark
// divides by the number of requests: the database commands the process has
// sent so far (command monitoring) and its CPU time (getrusage).
//
// Prints one line "PORT <port> COOKIE <session cookie value> LOG100 <short
// ID> LOG5000 <short ID> POST <post ID>" on standard output once it serves,
// and stops when standard input closes.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include <boost/json.hpp>
#include <fmt/format.h>

#include "base/log.h"
#include "base/random.h"
#include "base/time.h"
#include "config/config.h"
#include "http/server.h"
#include "model/channel/channel.h"
#include "model/character/character.h"
#include "model/log/log.h"
#include "model/log/post.h"
#include "model/log/stored.h"
#include "mongo/builder.h"
#include "mongo/client.h"
#include "mongo/monitor.h"
#include "startup.h"
#include "stories_and_files.h"

namespace {

int64_t EnvInt(const char* name, int64_t fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::stoll(value) : fallback;
}

int64_t CpuMicros() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto micros = [](const timeval& t) { return int64_t{t.tv_sec} * 1'000'000 + t.tv_usec; };
  return micros(usage.ru_utime) + micros(usage.ru_stime);
}

void ServeStats(http::Request&, http::Response& response) {
  boost::json::object stats{{"commands", mongo::CommandsSent()}, {"cpu_us", CpuMicros()}};
  response.SetContentType("application/json");
  response.body = boost::json::serialize(stats);
}

// Channels as the channels query lists them: some with event and location.
void StoreChannels(int64_t count) {
  for (int64_t i = 0; i < count; ++i) {
    auto made = taldex::channel::New(fmt::format("#bench-{:04}", i), i % 2 == 0, i % 5 == 0,
                                     i % 3 == 0 ? "Fair" : "", i % 4 == 0 ? "Harbor" : "");
    if (!made && made.error().message().find("duplicate key") == std::string::npos)
      base::Fatal("bench: storing channels:", made.error().message());
  }
}

// A user and a fresh session of theirs, written in the stored layouts, as
// whoever runs the server would; returns the cookie value.
std::string StoreSession() {
  const taldex::config::DatabaseConfig database = taldex::config::Global().Database;
  mongo::ConnectOptions options;
  options.host = database.Host;
  options.port = database.Port;
  options.database = database.Db;
  auto client = mongo::Client::Connect(options);
  if (!client) base::Fatal("bench: connecting:", client.error().message());
  const mongo::Database db = client->GetDatabase(database.Db);

  auto id = base::SecureRandomBytes(32);
  if (!id) base::Fatal("bench:", id.error().message());
  const std::string session_id = base::HexLower(*id);
  mongo::Builder user;
  const std::string permissions[] = {"member", "channel.add"};
  user.Str("_id", "bench").Strings("permissions", permissions);
  (void)db.GetCollection("core.users").InsertOne(std::move(user).Build());
  mongo::Builder session;
  session.Str("_id", session_id).Time("time", base::NowUTC()).Str("userId", "bench");
  if (auto stored = db.GetCollection("core.sessions").InsertOne(std::move(session).Build()); !stored)
    base::Fatal("bench: storing the session:", stored.error().message());
  return session_id;
}

// What the log requests read; see the file comment.
struct Archive {
  std::string log100;
  std::string log5000;
  std::string post;
};

base::Time Minute(int64_t n) { return base::FromUnixMillis(1520193912000 + n * 60'000); }

void Check(const base::Status& status, const char* what) {
  if (!status) base::Fatal("bench: storing", what, status.error().message());
}

// A log of count posts, stored in one insert (the positions 1 to count).
taldex::log::Log LogWithPosts(int64_t minute, int64_t count) {
  auto log = taldex::log::New(Minute(minute), "#bench-0000", "Long", "", "", false);
  if (!log) base::Fatal("bench: storing a log:", log.error().message());
  std::vector<mongo::Doc> posts;
  posts.reserve(count);
  for (int64_t i = 1; i <= count; ++i) {
    const base::Time time = Minute(minute + i);
    taldex::log::Post post{taldex::log::MakePostID(time), log->ShortID, time, i % 5 == 0 ? "action" : "text",
                           fmt::format("Bench{:04}", i % 300), fmt::format("Line {} of the session.", i), i};
    posts.push_back(taldex::log::internal::EncodePost(post));
  }
  Check(taldex::log::internal::PostCollection().InsertMany(posts), "posts");
  return *log;
}

Archive StoreArchive() {
  for (int i = 0; i < 300; ++i) {
    auto made = taldex::character::New(fmt::format("Bench{:04}", i), fmt::format("Bench Character {}", i), "",
                                       "bench", "");
    if (!made) base::Fatal("bench: storing characters:", made.error().message());
  }
  Archive archive;
  archive.log5000 = LogWithPosts(0, 5000).ShortID;
  const taldex::log::Log log100 = LogWithPosts(10'000, 100);
  archive.log100 = log100.ShortID;
  auto posts = log100.Posts();
  if (!posts || posts->empty()) base::Fatal("bench: reading posts back");
  archive.post = (*posts)[posts->size() / 2].ID;
  for (int i = 0; i < 100; ++i) {
    auto log = taldex::log::New(Minute(20'000 + i), fmt::format("#bench-{:04}", i % 10), "", "", "", false);
    if (!log) base::Fatal("bench: storing a log:", log.error().message());
    for (int k = 0; k < 3; ++k) {
      auto post = log->NewPost(Minute(20'000 + i), "text", fmt::format("Bench{:04}", (3 * i + k) % 300), "Hello.");
      if (!post) base::Fatal("bench: storing a post:", post.error().message());
    }
    Check(log->UpdateCharacters(), "characters of a log");
  }
  return archive;
}

}  // namespace

int main() {
  http::Router router = taldex::server::Start();
  router.Handle("/bench/stats", ServeStats);
  StoreChannels(EnvInt("API_BENCH_CHANNELS", 50));
  bench::StoreStories(EnvInt("API_BENCH_STORIES", 100), EnvInt("API_BENCH_CHAPTERS", 3));
  bench::StoreFiles(EnvInt("API_BENCH_FILES", 100));
  const std::string cookie = StoreSession();
  const Archive archive = StoreArchive();

  http::Server server(std::move(router));
  if (auto listening = server.Listen("127.0.0.1:0"); !listening) base::Fatal(listening.error().message());
  server.Start();
  std::cout << "PORT " << server.port() << " COOKIE " << cookie << " LOG100 " << archive.log100 << " LOG5000 "
            << archive.log5000 << " POST " << archive.post << std::endl;

  for (std::string line; std::getline(std::cin, line);) {
  }
  server.Stop();
  std::fflush(nullptr);
  std::_Exit(0);  // the change logger runs until the process ends
}
