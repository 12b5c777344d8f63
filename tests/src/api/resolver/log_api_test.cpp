// The log and post fields of the API, in-process through the engine with the
// real schema and resolver: the four queries with the default limits of logs,
// the seven mutations behind their permissions with times parsed before any
// model call, the change records with their exact data documents, and the
// derivation of a log's characters that post changes start in the background.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "api_test_support.h"
#include "model/log/post.h"
#include "model/log/stored.h"
#include "mongo/monitor.h"

namespace taldex::api {
namespace {

using boost::json::object;
using boost::json::parse;
using testing::ContextOf;
using testing::ErrorMessages;
using testing::Execute;

// These strings are both selections for WithFields and the field lists that the full-answer
// comparisons depend on. A field added here also has to be added to the expected JSON of the tests
// that select LOG, since those compare whole objects.
constexpr std::string_view kLogFields = "id shortId date channelName title event description open";
// Holds "logId" in lower case, so replacing POST never brings back a LOG for the earlier pass to
// miss.
constexpr std::string_view kPostFields = "id logId time kind nick text position";

// Replaces LOG and POST in an operation with the fields of the two types.
std::string WithFields(std::string_view operation) {
  // Works on a copy, because the operation comes in as a view, usually of a string literal.
  std::string text(operation);
  for (auto [name, fields] : {std::pair{std::string_view("LOG"), kLogFields}, std::pair{std::string_view("POST"), kPostFields}}) {
    // The search goes on behind the inserted fields rather than behind the old name. With "{ LOG
    // }" the name is found at 2, and the next search starts at 2 plus the length of the field
    // list, so inserted text is not scanned again. Matching is case-sensitive and ignores word
    // borders: "log(id: ...)" stays as it is, but a capital LOG or POST inside a string or a
    // longer word would be replaced too.
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + fields.size()))
      text.replace(at, name.size(), fields);
  }
  return text;
}

// Unwraps the result without a check, so it is meant for literals known to parse. Texts that must
// fail to parse go through the API instead, where the error message can be compared.
base::Time At(const char* rfc3339) { return base::ParseRFC3339(rfc3339).value(); }

// One permission for each of the seven mutations and nothing else. The keeper does not hold
// "member", so the tests run as keeper also show that these permissions are enough on their own.
const std::vector<std::string> kKeeperPermissions = {"log.add",  "log.edit",  "log.remove", "post.add",
                                                     "post.edit", "post.move", "post.remove"};

// Fixture for the tests below. Its helpers build logs and posts directly through the model, which
// leaves the change history empty, so what HistoryJson returns comes from the mutations a test
// sends.
class LogApiTest : public testing::ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // A skip or a fatal failure in the base SetUp returns from that function alone and control
    // still comes back here. Without this check the users would be added to a database that may
    // not have been set up.
    if (IsSkipped() || HasFatalFailure()) return;
    AddUser("keeper", kKeeperPermissions);
    // Holds three of the seven mutation permissions. MutationsNeedALoginWithTheirPermission relies
    // on exactly this split for the list of mutations refused to this user.
    AddUser("member", {"member", "log.edit", "post.edit", "post.move"});
  }

  // The log's ID is built from the UTC date and the channel, so the defaults give
  // "2018-03-04_200512345_tavern". Two logs in one test must differ in date or channel, or the
  // second insert meets a duplicate key. Making a log also makes a record for its channel if there
  // is none.
  log::Log MakeLog(const std::string& channel = "#tavern", const char* date = "2018-03-04T20:05:12.345Z",
                   const std::string& event = "", bool open = false) {
    auto made = log::New(At(date), channel, "", event, "", open);
    // EXPECT rather than ASSERT, since gtest's fatal assertions need a function returning void.
    // After a failure the caller goes on with an empty Log and the test is already marked as
    // failed.
    EXPECT_TRUE(made) << made.error().message();
    return made.value_or(log::Log{});
  }

  // Appends a post at the next position, with the fixed time 20:06:00Z that the expected JSON in
  // several tests repeats. It goes past the API and does not wait for or ask for the characters,
  // so tests that need them call UpdateCharacters afterwards.
  log::Post Add(const log::Log& log, const std::string& nick, const std::string& text,
                const std::string& kind = "text") {
    auto post = log.NewPost(At("2018-03-04T20:06:00Z"), kind, nick, text);
    EXPECT_TRUE(post) << post.error().message();
    return post.value_or(log::Post{});
  }

  // Runs the operation with every mutation permission. LOG and POST are expanded in the query text
  // but not in the variables.
  object AsKeeper(std::string_view query, object variables = {}) {
    return Execute(ContextOf("keeper"), WithFields(query), std::move(variables));
  }

  // The texts of the log's posts in position order with their positions: "a1 b2".
  std::string Order(const log::Log& log) {
    // The posts are taken in the order the model returns them and are not sorted here, so a
    // comparison checks both the order and the stored numbers. A post out of place shows up as,
    // say, "b2 a1".
    auto posts = log.Posts();
    EXPECT_TRUE(posts) << posts.error().message();
    std::string out;
    for (const log::Post& p : posts.value_or(std::vector<log::Post>{}))
      out += (out.empty() ? "" : " ") + p.Text + std::to_string(p.Position);
    return out;
  }

  // Counts the posts of all logs together. A failed count gives -1, which no expected count
  // equals, so a database error cannot pass for an empty collection.
  int64_t StoredPosts() const { return db().GetCollection("scrivo3.posts").Count(mongo::Doc()).value_or(-1); }

  std::vector<std::string> CharacterIDsOf(const std::string& id) {
    // Has to come before the read: post mutations answer before the derivation they started is
    // finished, and an earlier read could still see the old characters.
    log::WaitDerivationsIdleForTesting();
    auto found = log::FindID(id);
    EXPECT_TRUE(found) << found.error().message();
    std::vector<std::string> ids = found.value_or(log::Log{}).CharacterIDs;
    // Sorted so that the result does not depend on the order in which the derivation lists the
    // characters. An expected list of more than one ID must be sorted as well.
    std::ranges::sort(ids);
    return ids;
  }
};

// The short IDs of a logs answer, in order.
std::vector<std::string> ShortIDs(const object& answer) {
  // The at() calls throw if the answer has no data, so tests where that could hide the cause first
  // assert that there are no errors and print the answer.
  std::vector<std::string> ids;
  for (const auto& log : answer.at("data").at("logs").as_array()) ids.emplace_back(log.at("shortId").as_string());
  return ids;
}

