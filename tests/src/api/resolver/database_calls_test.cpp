// What a listing of logs costs the database, counted with the driver's
// command monitoring on requests served by the "/graphql" endpoint: the logs,
// their channels and their characters are three reads however many logs the
// list holds, each key named once, and a request's loader never serves
// another request. The same for a listing of stories with their chapters.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "api/endpoint.h"
#include "api/loader/chapter_loader.h"
#include "api_test_support.h"
#include "model/story/story.h"
#include "mongo/monitor.h"

namespace taldex::api {
namespace {

// One query command: the collection, and the values of the filter's $in
// under key, when it has one.
struct Read {
  std::string collection;
  // Order and repeats are kept as sent, so a test can tell a key named twice from one named once.
  std::vector<std::string> in;
};

// Tests store their records first, call Reset, serve one query and then take the reads. The
// watcher sorts the commands in between into finds, whose keys are kept, and others, of which only
// the name is kept.
class DatabaseCallsTest : public testing::ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    mongo::SetCommandWatcher([this](const mongo::StartedCommand& started) {
      if (started.database != db().name()) return;
      std::lock_guard guard(mutex_);
      // A long answer arrives in several parts, and how many there are depends on its size.
      // Counting them would make the number of reads grow with the list.
      if (started.name == "getMore") return;  // the rest of a read's answer
      // In a query command the field named after the command holds the collection, as in find:
      // "common.channels". If that field is no string, the command's own name stands in.
      Read read{started.command.GetString(started.name).value_or(std::string(started.name)), {}};
      if (started.name != "find") {
        others_.emplace_back(started.name);
        return;
      }
      if (auto filter = started.command.GetDoc("filter")) {
        for (mongo::Element element : *filter) {
          // A plain value, as in {open: true}, is no condition document and is passed over; only a
          // condition with $in gives keys. A filter without one leaves the list empty.
          auto condition = element.AsDoc();
          if (!condition) continue;
          if (auto in = condition->GetStrings("$in")) read.in = *in;
        }
      }
      reads_.push_back(std::move(read));
    });
  }
  void TearDown() override {
    // The watcher writes into this fixture, so it goes before the base class tears down.
    mongo::SetCommandWatcher(nullptr);
    ApiTest::TearDown();
  }

  // Forgets the commands so far.
  void Reset() {
    // The inserts of the set-up land in others_ and would make the next TakeReads fail, so this
    // has to be called between storing and serving.
    std::lock_guard guard(mutex_);
    reads_.clear();
    others_.clear();
  }

  // The reads (find commands) since the last call, and fails on any other
  // command but getMore.
  std::vector<Read> TakeReads() {
    std::lock_guard guard(mutex_);
    EXPECT_TRUE(others_.empty()) << "other commands, the first: " << (others_.empty() ? "" : others_.front());
    others_.clear();
    return std::exchange(reads_, {});
  }

  // Characters C1..C<count>, straight into the collection.
  void StoreCharacters(int count) {
    std::vector<mongo::Doc> docs;
    for (int i = 1; i <= count; ++i) {
      mongo::Builder doc;
      // Number, nick and name follow from the same i, so a test can work out the expected name
      // from an ID alone.
      doc.Str("_id", "C" + std::to_string(i)).Strings("nicks", std::vector<std::string>{"nick" + std::to_string(i)});
      doc.Str("name", "Name " + std::to_string(i)).Str("shortName", "Name").Str("author", "ann").Str("description", "");
      docs.push_back(std::move(doc).Build());
    }
    ASSERT_TRUE(db().GetCollection("common.characters").InsertMany(docs));
  }

  // Channels #ch0..#ch<count - 1>.
  void StoreChannels(int count) {
    for (int i = 0; i < count; ++i) ASSERT_TRUE(channel::New("#ch" + std::to_string(i), true, false, "", ""));
  }

