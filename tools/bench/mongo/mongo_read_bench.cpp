// Single reads through the database layer beside the same reads straight
// through libmongoc, against a MongoDB (the stand-in of the stack, or a real
// server named by TALDEX_REAL_MONGO_URI):
//
//   BM_DriverFindOne     a pooled libmongoc client: pop, find by _id with
//                        limit 1, read the document, push (the floor)
//   BM_FindOne           mongo::Collection::FindOne of the same document
//   BM_ChannelFindName   channel::FindName: the read and the record's decoding
//   BM_DriverFindAll     the whole collection of 20 channels through libmongoc
//   BM_ChannelList       channel::List: the same read, decoded into records
//
// Counters per read: CPU microseconds of the whole process (the driver's
// threads included) and voluntary context switches of the process, where
// waiting and hand-offs show. The data lives in a database of its own
// ("bench_mongo_<random>"), dropped at the end.
#include <benchmark/benchmark.h>
#include <mongoc/mongoc.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/random.h"
#include "model/channel/channel.h"
#include "mongo/builder.h"
#include "mongo/client.h"
#include "store/store.h"

namespace taldex {
namespace {

constexpr int kChannels = 20;

std::string Env(const char* name, const char* fallback = "") {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

[[noreturn]] void Die(const std::string& text) {
  std::fprintf(stderr, "mongo_read_bench: %s\n", text.c_str());
  std::exit(1);
}

std::string Uri() {
  const std::string real = Env("TALDEX_REAL_MONGO_URI");
  if (!real.empty()) return real;
  return "mongodb://" + Env("TALDEX_MONGO_HOST", "127.0.0.1") + ":" + Env("TALDEX_MONGO_PORT", "27117") + "/";
}

struct Bench {
  mongo::Client client;
  mongo::Database db;
  mongoc_client_pool_t* pool = nullptr;
};

Bench& Setup() {
  static Bench* bench = [] {
    auto* b = new Bench();
    auto client = mongo::Client::ConnectUri(Uri());
    if (!client) Die("connect: " + client.error().message());
    b->client = *client;
    auto suffix = base::RandomBase36(10);
    if (!suffix) Die("random: " + suffix.error().message());
    b->db = b->client.GetDatabase("bench_mongo_" + *suffix);
    channel::Register();
    if (auto set = store::setupDB(b->db); !set) Die("set-up: " + set.error().message());
    for (int i = 0; i < kChannels; ++i) {
      auto made = channel::New("#bench" + std::to_string(i), i % 2 == 0, false, i % 3 == 0 ? "Event" : "", "");
      if (!made) Die("channel: " + made.error().message());
    }
    bson_error_t error;
    mongoc_uri_t* uri = mongoc_uri_new_with_error(Uri().c_str(), &error);
    if (!uri) Die(error.message);
    b->pool = mongoc_client_pool_new(uri);
    mongoc_uri_destroy(uri);
    std::atexit([] {
      mongoc_client_pool_destroy(bench->pool);
      (void)bench->db.Drop();
    });
    return b;
  }();
  return *bench;
}

// Process CPU time and voluntary context switches, for counters per read.
struct Usage {
  double cpu_us = 0;
  double switches = 0;
  static Usage Now() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto micros = [](const timeval& t) { return double(t.tv_sec) * 1e6 + double(t.tv_usec); };
    return {micros(usage.ru_utime) + micros(usage.ru_stime), double(usage.ru_nvcsw)};
  }
};

template <class Read>
void Measure(benchmark::State& state, Read read) {
  Setup();
  read();  // warm: the connection is made before measuring
  const Usage before = Usage::Now();
  for (auto _ : state) read();
  const Usage after = Usage::Now();
  const double n = double(state.iterations());
  state.counters["cpu_us/read"] = (after.cpu_us - before.cpu_us) / n;
  state.counters["switches/read"] = (after.switches - before.switches) / n;
}

// One find through the pool, read to its end.
void DriverFind(const bson_t* filter, const bson_t* opts) {
  mongoc_client_t* client = mongoc_client_pool_pop(Setup().pool);
  mongoc_collection_t* coll = mongoc_client_get_collection(client, Setup().db.name().c_str(), "common.channels");
  mongoc_cursor_t* cursor = mongoc_collection_find_with_opts(coll, filter, opts, nullptr);
  const bson_t* doc = nullptr;
  while (mongoc_cursor_next(cursor, &doc)) benchmark::DoNotOptimize(doc);
  bson_error_t error;
  if (mongoc_cursor_error(cursor, &error)) Die(error.message);
  mongoc_cursor_destroy(cursor);
  mongoc_collection_destroy(coll);
  mongoc_client_pool_push(Setup().pool, client);
}

void BM_DriverFindOne(benchmark::State& state) {
  bson_t* filter = BCON_NEW("_id", BCON_UTF8("#bench7"));
  bson_t* opts = BCON_NEW("limit", BCON_INT64(1));
  Measure(state, [&] { DriverFind(filter, opts); });
  bson_destroy(opts);
  bson_destroy(filter);
}
BENCHMARK(BM_DriverFindOne);

void BM_FindOne(benchmark::State& state) {
  const mongo::Collection channels = Setup().db.GetCollection("common.channels");
  Measure(state, [&] {
    auto doc = channels.FindOne(mongo::Filter("_id", "#bench7"));
    if (!doc) Die(doc.error().message());
    benchmark::DoNotOptimize(doc);
  });
}
BENCHMARK(BM_FindOne);

void BM_ChannelFindName(benchmark::State& state) {
  Measure(state, [&] {
    auto found = channel::FindName("#bench7");
    if (!found) Die(found.error().message());
    benchmark::DoNotOptimize(found);
  });
}
BENCHMARK(BM_ChannelFindName);

void BM_DriverFindAll(benchmark::State& state) {
  bson_t filter = BSON_INITIALIZER;
  Measure(state, [&] { DriverFind(&filter, nullptr); });
}
BENCHMARK(BM_DriverFindAll);

void BM_ChannelList(benchmark::State& state) {
  Measure(state, [&] {
    auto found = channel::List(std::nullopt, std::nullopt, std::nullopt);
    if (!found || found->size() != kChannels) Die("channels missing");
    benchmark::DoNotOptimize(found);
  });
}
BENCHMARK(BM_ChannelList);

}  // namespace
}  // namespace taldex

BENCHMARK_MAIN();