// Builds one log with known channel, characters and posts, then reads it without a login. The
// first part compares the plain fields under both identifiers, the second the nested ones, the
// third an unknown identifier.
TEST_F(LogApiTest, LogAnswersEveryFieldByEitherIdentifier) {
  ASSERT_TRUE(channel::New("#tavern", true, false, "Fair", ""));
  auto tia = character::New("Tia", "Tia Moss", "", "ann", "");
  auto ren = character::New("Ren", "Ren Ash", "", "ann", "");
  ASSERT_TRUE(tia && ren);
  // Given with an offset on purpose: 22:05:12.345+02:00 is 20:05:12.345Z, and both the ID and the
  // answered date must show the UTC time.
  log::Log log = MakeLog("#tavern", "2018-03-04T22:05:12.345+02:00");
  ASSERT_TRUE(log.Edit(std::string("Night"), std::string("Fair"), std::string("A long night."), true));
  const log::Post first = Add(log, "Ren", "Hello");
  const log::Post scene = Add(log, "GM", "The inn is dark.", "scene");
  const log::Post second = Add(log, "Tia", "waves", "action");
  // Has to follow the posts, as the characters are derived from their nicks. "GM" belongs to no
  // character, which leaves Ren and Tia.
  ASSERT_TRUE(log.UpdateCharacters());

  const std::string expected_log = R"({"id": "2018-03-04_200512345_tavern", "shortId": "L1",
      "date": "2018-03-04T20:05:12.345Z", "channelName": "#tavern", "title": "Night", "event": "Fair",
      "description": "A long night.", "open": true})";
  for (const std::string id : {"L1", "2018-03-04_200512345_tavern"}) {
    SCOPED_TRACE(id);
    object answer = Execute(ContextOf(""), WithFields(R"(query($id: String!) { log(id: $id) { LOG } })"), {{"id", id}});
    EXPECT_EQ(answer, (object{{"data", {{"log", parse(expected_log)}}}}));
  }

  // Three aliases read the same posts field with different kinds in one request, so the selections
  // must not influence one another. The mixed case of "TEXT" and "Action" is matched against the
  // stored "text" and "action", and the scene post drops out.
  object nested = Execute(ContextOf(""), WithFields(R"({ log(id: "L1") {
      channel { name logged eventName } characters { id nick } all: posts { POST } roleplay: posts(kinds: ["TEXT", "Action"]) { text }
      none: posts(kinds: []) { text } } })"));
  ASSERT_FALSE(nested.contains("errors")) << boost::json::serialize(nested);
  const boost::json::value& found = nested.at("data").at("log");
  EXPECT_EQ(found.at("channel"), parse(R"({"name": "#tavern", "logged": true, "eventName": "Fair"})"));
  // Collected in a set because the test makes no demand on the order of a log's characters.
  std::set<std::string> characters;
  for (const auto& c : found.at("characters").as_array()) characters.emplace(c.at("nick").as_string());
  EXPECT_EQ(characters, (std::set<std::string>{"Ren", "Tia"}));
  // Splices the values into JSON without escaping, which is enough for the plain texts of this
  // test; a quote or backslash in a text would break the parse. The log is named by its short ID,
  // although the post was made from the Log object.
  auto post_json = [](const log::Post& p) {
    return parse(R"({"id": ")" + p.ID + R"(", "logId": "L1", "time": "2018-03-04T20:06:00Z", "kind": ")" + p.Kind +
                 R"(", "nick": ")" + p.Nick + R"(", "text": ")" + p.Text + R"(", "position": )" +
                 std::to_string(p.Position) + "}");
  };
  EXPECT_EQ(found.at("all"), (boost::json::array{post_json(first), post_json(scene), post_json(second)}));
  EXPECT_EQ(found.at("roleplay"), parse(R"([{"text": "Hello"}, {"text": "waves"}])")) << "kinds in lower case";
  EXPECT_EQ(found.at("none").as_array().size(), 3u) << "an empty kinds list selects every post";

  object missing = Execute(ContextOf(""), R"({ log(id: "L99") { id } })");
  // The log field is nullable, so the error stops there and data stays an object. In the mutations
  // below, an error turns the whole data into null.
  EXPECT_EQ(missing.at("data"), parse(R"({"log": null})"));
  EXPECT_EQ(ErrorMessages(missing), std::vector<std::string>{"not found"});
}

// Makes more logs than the default limit of 100 and compares filters by the short IDs they return.
// A list filter that is present lifts the limit even if it is empty, while null counts as not
// given; open alone keeps the limit, and an explicit limit always decides, with 0 for no limit.
TEST_F(LogApiTest, LogsHaveTheDefaultLimitOnlyWithoutANarrowingFilter) {
  // 105 logs, newest last: L1 .. L105; every third in #b, every fifth of
  // event Fair, all but every 25th open (101 open logs).
  auto open = [](int i) { return i % 25 != 0; };
  for (int i = 1; i <= 105; ++i) {
    // Minute i of the day from midnight gives each log its own ascending date: i = 105 becomes
    // 01:45. The short IDs follow the order of creation, so L105 is the newest in both senses.
    const std::string date = fmt::format("2018-03-04T{:02}:{:02}:00Z", i / 60, i % 60);
    MakeLog(i % 3 == 0 ? "#b" : "#a", date.c_str(), i % 5 == 0 ? "Fair" : "", open(i));
  }
  std::vector<std::string> newest_first;
  for (int i = 105; i >= 1; --i) newest_first.push_back("L" + std::to_string(i));
  // Computes the expected answer from the same rule that made the logs, newest first and without a
  // limit. For channel "#b" that is L105, L102 and so on down to L3.
  auto only = [&](auto keep) {
    std::vector<std::string> ids;
    for (int i = 105; i >= 1; --i)
      if (keep(i)) ids.push_back("L" + std::to_string(i));
    return ids;
  };
  const std::vector<std::string> newest_100(newest_first.begin(), newest_first.begin() + 100);
  std::vector<std::string> open_100 = only(open);
  // Guards the next step. Logs 25, 50, 75 and 100 are closed, which leaves 101 open ones, just one
  // more than the limit. Dropping the last entry, the oldest open log L1, gives the limited
  // answer.
  ASSERT_EQ(open_100.size(), 101u);
  open_100.pop_back();
  struct Case {
    std::string filter;
    std::vector<std::string> ids;
  };
  // "open: false" expects the same logs as no filter, so it does not select the closed ones. The
  // values within one list are alternatives, while different filters must all hold: Fair, "#b" and
  // open together leave the multiples of 15 except the closed 75, that is 105, 90, 60, 45, 30 and
  // 15. Channel "#a" with limit 2 starts at L104 because 105 is a multiple of 3 and so in "#b".
  const Case cases[] = {
      {"", newest_100},
      {"(filter: {})", newest_100},
      {"(filter: {open: false})", newest_100},
      {"(filter: {open: true})", open_100},
      {"(filter: {open: true, limit: 0})", only(open)},
      {"(filter: {channels: []})", newest_first},
      {"(filter: {characters: []})", newest_first},
      {"(filter: {events: []})", newest_first},
      {"(filter: {search: \"\"})", newest_first},
      {"(filter: {channels: null, events: null})", newest_100},
      {"(filter: {channels: [\"#b\"], limit: 0})", only([](int i) { return i % 3 == 0; })},
      {"(filter: {channels: [\"#a\"], limit: 2})", {"L104", "L103"}},
      {"(filter: {events: [\"Fair\", \"Gone\"]})", only([](int i) { return i % 5 == 0; })},
      {"(filter: {events: [\"Fair\"], channels: [\"#b\"], open: true})",
       only([&](int i) { return i % 3 == 0 && i % 5 == 0 && open(i); })},
      {"(filter: {limit: 3})", {"L105", "L104", "L103"}},
      {"(filter: {limit: 0})", newest_first},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    object answer = Execute(ContextOf(""), "{ logs" + c.filter + " { shortId } }");
    // Fatal, because ShortIDs would otherwise throw on an answer without data and hide the error
    // message.
    ASSERT_FALSE(answer.contains("errors")) << boost::json::serialize(answer);
    EXPECT_EQ(ShortIDs(answer), c.ids);
  }

  object negative = Execute(ContextOf(""), "{ logs(filter: {limit: -1}) { shortId } }");
  // Unlike log and post, the logs field cannot be null, so its error takes the whole data with it.
  EXPECT_TRUE(negative.at("data").is_null());
  EXPECT_EQ(ErrorMessages(negative), std::vector<std::string>{"limit must be 0 or more"});
}