  // Logs L<from + 1>..L<to>, log i in channel #ch<i % channels>, listing three
  // of the characters C1..C<characters> (every one of them over enough logs).
  void StoreLogs(int from, int to, int channels, int characters) {
    std::vector<mongo::Doc> docs;
    for (int i = from; i < to; ++i) {
      std::vector<std::string> ids;
      // Log i takes the next three characters and wraps around. With 300 characters, log 0 has C1
      // to C3, log 99 has C298 to C300 and log 100 starts at C1 again, so 100 logs name each
      // character exactly once.
      for (int k = 0; k < 3; ++k) ids.push_back("C" + std::to_string((3 * i + k) % characters + 1));
      const std::string channel = "#ch" + std::to_string(i % channels);
      // The dates are one minute apart, which gives each log an ID of its own even in the same
      // channel, as the ID is made from date and channel.
      const base::Time date = base::FromUnixMillis(1520193912000 + int64_t{60000} * i);
      mongo::Builder doc;
      doc.Str("_id", log::MakeLogID(date, channel)).Str("shortId", "L" + std::to_string(i + 1)).Time("date", date);
      doc.Str("channel", channel).Bool("open", false).Strings("characterIds", ids);
      docs.push_back(std::move(doc).Build());
    }
    ASSERT_TRUE(db().GetCollection("scrivo3.logs").InsertMany(docs));
  }

  // One request through the "/graphql" endpoint, without a cookie.
  boost::json::object Serve(std::string_view query) {
    http::Request request;
    request.method = "POST";
    request.target = request.path = "/graphql";
    // Serializing the object escapes the quotes and line breaks of the query, so tests can write
    // queries over several lines.
    request.body = boost::json::serialize(boost::json::object{{"query", query}});
    http::Response response;
    // The call returns with the finished response, so the reads that went into the answer have
    // been noted by the time a test takes them.
    ServeGraphQL(*testing::ServerExecutor(), request, response);
    EXPECT_EQ(response.status, 200) << response.body;
    return boost::json::parse(response.body).as_object();
  }

 private:
  std::mutex mutex_;
  std::vector<Read> reads_;
  std::vector<std::string> others_;
};

// The collections read, in order of name.
std::vector<std::string> Collections(const std::vector<Read>& reads) {
  std::vector<std::string> names;
  for (const Read& read : reads) names.push_back(read.collection);
  // The order in which channels and characters are read is not under test, so the names are
  // sorted. Repeats stay in: two reads of the logs give the name twice.
  std::ranges::sort(names);
  return names;
}

const Read* ReadOf(const std::vector<Read>& reads, std::string_view collection) {
  auto found = std::ranges::find(reads, collection, &Read::collection);
  // The pointer leads into the caller's list and is good only as long as that list is unchanged.
  // It is null when the collection was not read; with several reads the first is given.
  return found == reads.end() ? nullptr : &*found;
}

TEST_F(DatabaseCallsTest, ALogListingIsThreeReadsWhateverItsLength) {
  StoreCharacters(300);
  StoreChannels(10);
  struct Case {
    std::string name;
    int logs;
    std::string query;
  };
  // The first query names no limit and must give all 100 stored logs; the second lifts the limit
  // with 0, as 1,000 would be above the default.
  const Case cases[] = {
      {"the 100 logs of the default limit", 100, "{ logs { channelName channel { name } characters { id name } } }"},
      {"1,000 logs", 1000, "{ logs(filter: {limit: 0}) { channelName channel { name } characters { id name } } }"},
  };
  int stored = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the logs still missing are added: the first case stores L1 to L100 and the second L101
    // to L1000, so c.logs is the total in the collection.
    StoreLogs(stored, c.logs, 10, 300);
    ASSERT_NO_FATAL_FAILURE();
    stored = c.logs;
    Reset();

    boost::json::object answer = Serve(c.query);
    ASSERT_FALSE(answer.contains("errors")) << boost::json::serialize(answer).substr(0, 500);
    const auto& logs = answer.at("data").at("logs").as_array();
    ASSERT_EQ(logs.size(), static_cast<size_t>(c.logs));
    std::set<std::string> characters;
    for (const auto& log : logs) {
      EXPECT_EQ(log.at("channel").at("name"), log.at("channelName"));
      ASSERT_EQ(log.at("characters").as_array().size(), 3u);
      for (const auto& character : log.at("characters").as_array()) {
        const std::string id(character.at("id").as_string());
        // An ID such as C17 must come with "Name 17", which shows that batched records went back
        // to the right logs.
        EXPECT_EQ(character.at("name").as_string(), "Name " + id.substr(1));
        characters.insert(id);
      }
    }
    // All 300 are expected in both cases: 100 logs name each one once, 1,000 logs name each one
    // ten times.
    EXPECT_EQ(characters.size(), 300u);

    const std::vector<Read> reads = TakeReads();
    EXPECT_EQ(Collections(reads), (std::vector<std::string>{"common.channels", "common.characters", "scrivo3.logs"}));
    if (const Read* channels = ReadOf(reads, "common.channels")) {
      // The set counts the different keys and the list below counts all of them. Only when both
      // are 10 is each channel there and none repeated.
      EXPECT_EQ(std::set<std::string>(channels->in.begin(), channels->in.end()).size(), 10u);
      EXPECT_EQ(channels->in.size(), 10u) << "each channel named once";
    }
    if (const Read* read = ReadOf(reads, "common.characters")) {
      EXPECT_EQ(std::set<std::string>(read->in.begin(), read->in.end()).size(), 300u);
      EXPECT_EQ(read->in.size(), 300u) << "each character named once";
    }
  }
}

