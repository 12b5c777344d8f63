// readmix_posts: the floor under a log's posts. Reads the posts of one log
// straight through libmongoc (one find on either identifier, the cursor read
// to its end), sorts them by position and writes them as the JSON answer of
// { log(id) { posts { id logId time kind nick text position } } } with
// Boost.JSON, again and again; prints the CPU time (user and system, whole
// process) and the wall time per round. What our server adds on top of this
// is the cost of the GraphQL request itself.
//
// Usage: readmix_posts --uri URI --db NAME --log ID --short SHORT_ID [--rounds 20] [--answer FILE]
// --answer writes the last round's JSON there, for comparing with the server's.
// Prints one JSON line: {"rounds", "posts", "cpu_us_per_round", "wall_us_per_round", "bytes"}.
#include <mongoc/mongoc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json.hpp>

#include "base/time.h"

namespace {

int64_t CpuMicros() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto micros = [](const timeval& t) { return int64_t{t.tv_sec} * 1'000'000 + t.tv_usec; };
  return micros(usage.ru_utime) + micros(usage.ru_stime);
}

std::string_view Utf8(const bson_iter_t& field) {
  uint32_t length = 0;
  const char* text = bson_iter_utf8(&field, &length);
  return {text, length};
}

struct Post {
  boost::json::object fields;
  int64_t position = 0;
};

// One stored post as its answer object, keys in the order the query names them.
Post ReadPost(const bson_t* doc) {
  Post post;
  post.fields.reserve(7);
  std::string_view id, log_id, kind, nick, text;
  int64_t time = 0;
  bson_iter_t field;
  if (bson_iter_init(&field, doc)) {
    while (bson_iter_next(&field)) {
      const std::string_view key = bson_iter_key(&field);
      if (key == "_id" && BSON_ITER_HOLDS_UTF8(&field)) id = Utf8(field);
      else if (key == "logId" && BSON_ITER_HOLDS_UTF8(&field)) log_id = Utf8(field);
      else if (key == "time" && BSON_ITER_HOLDS_DATE_TIME(&field)) time = bson_iter_date_time(&field);
      else if (key == "kind" && BSON_ITER_HOLDS_UTF8(&field)) kind = Utf8(field);
      else if (key == "nick" && BSON_ITER_HOLDS_UTF8(&field)) nick = Utf8(field);
      else if (key == "text" && BSON_ITER_HOLDS_UTF8(&field)) text = Utf8(field);
      else if (key == "position" && BSON_ITER_HOLDS_INT(&field)) post.position = bson_iter_as_int64(&field);
    }
  }
  post.fields.emplace("id", id);
  post.fields.emplace("logId", log_id);
  post.fields.emplace("time", base::FormatRFC3339(base::FromUnixMillis(time)));
  post.fields.emplace("kind", kind);
  post.fields.emplace("nick", nick);
  post.fields.emplace("text", text);
  post.fields.emplace("position", post.position);
  return post;
}

struct Round {
  std::string answer;
  size_t posts = 0;
};

Round ReadAndWrite(mongoc_collection_t* posts, const bson_t* filter) {
  mongoc_cursor_t* cursor = mongoc_collection_find_with_opts(posts, filter, nullptr, nullptr);
  std::vector<Post> read;
  const bson_t* doc = nullptr;
  while (mongoc_cursor_next(cursor, &doc)) read.push_back(ReadPost(doc));
  bson_error_t error;
  if (mongoc_cursor_error(cursor, &error)) {
    std::cerr << "readmix_posts: " << error.message << "\n";
    std::exit(1);
  }
  mongoc_cursor_destroy(cursor);
  std::ranges::stable_sort(read, {}, &Post::position);
  boost::json::array list;
  list.reserve(read.size());
  for (Post& post : read) list.emplace_back(std::move(post.fields));
  const boost::json::object answer{{"data", {{"log", {{"posts", std::move(list)}}}}}};
  return {boost::json::serialize(answer), read.size()};
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> flags{{"--rounds", "20"}};
  for (int i = 1; i + 1 < argc; i += 2) flags[argv[i]] = argv[i + 1];
  for (const char* required : {"--uri", "--db", "--log", "--short"}) {
    if (!flags.contains(required) || argc % 2 == 0) {
      std::cerr << "usage: readmix_posts --uri URI --db NAME --log ID --short SHORT_ID [--rounds N] [--answer FILE]\n";
      return 2;
    }
  }
  const int rounds = std::max(1, std::atoi(flags["--rounds"].c_str()));

  mongoc_init();
  mongoc_client_t* client = mongoc_client_new(flags["--uri"].c_str());
  if (!client) {
    std::cerr << "readmix_posts: bad URI\n";
    return 2;
  }
  mongoc_collection_t* posts = mongoc_client_get_collection(client, flags["--db"].c_str(), "scrivo3.posts");
  bson_t* filter = BCON_NEW("logId", "{", "$in", "[", BCON_UTF8(flags["--log"].c_str()),
                            BCON_UTF8(flags["--short"].c_str()), "]", "}");

  Round last = ReadAndWrite(posts, filter);  // warms the connection and the allocator
  const int64_t cpu_before = CpuMicros();
  const auto wall_before = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r) last = ReadAndWrite(posts, filter);
  const double cpu = static_cast<double>(CpuMicros() - cpu_before) / rounds;
  const double wall =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - wall_before).count() / rounds;

  if (flags.contains("--answer")) std::ofstream(flags["--answer"]) << last.answer;
  std::cout << boost::json::serialize(boost::json::object{{"rounds", rounds},
                                                          {"posts", last.posts},
                                                          {"cpu_us_per_round", cpu},
                                                          {"wall_us_per_round", wall},
                                                          {"bytes", last.answer.size()}})
            << std::endl;

  bson_destroy(filter);
  mongoc_collection_destroy(posts);
  mongoc_client_destroy(client);
  mongoc_cleanup();
  return 0;
}