// Both logs have a post by Tia and one also has a post by Ren. Asking for both characters must
// return that one log; a filter that accepted any of them would return two.
TEST_F(LogApiTest, LogsByCharactersNeedEveryOneOfThem) {
  auto tia = character::New("Tia", "Tia Moss", "", "ann", "");
  auto ren = character::New("Ren", "Ren Ash", "", "ann", "");
  ASSERT_TRUE(tia && ren);
  log::Log both = MakeLog("#a", "2018-03-04T10:00:00Z");
  log::Log one = MakeLog("#a", "2018-03-04T11:00:00Z");
  Add(both, "Tia", "hi");
  Add(both, "Ren", "hi");
  Add(one, "Tia", "hi");
  // The filter works on the characters of the logs, so they have to be derived from the posts
  // before the queries run.
  ASSERT_TRUE(both.UpdateCharacters() && one.UpdateCharacters());
  object answer = Execute(ContextOf(""), "query($c: [String!]) { logs(filter: {characters: $c}) { shortId } }",
                          {{"c", boost::json::array{tia->ID.c_str(), ren->ID.c_str()}}});
  EXPECT_EQ(ShortIDs(answer), std::vector<std::string>{both.ShortID});
  object tia_only = Execute(ContextOf(""), "query($c: [String!]) { logs(filter: {characters: $c}) { shortId } }",
                            {{"c", boost::json::array{tia->ID.c_str()}}});
  // The log of 11:00 comes before the one of 10:00, newest first as in the unfiltered list.
  EXPECT_EQ(ShortIDs(tia_only), (std::vector<std::string>{one.ShortID, both.ShortID}));
}

// Covers the two kinds of missing record, which are treated differently from a missing loader: an
// absent channel or character gives an ordinary answer, an absent loader gives an error.
TEST_F(LogApiTest, LogChannelAndCharactersComeFromTheRequestsLoader) {
  auto tia = character::New("Tia", "Tia Moss", "", "ann", "");
  ASSERT_TRUE(tia);
  log::Log log = MakeLog("#unrecorded");
  // MakeLog has just made this record, so it must be removed again to get a log whose channel has
  // none.
  ASSERT_TRUE(channel::FindName("#unrecorded").value().Remove());
  Add(log, "Tia", "hi");
  ASSERT_TRUE(log.UpdateCharacters());
  // A character listed in the log that no longer exists is left out.
  ASSERT_TRUE(db().GetCollection("scrivo3.logs")
                  .UpdateOne(mongo::Filter("_id", log.ID),
                             std::move(mongo::Builder().Doc("$set", [&](mongo::Builder& set) {
                               // Written straight to the collection, since a derivation would list
                               // just the characters found from the nicks. It has to come after
                               // UpdateCharacters, which would replace the list. C404 stands
                               // first, so a lookup that stopped at the first unknown ID would
                               // lose Tia as well.
                               set.Strings("characterIds", std::vector<std::string>{"C404", tia->ID});
                             })).Build()));

  // Goes through logs rather than log, so the channel and characters are resolved for the entries
  // of a list.
  const std::string query = R"({ logs { channel { name logged hub eventName locationName } characters { id } } })";
  EXPECT_EQ(Execute(ContextOf(""), query),
            parse(R"({"data": {"logs": [{"channel": {"name": "", "logged": false, "hub": false, "eventName": null,
                      "locationName": null}, "characters": [{"id": ")" +
                  tia->ID + R"("}]}]}})"))
      << "a channel without a record is an empty channel, without error";

  // ExecuteIn runs the operation in the given context without the loader that Execute supplies.
  // The channel cannot be null, so its error moves up to the nearest field that can, the log.
  object without_loader = testing::ExecuteIn(ContextOf(""), R"({ log(id: "L1") { shortId channel { name } } })");
  EXPECT_EQ(without_loader.at("data"), parse(R"({"log": null})"));
  EXPECT_EQ(ErrorMessages(without_loader), std::vector<std::string>{"no loader"});
  object characters_without = testing::ExecuteIn(ContextOf(""), R"({ log(id: "L1") { characters { id } } })");
  EXPECT_EQ(ErrorMessages(characters_without), std::vector<std::string>{"no loader"});
}

// Contrasts the two lookups: post reports an unknown identifier as an error, posts skips it
// silently.
TEST_F(LogApiTest, PostAndPostsFindByIdentifier) {
  log::Log log = MakeLog();
  const log::Post a = Add(log, "Tia", "a");
  const log::Post b = Add(log, "Ren", "b");
  EXPECT_EQ(Execute(ContextOf(""), WithFields(R"(query($id: String!) { post(id: $id) { POST } })"), {{"id", b.ID}}),
            parse(R"({"data": {"post": {"id": ")" + b.ID + R"(", "logId": "L1", "time": "2018-03-04T20:06:00Z",
                      "kind": "text", "nick": "Ren", "text": "b", "position": 2}}})"));
  object missing = Execute(ContextOf(""), R"({ post(id: "Pnone") { id } })");
  EXPECT_EQ(missing.at("data"), parse(R"({"post": null})"));
  EXPECT_EQ(ErrorMessages(missing), std::vector<std::string>{"not found"});

  object listed = Execute(ContextOf(""), "query($ids: [String!]!) { posts(ids: $ids) { id } }",
                          {{"ids", boost::json::array{b.ID.c_str(), "Pnone", a.ID.c_str()}}});
  // Compared as a set, so the test does not fix an order for the answer. The request names b
  // before a.
  std::set<std::string> ids;
  for (const auto& p : listed.at("data").at("posts").as_array()) ids.emplace(p.at("id").as_string());
  EXPECT_EQ(ids, (std::set<std::string>{a.ID, b.ID})) << "unknown identifiers are left out";
  // An empty list of IDs selects nothing here, whereas an empty kinds list on a log's posts
  // selects everything.
  EXPECT_EQ(Execute(ContextOf(""), "{ posts(ids: []) { id } }"), parse(R"({"data": {"posts": []}})"));
}