TEST_F(DatabaseCallsTest, TenLogsOfOneChannelReadItOnceNamingItOnce) {
  StoreCharacters(3);
  StoreChannels(1);
  // All ten logs are in #ch0 and list characters as well. The query does not ask for those, so the
  // expected reads leave common.characters out.
  StoreLogs(0, 10, 1, 3);
  Reset();
  boost::json::object answer = Serve("{ logs { channel { name } } }");
  ASSERT_FALSE(answer.contains("errors")) << boost::json::serialize(answer);
  const auto& logs = answer.at("data").at("logs").as_array();
  ASSERT_EQ(logs.size(), 10u);
  for (const auto& log : logs) EXPECT_EQ(log.at("channel").at("name"), "#ch0");
  const std::vector<Read> reads = TakeReads();
  EXPECT_EQ(Collections(reads), (std::vector<std::string>{"common.channels", "scrivo3.logs"}));
  const Read* channels = ReadOf(reads, "common.channels");
  ASSERT_NE(channels, nullptr);
  EXPECT_EQ(channels->in, std::vector<std::string>{"#ch0"});
}

TEST_F(DatabaseCallsTest, AKeyLookedUpTwiceInARequestIsReadOnceAndNotAcrossRequests) {
  StoreCharacters(3);
  StoreChannels(2);
  StoreLogs(0, 4, 2, 3);
  Reset();
  // Log L1 is part of the list under a and is looked up again under b. Its channel and characters
  // are thus needed twice, by fields with different selections.
  const std::string twice = R"({ a: logs { channel { name } characters { id } }
                                 b: log(id: "L1") { channel { name } characters { name } } })";
  ASSERT_FALSE(Serve(twice).contains("errors"));
  std::vector<Read> reads = TakeReads();
  EXPECT_EQ(Collections(reads),
            (std::vector<std::string>{"common.channels", "common.characters", "scrivo3.logs", "scrivo3.logs"}))
      << "the channel and the characters of L1 are read once for both fields";

  ASSERT_FALSE(Serve(twice).contains("errors"));
  // The same four reads again: had anything been kept from the first request, there would be
  // fewer.
  EXPECT_EQ(TakeReads().size(), reads.size()) << "the next request has a loader of its own";
}

class StoryDatabaseCallsTest : public DatabaseCallsTest {
 protected:
  void SetUp() override {
    story::Register();
    DatabaseCallsTest::SetUp();
  }

  // Stories 0..count-1, story i with i % 3 chapters, stored straight into the
  // collections; returns their IDs.
  std::vector<std::string> StoreStories(int count) {
    std::vector<mongo::Doc> stories, chapters;
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i) {
      // The number is padded with zeros to 15 digits, so story 4 is S000000000000004, and the
      // digits after the S turn back into 4 when a test parses them.
      const std::string id = fmt::format("S{:015}", i);
      ids.push_back(id);
      mongo::Builder story;
      story.Str("_id", id).Str("author", "ann").Str("name", "Story " + std::to_string(i)).Str("category", "Story");
      story.Bool("open", false).Bool("listed", true).Array("tags", [](mongo::ArrayBuilder&) {});
      story.Time("createdDate", base::FromUnixMillis(1000)).Time("updatedDate", base::FromUnixMillis(1000 + i));
      stories.push_back(std::move(story).Build());
      // Story 3 gets no chapter, story 4 one titled "0" and story 5 two titled "0" and "1". The
      // titles count up with the creation dates.
      for (int c = 0; c < i % 3; ++c) {
        mongo::Builder chapter;
        chapter.Str("_id", fmt::format("SC{:013}x{:08}", i, c)).Str("storyId", id).Str("title", std::to_string(c));
        chapter.Str("author", "ann").Str("source", "").Time("createdDate", base::FromUnixMillis(2000 + c));
        chapter.Time("editedDate", base::FromUnixMillis(2000 + c));
        chapters.push_back(std::move(chapter).Build());
      }
    }
    EXPECT_TRUE(db().GetCollection("story.stories").InsertMany(stories));
    // A count of 1 makes story 0 alone, which has no chapters, and then there is nothing to
    // insert.
    if (!chapters.empty()) {
      EXPECT_TRUE(db().GetCollection("story.chapters").InsertMany(chapters));
    }
    return ids;
  }
};

TEST_F(StoryDatabaseCallsTest, AStoryListingWithChaptersIsTwoReadsUpToTheBatchSize) {
  struct Case {
    std::string name;
    int stories;
    std::vector<size_t> chapter_reads;  // stories named by each read of chapters
  };
  // The sizes are taken from the loader's constant, so the cases stay at the edge when it changes.
  // One story more than a batch costs a second read of chapters that names a single story.
  const Case cases[] = {
      {"100 stories", 100, {100}},
      {"exactly a batch", static_cast<int>(loader::kChapterBatchStories), {loader::kChapterBatchStories}},
      {"one story more than a batch", static_cast<int>(loader::kChapterBatchStories) + 1,
       {loader::kChapterBatchStories, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case stores its stories from number 0 again, with the same IDs, so those of the case
    // before have to go. The empty filter matches every document.
    ASSERT_TRUE(db().GetCollection("story.stories").DeleteMany(mongo::Doc()));
    ASSERT_TRUE(db().GetCollection("story.chapters").DeleteMany(mongo::Doc()));
    const std::vector<std::string> ids = StoreStories(c.stories);
    Reset();

    boost::json::object answer = Serve("{ stories { id chapters { title } } }");
    ASSERT_FALSE(answer.contains("errors")) << boost::json::serialize(answer).substr(0, 500);
    const auto& stories = answer.at("data").at("stories").as_array();
    ASSERT_EQ(stories.size(), static_cast<size_t>(c.stories));
    for (const auto& story : stories) {
      const std::string id(story.at("id").as_string());
      const int i = std::stoi(id.substr(1));
      std::vector<std::string> titles;
      for (const auto& chapter : story.at("chapters").as_array()) titles.emplace_back(chapter.at("title").as_string());
      // The expected titles are worked out from the number in the ID, so chapters handed to the
      // wrong story are noticed, and so is a story without chapters that is given some.
      EXPECT_EQ(titles, (i % 3 == 0 ? std::vector<std::string>{}
                         : i % 3 == 1 ? std::vector<std::string>{"0"}
                                      : std::vector<std::string>{"0", "1"}))
          << id;
    }

    const std::vector<Read> reads = TakeReads();
    std::vector<size_t> chapter_reads;
    std::set<std::string> named;
    size_t story_reads = 0;
    for (const Read& read : reads) {
      if (read.collection == "story.stories") ++story_reads;
      if (read.collection != "story.chapters") continue;
      // The number of keys in each read is kept apart from the set of names, because the sizes
      // show the batches and the set shows which stories they covered.
      chapter_reads.push_back(read.in.size());
      named.insert(read.in.begin(), read.in.end());
    }
    EXPECT_EQ(story_reads, 1u);
    // The batches may be noted in either order, so the sizes are put largest first, as the cases
    // list them.
    std::ranges::sort(chapter_reads, std::greater<>());
    EXPECT_EQ(chapter_reads, c.chapter_reads);
    // The sizes add up to the number of stories and the names cover all of them, which leaves no
    // room for a story named twice.
    EXPECT_EQ(named, std::set<std::string>(ids.begin(), ids.end())) << "each story named once";
  }
}

TEST_F(StoryDatabaseCallsTest, StoriesWithoutChaptersAskedForReadNoChapters) {
  // Of the ten stories six have chapters, nine in all, so a read of chapters would have found
  // something. Only the query's selection keeps it from being made.
  StoreStories(10);
  Reset();
  ASSERT_FALSE(Serve("{ stories { id name tags { name } } }").contains("errors"));
  EXPECT_EQ(Collections(TakeReads()), std::vector<std::string>{"story.stories"});
}

}  // namespace
}  // namespace taldex::api