// Sends the mutations as different users and expects the same message for no login, a missing
// permission and a missing user record. The checks at the end then show that no refused mutation
// had any effect.
TEST_F(LogApiTest, MutationsNeedALoginWithTheirPermission) {
  log::Log log = MakeLog();
  const log::Post post = Add(log, "Tia", "a");
  // The order matters: the refusals below name these entries by index, from 0 for addLog to 6 for
  // removePost. They carry valid input, so the missing permission is what stops them.
  const std::string mutations[] = {
      R"(mutation { addLog(input: {date: "2018-06-01T12:00:00Z", channel: "#new"}) { id } })",
      R"(mutation { editLog(input: {id: "L1", title: "x"}) { id } })",
      R"(mutation { removeLog(id: "L1") { id } })",
      R"(mutation { addPost(input: {logId: "L1", time: "2018-06-01T12:00:00Z", kind: "text", nick: "Ren", text: "x"}) { id } })",
      R"(mutation { editPost(input: {id: ")" + post.ID + R"(", text: "x"}) { id } })",
      R"(mutation { movePost(input: {id: ")" + post.ID + R"(", toPosition: 1}) { id } })",
      R"(mutation { removePost(id: ")" + post.ID + R"(") { id } })",
  };
  // Logged in and allowed to view logs, but holding none of the seven permissions, so a login
  // alone is shown not to be enough.
  AddUser("reader", {"member", "log.view"});
  // member holds log.edit, post.edit and post.move (the defaults), and so may
  // use those three; the others need permissions it lacks.
  const std::pair<std::string, std::vector<int>> refusals[] = {
      {"", {0, 1, 2, 3, 4, 5, 6}},
      {"reader", {0, 1, 2, 3, 4, 5, 6}},
      {"member", {0, 2, 3, 6}},
      {"ghost", {0, 1, 2, 3, 4, 5, 6}},  // a session whose user record is missing
  };
  for (const auto& [user, refused] : refusals) {
    // Runs just the refused mutations of the user. Running a permitted one, such as the member's
    // editLog, would change L1 and break the comparisons after the loop.
    for (int index : refused) {
      SCOPED_TRACE(user + ": " + mutations[index]);
      object answer = Execute(ContextOf(user), mutations[index]);
      EXPECT_TRUE(answer.at("data").is_null());
      EXPECT_EQ(ErrorMessages(answer), std::vector<std::string>{"Unauthorized"});
    }
  }
  auto kept = log::FindID("L1");
  ASSERT_TRUE(kept);
  // Compares the whole log as made at the start, so a change to any compared field by a refused
  // edit would show.
  EXPECT_EQ(*kept, log) << "nothing changed";
  EXPECT_EQ(log::FindPostID(post.ID).value(), post);
  // The one post is the one made at the top; a refused addPost would make it two and a refused
  // removePost none.
  EXPECT_EQ(StoredPosts(), 1);
  EXPECT_FALSE(log::FindID("L2")) << "nothing added";
  EXPECT_TRUE(HistoryJson().empty());
}

// Goes from refused dates to successful additions to failed ones. The first part must leave no
// trace, which the later parts rely on when they expect the short IDs L1 and L2 and exactly two
// change records.
TEST_F(LogApiTest, AddLogParsesTheDateFirstAndRecordsTheNewLog) {
  struct Refusal {
    std::string date;
    std::string error;
  };
  // Each text breaks a different step of the parser: the zone is missing, the time is missing,
  // there is no date at all, and the fraction has ten digits where nine are the most allowed.
  const Refusal refusals[] = {
      {"2018-06-01T12:00:00", R"(parsing time "2018-06-01T12:00:00": missing zone ("Z" or an offset such as +02:00))"},
      {"2018-06-01", R"(parsing time "2018-06-01": expected "T" after the date)"},
      {"", R"(parsing time "": expected a date of the form YYYY-MM-DD)"},
      {"2018-06-01T12:00:00.1234567891Z", R"(parsing time "2018-06-01T12:00:00.1234567891Z": more than nine fractional digits)"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.date);
    object answer = AsKeeper("mutation($d: String!) { addLog(input: {date: $d, channel: \"#new\"}) { id } }",
                             {{"d", r.date}});
    EXPECT_TRUE(answer.at("data").is_null());
    EXPECT_EQ(ErrorMessages(answer), std::vector<std::string>{r.error});
  }
  // Adding a log makes its channel, so the absence of "#new" shows that the date was refused
  // before anything was written.
  EXPECT_FALSE(channel::FindName("#new")) << "nothing made before the date parsed";
  EXPECT_TRUE(HistoryJson().empty());

  // 12:00 at +02:00 is 10:00 UTC, and the ID keeps three digits of the fraction, which gives
  // "100000123". The answer still shows the date exactly as it was sent, with offset and
  // nanoseconds; the read below shows what was stored.
  EXPECT_EQ(AsKeeper(R"(mutation { addLog(input: {date: "2018-06-01T12:00:00.123456789+02:00", channel: "#new"}) { LOG } })"),
            parse(R"({"data": {"addLog": {"id": "2018-06-01_100000123_new", "shortId": "L1",
                      "date": "2018-06-01T12:00:00.123456789+02:00", "channelName": "#new", "title": "", "event": "",
                      "description": "", "open": false}}})"))
      << "the first short ID: nothing was drawn for the refused dates";
  EXPECT_EQ(Execute(ContextOf(""), R"({ log(id: "L1") { date channel { name logged } } })"),
            parse(R"({"data": {"log": {"date": "2018-06-01T10:00:00.123Z", "channel": {"name": "#new", "logged": false}}}})"))
      << "read back in UTC with milliseconds; the channel was made";
  object full = AsKeeper(R"(mutation { addLog(input: {date: "2018-06-02T12:00:00Z", channel: "#new", title: "T",
                             open: true, event: "Fair", description: "D"}) { shortId title event description open } })");
  EXPECT_EQ(full, parse(R"({"data": {"addLog": {"shortId": "L2", "title": "T", "event": "Fair", "description": "D",
                           "open": true}}})"));
  // The records hold the fields in this exact order and spacing, as they are compared as text.
  // Omitted optional fields are recorded with the values the log got, not as null as in an edit.
  // The date is not in the data, though it is part of the object ID.
  EXPECT_EQ(HistoryJson(), (std::vector<std::string>{
      R"({ "model" : "Log", "op" : "add", "author" : "keeper", "objectId" : "2018-06-01_100000123_new", "data" : { "channel" : "#new", "title" : "", "event" : "", "description" : "", "open" : false } })",
      R"({ "model" : "Log", "op" : "add", "author" : "keeper", "objectId" : "2018-06-02_120000000_new", "data" : { "channel" : "#new", "title" : "T", "event" : "Fair", "description" : "D", "open" : true } })",
  }));

  // Same date and channel as the log before, hence the same ID. The text around "duplicate key"
  // comes from the database, so the test looks for that part alone.
  object duplicate = AsKeeper(R"(mutation { addLog(input: {date: "2018-06-02T12:00:00Z", channel: "#new"}) { id } })");
  ASSERT_EQ(ErrorMessages(duplicate).size(), 1u);
  EXPECT_NE(ErrorMessages(duplicate)[0].find("duplicate key"), std::string::npos) << ErrorMessages(duplicate)[0];
  // Uses a date of its own, so the channel name is what makes this addition fail.
  object invalid = AsKeeper(R"(mutation { addLog(input: {date: "2018-06-03T12:00:00Z", channel: "ab"}) { id } })");
  EXPECT_EQ(ErrorMessages(invalid), std::vector<std::string>{"Invalid channel name"});
  EXPECT_EQ(HistoryJson().size(), 2u) << "failed additions record nothing";
}

// The record keeps what the client sent, and the answer shows the result. An omitted field and an
// explicit null both leave the log as it is and are recorded as null, while an empty string is a
// real value that clears the field.
TEST_F(LogApiTest, EditLogChangesTheGivenFieldsAndRecordsTheInputAsSent) {
  log::Log log = MakeLog("#tavern", "2018-03-04T20:05:12Z", "Fair");
  struct Case {
    std::string input;
    std::string answer;
    std::string data;
  };
  // The cases build on one another and must stay in this order: the third expects the title
  // "Night" and the open state set by the second. The second shows that a null event keeps "Fair",
  // the third that an empty one removes it. The channel is in the data although the input has no
  // such field.
  const Case cases[] = {
      {R"({id: "L1"})", R"({"title": "", "event": "Fair", "description": "", "open": false})",
       R"({ "channel" : "#tavern", "title" : null, "event" : null, "description" : null, "open" : null })"},
      {R"({id: "2018-03-04_200512000_tavern", title: "Night", open: true, event: null})",
       R"({"title": "Night", "event": "Fair", "description": "", "open": true})",
       R"({ "channel" : "#tavern", "title" : "Night", "event" : null, "description" : null, "open" : true })"},
      {R"({id: "L1", event: "", description: "Long."})", R"({"title": "Night", "event": "", "description": "Long.", "open": true})",
       R"({ "channel" : "#tavern", "title" : null, "event" : "", "description" : "Long.", "open" : null })"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    object answer = AsKeeper("mutation { editLog(input: " + c.input + ") { title event description open } }");
    EXPECT_EQ(answer, (object{{"data", {{"editLog", parse(c.answer)}}}}));
    object read = Execute(ContextOf(""), R"({ log(id: "L1") { title event description open } })");
    EXPECT_EQ(read.at("data").at("log"), parse(c.answer)) << "stored as answered";
    auto history = HistoryJson();
    // Fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(history.empty());
    // The object ID is the long one in each case, also where the input named the log by its short
    // ID.
    EXPECT_EQ(history.back(), R"({ "model" : "Log", "op" : "edit", "author" : "keeper", "objectId" : "2018-03-04_200512000_tavern", "data" : )" +
                                  c.data + " }");
  }
  EXPECT_EQ(HistoryJson().size(), std::size(cases)) << "one record per edit, also one that changed nothing";
  EXPECT_EQ(ErrorMessages(AsKeeper(R"(mutation { editLog(input: {id: "L9", title: "x"}) { id } })")),
            std::vector<std::string>{"not found"});
  EXPECT_EQ(HistoryJson().size(), std::size(cases));
}

// Sets up posts stored under both of the log's identifiers and one post of another log, then
// checks that the removal takes the former and leaves the latter.
TEST_F(LogApiTest, RemoveLogTakesItsPostsAndRecordsNoData) {
  log::Log log = MakeLog();
  Add(log, "Tia", "a");
  Add(log, "Ren", "b");
  mongo::Builder old_post;
  // Inserted directly, because posts added through the model carry the short ID in logId. This one
  // carries the long ID and would be left behind by a removal that looked for "L1" alone.
  old_post.Str("_id", "Pold").Str("logId", log.ID).Time("time", At("2018-03-04T20:06:00Z")).Str("kind", "text");
  old_post.Str("nick", "Tia").Str("text", "from the earlier server").Int("position", 3);
  ASSERT_TRUE(db().GetCollection("scrivo3.posts").InsertOne(std::move(old_post).Build()));
  // Has the same date as the first log and differs in the channel, so a removal that matched by
  // date would take its post as well.
  log::Log other = MakeLog("#other");
  Add(other, "Tia", "stays");

  EXPECT_EQ(AsKeeper(R"(mutation { removeLog(id: "L1") { id shortId channelName } })"),
            parse(R"({"data": {"removeLog": {"id": "2018-03-04_200512345_tavern", "shortId": "L1", "channelName": "#tavern"}}})"));
  EXPECT_FALSE(log::FindID("L1"));
  EXPECT_EQ(StoredPosts(), 1) << "the posts under either identifier went with it";
  // The second removal fails before anything is recorded; the history below still has a single
  // entry.
  EXPECT_EQ(ErrorMessages(AsKeeper(R"(mutation { removeLog(id: "L1") { id } })")), std::vector<std::string>{"not found"});
  // A removal record has no "data" key at all, rather than an empty document or null.
  EXPECT_EQ(HistoryJson(), std::vector<std::string>{
      R"({ "model" : "Log", "op" : "remove", "author" : "keeper", "objectId" : "2018-03-04_200512345_tavern" })"});
}

// Checks the refusals first and then two additions to the same log, one under each identifier.
TEST_F(LogApiTest, AddPostParsesTheTimeBeforeFindingTheLog) {
  auto tia = character::New("Tia", "Tia Moss", "", "ann", "");
  ASSERT_TRUE(tia);
  log::Log log = MakeLog();
  struct Refusal {
    std::string name;
    object input;
    std::string error;
  };
  // The first entry is wrong in two ways, time and log. Getting the time's error shows which check
  // comes first; the second entry, with a valid time, then reaches the lookup of the log.
  const Refusal refusals[] = {
      {"a time without zone, also for an unknown log",
       {{"logId", "L99"}, {"time", "2018-06-01T12:00:00"}, {"kind", "text"}, {"nick", "Tia"}, {"text", "x"}},
       R"(parsing time "2018-06-01T12:00:00": missing zone ("Z" or an offset such as +02:00))"},
      {"an unknown log",
       {{"logId", "L99"}, {"time", "2018-06-01T12:00:00Z"}, {"kind", "text"}, {"nick", "Tia"}, {"text", "x"}},
       "not found"},
      {"an empty kind", {{"logId", "L1"}, {"time", "2018-06-01T12:00:00Z"}, {"kind", ""}, {"nick", "Tia"}, {"text", "x"}},
       "Missing/empty parameters"},
      {"an empty nick", {{"logId", "L1"}, {"time", "2018-06-01T12:00:00Z"}, {"kind", "text"}, {"nick", ""}, {"text", "x"}},
       "Missing/empty parameters"},
      {"an empty text", {{"logId", "L1"}, {"time", "2018-06-01T12:00:00Z"}, {"kind", "text"}, {"nick", "Tia"}, {"text", ""}},
       "Missing/empty parameters"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    object answer = AsKeeper("mutation($i: AddPostInput!) { addPost(input: $i) { id } }", {{"i", r.input}});
    EXPECT_TRUE(answer.at("data").is_null());
    EXPECT_EQ(ErrorMessages(answer), std::vector<std::string>{r.error});
  }
  EXPECT_EQ(StoredPosts(), 0);
  EXPECT_TRUE(HistoryJson().empty());
  // Tia exists and is the nick in most of the refused inputs, so she would appear here if one of
  // those posts had been stored and derived.
  EXPECT_TRUE(CharacterIDsOf(log.ID).empty()) << "no derivation after a refusal";

  std::vector<std::string> ids;
  // Both rounds add to the same log, so the expected position is the number of IDs collected so
  // far: 1 after the first round, 2 after the second.
  for (const std::string log_id : {"L1", "2018-03-04_200512345_tavern"}) {
    SCOPED_TRACE(log_id);
    object answer = AsKeeper(R"(mutation($l: String!) { addPost(input: {logId: $l, time: "2018-06-01T12:00:00.5+02:00",
                                  kind: "text", nick: "Tia", text: "Hello"}) { POST } })",
                             {{"l", log_id}});
    ASSERT_FALSE(answer.contains("errors")) << boost::json::serialize(answer);
    // A copy, so the generated ID can be taken out and the rest compared as a whole.
    object added = answer.at("data").at("addPost").as_object();
    ids.emplace_back(added.at("id").as_string());
    added.erase("id");
    EXPECT_EQ(added, parse(R"({"logId": "L1", "time": "2018-06-01T12:00:00.5+02:00", "kind": "text", "nick": "Tia",
                              "text": "Hello", "position": )" +
                           std::to_string(ids.size()) + "}"))
        << "the short identifier either way; the first position is 1, nothing was used by the refusals";
  }
  // Two posts with the same nick still give one character ID.
  EXPECT_EQ(CharacterIDsOf(log.ID), std::vector<std::string>{tia->ID}) << "derived in the background";
  auto history = HistoryJson();
  ASSERT_EQ(history.size(), 2u);
  // The answer repeated the time with its offset; the record holds it as a date in UTC, so
  // 12:00:00.5+02:00 becomes 10:00:00.500Z.
  EXPECT_EQ(history[0], R"({ "model" : "Post", "op" : "add", "author" : "keeper", "objectId" : ")" + ids[0] +
                            R"(", "data" : { "logId" : "L1", "time" : { "$date" : "2018-06-01T10:00:00.500Z" }, "kind" : "text", "nick" : "Tia", "text" : "Hello", "position" : 1 } })");
}

// Differs from the editing of logs in one rule: an empty kind, nick or text does not clear the
// field but leaves it unchanged. The record still shows the empty string as it was sent.
TEST_F(LogApiTest, EditPostChangesTheGivenFieldsAndRecordsTheInputAsSent) {
  auto tia = character::New("Tia", "Tia Moss", "", "ann", "");
  ASSERT_TRUE(tia);
  log::Log log = MakeLog();
  // "Guest" belongs to no character, so the log has none until the last case changes the nick to
  // "Tia".
  const log::Post post = Add(log, "Guest", "Hello");
  const std::string post_json_prefix = R"({"id": ")" + post.ID + R"(", "logId": "L1", )";
  struct Case {
    std::string name;
    std::string input;  // after the id
    std::string answer;
    std::string data;
  };
  // In the second case 21:06+01:00 is the stored 20:06Z, and the answer keeps the stored form. The
  // last case gives a new time with a fraction, which is answered as .25 and recorded with
  // milliseconds as .250.
  const Case cases[] = {
      {"only the ID", "", R"("time": "2018-03-04T20:06:00Z", "kind": "text", "nick": "Guest", "text": "Hello")",
       R"({ "time" : null, "kind" : null, "nick" : null, "text" : null })"},
      {"empty strings and the stored time change nothing", R"(, time: "2018-03-04T21:06:00+01:00", kind: "", nick: "", text: "")",
       R"("time": "2018-03-04T20:06:00Z", "kind": "text", "nick": "Guest", "text": "Hello")",
       R"({ "time" : { "$date" : "2018-03-04T20:06:00Z" }, "kind" : "", "nick" : "", "text" : "" })"},
      {"a new nick and time", R"(, time: "2018-03-04T20:07:00.25Z", nick: "Tia")",
       R"("time": "2018-03-04T20:07:00.25Z", "kind": "text", "nick": "Tia", "text": "Hello")",
       R"({ "time" : { "$date" : "2018-03-04T20:07:00.250Z" }, "kind" : null, "nick" : "Tia", "text" : null })"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    object answer = AsKeeper("mutation { editPost(input: {id: \"" + post.ID + "\"" + c.input + "}) { POST } }");
    // Prefix, case and position are joined into one object. The position stays 1 throughout, as an
    // edit does not move the post.
    EXPECT_EQ(answer, (object{{"data", {{"editPost", parse(post_json_prefix + c.answer + R"(, "position": 1})")}}}}));
    auto history = HistoryJson();
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history.back(), R"({ "model" : "Post", "op" : "edit", "author" : "keeper", "objectId" : ")" + post.ID +
                                  R"(", "data" : )" + c.data + " }");
  }
  // Waits for the derivation, then expects Tia, who had no post in this log before the edit.
  EXPECT_EQ(CharacterIDsOf(log.ID), std::vector<std::string>{tia->ID}) << "the new nick derived in the background";

  object bad_time = AsKeeper(R"(mutation { editPost(input: {id: "Pnone", time: "yesterday"}) { id } })");
  EXPECT_EQ(ErrorMessages(bad_time), std::vector<std::string>{R"(parsing time "yesterday": expected a date of the form YYYY-MM-DD)"})
      << "the time is parsed before the post is looked up";
  EXPECT_EQ(ErrorMessages(AsKeeper(R"(mutation { editPost(input: {id: "Pnone", text: "x"}) { id } })")),
            std::vector<std::string>{"not found"});
  // Neither the unparsed time nor the unknown post left a record, so the count is still that of
  // the cases.
  EXPECT_EQ(HistoryJson().size(), std::size(cases));
}

// Moves posts about within one log and compares the complete order after each step, so a wrong
// shift of an uninvolved post is noticed too.
TEST_F(LogApiTest, MovePostShiftsTheOthersAndRecordsTheTarget) {
  log::Log log = MakeLog();
  std::vector<log::Post> posts;
  // The indexes 0 to 4 stand for a to e through the whole test. The positions in these copies go
  // stale with the first move, so the cases use just the IDs from them.
  for (const char* text : {"a", "b", "c", "d", "e"}) posts.push_back(Add(log, "Tia", text));
  struct Case {
    std::string name;
    int post;
    int to;
    std::string order;
    std::string error;  // empty: success
  };
  // The cases run on one list, each starting from the order the last one left. Moving d from 4 to
  // 2 pushes b and c one place back; moving b from 3 to 4 then pulls c one place forward.
  // Positions count from 1, and the failed moves must leave the order untouched.
  const Case cases[] = {
      {"d to 2", 3, 2, "a1 d2 b3 c4 e5", ""},
      {"to its own place", 3, 2, "a1 d2 b3 c4 e5", ""},
      {"b to 4", 1, 4, "a1 d2 c3 b4 e5", ""},
      {"to 1 needs no post there", 4, 1, "e1 a2 d3 c4 b5", ""},
      {"to 0", 0, 0, "e1 a2 d3 c4 b5", "Invalid position"},
      {"below 0", 0, -3, "e1 a2 d3 c4 b5", "Invalid position"},
      {"past the last", 0, 6, "e1 a2 d3 c4 b5", "No post found at the position"},
  };
  std::vector<std::string> expected_history;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    object answer = AsKeeper("mutation($i: MovePostInput!) { movePost(input: $i) { id position } }",
                             {{"i", {{"id", posts[c.post].ID}, {"toPosition", c.to}}}});
    if (c.error.empty()) {
      EXPECT_EQ(answer, (object{{"data", {{"movePost", {{"id", posts[c.post].ID}, {"position", c.to}}}}}}));
      // A move to the post's own place is recorded like the others, as it counts as a success. The
      // target is the position from the input, counted from 1 despite the name targetIndex.
      expected_history.push_back(R"({ "model" : "Post", "op" : "move", "author" : "keeper", "objectId" : ")" +
                                 posts[c.post].ID + R"(", "data" : { "logId" : "L1", "targetIndex" : )" +
                                 std::to_string(c.to) + " } }");
    } else {
      EXPECT_TRUE(answer.at("data").is_null());
      EXPECT_EQ(ErrorMessages(answer), std::vector<std::string>{c.error});
    }
    // Checked after failures as well, so a move that shifted the others before being refused would
    // be caught.
    EXPECT_EQ(Order(log), c.order);
  }
  EXPECT_EQ(ErrorMessages(AsKeeper(R"(mutation { movePost(input: {id: "Pnone", toPosition: 1}) { id } })")),
            std::vector<std::string>{"not found"});
  EXPECT_EQ(HistoryJson(), expected_history);
}

// Removes the first of three posts, the only one by a nick with a character, so that the closing
// of the gap and the new derivation can both be seen.
TEST_F(LogApiTest, RemovePostReturnsItWithItsPositionAndClosesTheGap) {
  auto tia = character::New("Tia", "Tia Moss", "", "ann", "");
  ASSERT_TRUE(tia);
  log::Log log = MakeLog();
  const log::Post a = Add(log, "Tia", "a");
  Add(log, "Ren", "b");
  Add(log, "Ren", "c");
  ASSERT_TRUE(log.UpdateCharacters());
  // Shows that Tia is listed before the removal. Without this, the empty list expected afterwards
  // would prove nothing.
  ASSERT_EQ(CharacterIDsOf(log.ID), std::vector<std::string>{tia->ID});

  // The answer shows position 1, the place the post had before it was removed, though b has that
  // position by then.
  EXPECT_EQ(AsKeeper(R"(mutation { removePost(id: ")" + a.ID + R"(") { id text position } })"),
            parse(R"({"data": {"removePost": {"id": ")" + a.ID + R"(", "text": "a", "position": 1}}})"));
  EXPECT_EQ(Order(log), "b1 c2");
  EXPECT_TRUE(CharacterIDsOf(log.ID).empty()) << "derived again without Tia's post";
  EXPECT_EQ(ErrorMessages(AsKeeper(R"(mutation { removePost(id: ")" + a.ID + R"(") { id } })")),
            std::vector<std::string>{"not found"});
  EXPECT_EQ(HistoryJson(), std::vector<std::string>{R"({ "model" : "Post", "op" : "remove", "author" : "keeper", "objectId" : ")" +
                                                    a.ID + R"(", "data" : { "logId" : "L1" } })"});
  // Positions 1 to 3 were handed out before, so the new post gets 4 although the remaining posts
  // stand at 1 and 2. Positions are therefore unique and ascending after a removal, but not always
  // without gaps.
  object next = AsKeeper(R"(mutation { addPost(input: {logId: "L1", time: "2018-06-01T12:00:00Z", kind: "text",
                                nick: "Ren", text: "d"}) { position } })");
  EXPECT_EQ(next, parse(R"({"data": {"addPost": {"position": 4}}})")) << "the counter does not go back";
}

// Lets 30 additions compete with the removal of their log. An addition may win or lose, but it
// must either be complete before the removal, and be removed with it, or fail as if the log had
// never been there.
TEST_F(LogApiTest, AdditionsRacingTheRemovalOfTheirLogLeaveNoPostBehind) {
  log::Log log = MakeLog();
  Add(log, "Tia", "first");
  constexpr int kAdditions = 30;
  std::atomic<int> added = 0;
  // Sized in advance, so each thread writes to its own element without a lock and no reallocation
  // happens while threads run.
  std::vector<object> answers(kAdditions);
  std::vector<std::thread> threads;
  for (int i = 0; i < kAdditions; ++i) {
    // The index is captured by value, since the loop changes it while the threads run; the rest is
    // shared by reference and outlives the threads, which are joined below.
    threads.emplace_back([&, i] {
      answers[i] = Execute(ContextOf("keeper"),
                           R"(mutation($t: String!) { addPost(input: {logId: "L1", time: "2018-06-01T12:00:00Z",
                               kind: "text", nick: "Ren", text: $t}) { id } })",
                           {{"t", "racing " + std::to_string(i)}});
      if (!answers[i].contains("errors")) ++added;
    });
  }
  object removed;
  // The removal waits until three additions have succeeded, so it really meets a log that is being
  // written to. The count comes from the additions, which therefore must be able to succeed as
  // long as the log exists.
  threads.emplace_back([&] {
    while (added < 3) std::this_thread::yield();  // some additions land first
    removed = Execute(ContextOf("keeper"), R"(mutation { removeLog(id: "L1") { shortId } })");
  });
  // The checks come after the join, so answers and removed are read when no thread writes to them
  // any more.
  for (auto& thread : threads) thread.join();

  ASSERT_EQ(removed, parse(R"({"data": {"removeLog": {"shortId": "L1"}}})"));
  EXPECT_EQ(StoredPosts(), 0) << "no post carries either of the log's identifiers";
  int successes = 0;
  for (const object& answer : answers) {
    SCOPED_TRACE(boost::json::serialize(answer));
    if (answer.contains("errors")) {
      // The one error allowed: a losing addition must report the missing log, not a database error
      // or a position that could not be drawn.
      EXPECT_EQ(ErrorMessages(answer), std::vector<std::string>{"not found"});
      continue;
    }
    ++successes;
    // The answer's post was stored before the removal began and went with it.
    EXPECT_FALSE(log::FindPostID(std::string(answer.at("data").at("addPost").at("id").as_string())));
  }
  // Follows from the wait before the removal, and makes sure the loop above has tested the
  // successful branch.
  EXPECT_GE(successes, 3);
}

// Holds up the derivation, sends 200 additions and counts how often the log's posts are read once
// it is let go. One run for each addition would give 200 reads.
TEST_F(LogApiTest, DerivationsOfBurstsOfAdditionsToOneLogCoalesce) {
  auto tia = character::New("Tia", "Tia Moss", "", "ann", "");
  auto ren = character::New("Ren", "Ren Ash", "", "ann", "");
  ASSERT_TRUE(tia && ren);
  const log::Log log = MakeLog();
  std::mutex mutex;
  int post_reads = 0;
  const std::string posts_collection = "scrivo3.posts";
  // Called for commands as they start, also from the thread that derives, so the counter is
  // guarded. The database name is compared because the watcher is not tied to this test's
  // database.
  mongo::SetCommandWatcher([&](const mongo::StartedCommand& started) {
    if (started.name != "find" || started.database != db().name()) return;
    if (started.command.GetString("find").value_or("") != posts_collection) return;
    std::lock_guard guard(mutex);
    ++post_reads;  // only derivations read a log's posts here
  });
  {
    // While a derivation is held up, 200 additions each ask for one.
    std::unique_lock derivation(log::internal::DerivationLock());
    for (int i = 0; i < 200; ++i) {
      // The nicks alternate, so the final characters must include those of both Tia and Ren;
      // "Ghost" has no character and adds nothing. A request lost while joining could leave one of
      // the two out.
      const char* nick = i % 3 == 0 ? "Tia" : i % 3 == 1 ? "Ren" : "Ghost";
      object answer = AsKeeper(R"(mutation($n: String!) { addPost(input: {logId: "L1", time: "2018-06-01T12:00:00Z",
                                   kind: "text", nick: $n, text: "hi"}) { position } })",
                               {{"n", nick}});
      ASSERT_FALSE(answer.contains("errors")) << boost::json::serialize(answer);
    }
  }
  std::vector<std::string> expected{tia->ID, ren->ID};
  std::ranges::sort(expected);
  // This also waits until the derivations are idle, so the count of reads is final afterwards. It
  // must stay behind the block above, because no derivation can finish while that block holds the
  // lock.
  EXPECT_EQ(CharacterIDsOf(log.ID), expected);
  // The watcher refers to local variables and has to be taken off before they go out of scope.
  mongo::SetCommandWatcher(nullptr);
  // One run was waiting for the lock; every later request joined the one
  // queued behind it.
  EXPECT_LE(post_reads, 2);
  // The lower bound shows that the watcher saw the derivation at all; a watcher that matched
  // nothing would satisfy the upper bound.
  EXPECT_GE(post_reads, 1);
}

// Sends texts that mean something to the database or to JSON through the string inputs of logs,
// posts and filters, and expects each back unchanged and matched by equality.
TEST_F(LogApiTest, UserStringsAreValuesNeverOperatorsOrKeys) {
  // The length is given for the text with the NUL, because a plain literal would end there as
  // "nul". The other texts look like operators, an operator document and a dotted path.
  const std::string texts[] = {"$gt", R"({"$ne": null})", "a.b", std::string("nul\0byte", 8), "$where"};
  int n = 0;
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const std::string channel = "#" + text;
    // The counter gives each log its own second, from 12:00:00 to 12:00:04.
    const std::string date = "2018-06-01T12:00:0" + std::to_string(n++) + "Z";
    object added = AsKeeper("mutation($c: String!, $t: String, $d: String!) { addLog(input: {date: $d, channel: $c, "
                            "title: $t, event: $t}) { shortId channelName title event } }",
                            {{"c", channel}, {"t", text}, {"d", date}});
    ASSERT_FALSE(added.contains("errors")) << boost::json::serialize(added);
    const std::string short_id(added.at("data").at("addLog").at("shortId").as_string());
    EXPECT_EQ(added.at("data").at("addLog"),
              (object{{"shortId", short_id}, {"channelName", channel}, {"title", text}, {"event", text}}));
    // One text serves as kind, nick and text at once, and the same text is used as the kinds
    // filter further down.
    object post = AsKeeper("mutation($l: String!, $t: String!) { addPost(input: {logId: $l, time: \"2018-06-01T12:00:00Z\", "
                           "kind: $t, nick: $t, text: $t}) { kind nick text } }",
                           {{"l", short_id}, {"t", text}});
    EXPECT_EQ(post, (object{{"data", {{"addPost", {{"kind", text}, {"nick", text}, {"text", text}}}}}}));
    object listed = Execute(ContextOf(""), "query($c: String!, $t: String!) { logs(filter: {channels: [$c], events: [$t]}) "
                                           "{ shortId channel { name } } }",
                            {{"c", channel}, {"t", text}});
    // Exactly one log may come back, although the logs of the earlier rounds are still stored. A
    // text taken as an operator would match none or several.
    EXPECT_EQ(listed, (object{{"data", {{"logs", boost::json::array{{{"shortId", short_id}, {"channel", {{"name", channel}}}}}}}}}))
        << "matched as plain values";
    object kinds = Execute(ContextOf(""), "query($l: String!, $t: String!) { log(id: $l) { posts(kinds: [$t]) { text } } }",
                           {{"l", short_id}, {"t", text}});
    // Kinds are compared in lower case, which leaves these texts as they are.
    EXPECT_EQ(kinds.at("data").at("log").at("posts").as_array().size(), 1u) << boost::json::serialize(kinds);
  }
  // One character longer than an event that is stored, so a match by equality finds nothing.
  object none = Execute(ContextOf(""), R"({ logs(filter: {events: ["{\"$ne\": null}x"]}) { id } })");
  EXPECT_EQ(none, parse(R"({"data": {"logs": []}})"));
}

// The fields of one mutation document run one after another: a field that
// reads a channel or character after an earlier field changed it reads it as
// changed, though the request's loader had read it before the change.
TEST_F(LogApiTest, LaterFieldsOfAMutationReadWhatEarlierFieldsChanged) {
  // Has no permission to add or remove logs, so the fixture makes them through the model. The
  // edits of the log in the document need just log.edit.
  AddUser("editor", {"member", "log.edit", "channel.edit"});
  struct Case {
    // Read through editLog because a mutation document can select just mutation fields at its top
    // level. With nothing but the ID given, editLog changes nothing and returns the log.
    const char* name;
    const char* read;    // selection of editLog, read before and after the change
    const char* change;  // the field between the two reads
    const char* before;
    const char* after;
    // The logs of earlier cases stay in the database with the same channel, so each case needs its
    // own date to get its own ID.
    const char* date;  // of the case's log
  };
  const Case cases[] = {
      {"rename", "characters { name }", R"(editCharacter(input: {id: "CHARACTER", name: "Ren Vale"}) { name })",
       R"({"characters": [{"name": "Ren Hale"}]})", R"({"characters": [{"name": "Ren Vale"}]})", "2018-03-04T20:05:12Z"},
      {"nick change", "characters { nicks }", R"(addCharacterNick(input: {id: "CHARACTER", nick: "Vale"}) { id })",
       R"({"characters": [{"nicks": ["Ren"]}]})", R"({"characters": [{"nicks": ["Ren", "Vale"]}]})",
       "2018-03-05T20:05:12Z"},
      {"channel edit", "channel { eventName }", R"(editChannel(input: {name: "#tavern", eventName: "Feast"}) { name })",
       R"({"channel": {"eventName": "Fair"}})", R"({"channel": {"eventName": "Feast"}})", "2018-03-06T20:05:12Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before made a record for "#tavern", which is cleared so that this one starts from
    // the event "Fair" again.
    ASSERT_TRUE(db().GetCollection("common.channels").DeleteMany(mongo::Doc()));
    ASSERT_TRUE(channel::New("#tavern", true, false, "Fair", ""));
    auto ren = character::New("Ren", "Ren Hale", "", "editor", "");
    ASSERT_TRUE(ren) << ren.error().message();
    log::Log log = MakeLog("#tavern", c.date);
    Add(log, "Ren", "hello");
    // Makes the log list Ren, without which the reads of the characters would come back empty
    // before and after the change.
    ASSERT_TRUE(log.UpdateCharacters());

    std::string change = c.change;
    // The ID is known only once the character is made, so the case carries a placeholder; 9 is its
    // length. The channel case has none and stays as it is.
    if (const size_t at = change.find("CHARACTER"); at != std::string::npos) change.replace(at, 9, ren->ID);
    // Doubled braces become single ones in the document, while {0} puts the same selection into a
    // and c, and {1} puts the change between them. The braces inside the inserted texts are not
    // interpreted again. The fields run in the order written, so a fills the request's loader
    // before the change.
    const std::string document = fmt::format(
        "mutation($log: String!) {{ a: editLog(input: {{id: $log}}) {{ {0} }} "
        "b: {1} c: editLog(input: {{id: $log}}) {{ {0} }} }}",
        c.read, change);
    const object answer = Execute(ContextOf("editor"), document, object{{"log", log.ShortID}});
    EXPECT_TRUE(ErrorMessages(answer).empty()) << boost::json::serialize(answer);
    ASSERT_TRUE(answer.contains("data") && answer.at("data").is_object()) << boost::json::serialize(answer);
    const auto& data = answer.at("data").as_object();
    // The value of a must be the old one; otherwise c could show the new one without the loader
    // having held anything to replace.
    EXPECT_EQ(data.at("a"), parse(c.before));
    EXPECT_EQ(data.at("c"), parse(c.after));
    // The next case makes a character with the same nick and name, so this one is removed first.
    ASSERT_TRUE(ren->Remove());
  }
}

}  // namespace
}  // namespace taldex::api
