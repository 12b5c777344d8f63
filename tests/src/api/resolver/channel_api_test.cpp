// The channel fields of the API, run in-process through the engine with the
// real schema and resolver: queries for anyone, mutations guarded by their
// permissions, and the change records with their exact data documents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api_test_support.h"

namespace taldex::api {
namespace {

using boost::json::object;
using boost::json::parse;
using testing::ContextOf;
using testing::ErrorMessages;
using testing::Execute;

constexpr std::string_view kFields = "name logged hub eventName locationName";

// Replaces the first FIELDS, six characters long, with the field list. Text without the word comes
// back unchanged, so AsKeeper can pass every query through here.
std::string WithFields(std::string_view operation) {
  std::string text(operation);
  if (size_t at = text.find("FIELDS"); at != std::string::npos) text.replace(at, 6, kFields);
  return text;
}

// Runs operations against real stored channels and users. Store goes around the API through the
// model, so the channels it prepares leave no change record, and HistoryJson shows only what the
// mutations under test recorded.
class ChannelApiTest : public testing::ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // A skip or fatal failure in the base SetUp does not stop this function by itself, and adding
    // users needs what that SetUp prepares.
    if (IsSkipped() || HasFatalFailure()) return;
    // The keeper holds the permissions for the three channel mutations. The member can log in but
    // has none of them, which separates a missing permission from a missing login.
    AddUser("keeper", {"member", "channel.add", "channel.edit", "channel.remove"});
    AddUser("member", {"member"});
  }

  void Store(const channel::Channel& c) {
    auto made = channel::New(c.Name, c.Logged, c.Hub, c.Event, c.Location);
    // A failed assertion leaves only this helper; the calling test is marked as failed but goes
    // on.
    ASSERT_TRUE(made) << made.error().message();
  }

  // The context is made anew for each call, so no state of one request reaches the next.
  object AsKeeper(std::string_view query, object variables = {}) {
    return Execute(ContextOf("keeper"), WithFields(query), std::move(variables));
  }
};

TEST_F(ChannelApiTest, QueriesReadChannelsWithoutLogin) {
  Store({"#lobby", true, false, "", ""});
  Store({"#hub", false, true, "Fair", "Harbor"});
  Store({"#quiet", false, false, "", "Harbor"});
  const base::Context anonymous = ContextOf("");

  // The record's event and location appear in the API as eventName and locationName.
  EXPECT_EQ(Execute(anonymous, WithFields(R"({ channel(name: "#hub") { FIELDS } })")),
            parse(R"({"data": {"channel": {"name": "#hub", "logged": false, "hub": true,
                      "eventName": "Fair", "locationName": "Harbor"}}})"));
  EXPECT_EQ(Execute(anonymous, WithFields(R"({ channel(name: "#lobby") { FIELDS } })")),
            parse(R"({"data": {"channel": {"name": "#lobby", "logged": true, "hub": false,
                      "eventName": null, "locationName": null}}})"))
      << "an empty event or location reads null";

  // The field may be null, so a missing channel leaves data in place with a null entry and adds an
  // error whose path names the field. The mutations below differ: there data itself becomes null.
  object missing = Execute(anonymous, R"({ channel(name: "#nowhere") { name } })");
  EXPECT_EQ(missing.at("data"), parse(R"({"channel": null})"));
  EXPECT_EQ(ErrorMessages(missing), std::vector<std::string>{"not found"});
  EXPECT_EQ(missing.at("errors").at(0).at("path"), parse(R"(["channel"])"));

  struct Case {
    std::string filter;
    std::vector<std::string> names;
  };
  // A filter field that is absent or null restricts nothing. Strings must match exactly, so
  // "harbor" finds nothing, and several fields must all hold: "Fair" with logged false leaves only
  // "#hub".
  const Case cases[] = {
      {"", {"#hub", "#lobby", "#quiet"}},
      {"(filter: {})", {"#hub", "#lobby", "#quiet"}},
      {"(filter: {logged: false})", {"#hub", "#quiet"}},
      {"(filter: {logged: true})", {"#lobby"}},
      {"(filter: {locationName: \"Harbor\"})", {"#hub", "#quiet"}},
      {"(filter: {locationName: \"harbor\"})", {}},
      {"(filter: {eventName: \"Fair\", logged: false})", {"#hub"}},
      {"(filter: {logged: null, eventName: null})", {"#hub", "#lobby", "#quiet"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    // The filter text goes right behind the field name; the empty one gives "{ channels { name }
    // }", with no argument at all.
    object answer = Execute(anonymous, "{ channels" + c.filter + " { name } }");
    ASSERT_FALSE(answer.contains("errors")) << boost::json::serialize(answer);
    std::vector<std::string> names;
    for (const auto& found : answer.at("data").at("channels").as_array())
      names.emplace_back(found.at("name").as_string());
    // The order of the answer is not part of the check, so the names are sorted to match the
    // expected lists.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.names);
  }
}

TEST_F(ChannelApiTest, MutationsNeedALoginWithThePermission) {
  Store({"#lobby", true, false, "", ""});
  const std::string mutations[] = {
      R"(mutation { addChannel(input: {name: "#new"}) { name } })",
      R"(mutation { editChannel(input: {name: "#lobby", logged: false}) { name } })",
      R"(mutation { removeChannel(name: "#lobby") { name } })",
  };
  // The empty user has no login, the member lacks the permissions, and SetUp adds no "stranger".
  // The three get the same message, so an answer does not tell which condition failed.
  for (const std::string user : {"", "member", "stranger"}) {
    for (const std::string& mutation : mutations) {
      SCOPED_TRACE(user + ": " + mutation);
      object answer = Execute(ContextOf(user), mutation);
      EXPECT_TRUE(answer.at("data").is_null()) << "the non-null root field nulls data";
      EXPECT_EQ(ErrorMessages(answer), std::vector<std::string>{"Unauthorized"});
    }
  }
  // Read through the model after the nine refused attempts, so that a mutation which reported an
  // error but still wrote would be caught here.
  auto lobby = channel::FindName("#lobby");
  ASSERT_TRUE(lobby);
  EXPECT_EQ(*lobby, (channel::Channel{"#lobby", true, false, "", ""})) << "nothing changed";
  EXPECT_FALSE(channel::FindName("#new")) << "nothing added";
  EXPECT_TRUE(HistoryJson().empty());
}

TEST_F(ChannelApiTest, AddChannelStoresTheChannelAndRecordsTheInput) {
  // Only the name is given: the two flags become false, and the event and location are empty,
  // which reads null.
  EXPECT_EQ(AsKeeper(R"(mutation { addChannel(input: {name: "#bare"}) { FIELDS } })"),
            parse(R"({"data": {"addChannel": {"name": "#bare", "logged": false, "hub": false,
                      "eventName": null, "locationName": null}}})"));
  EXPECT_EQ(AsKeeper(R"(mutation($in: ChannelAddInput!) { addChannel(input: $in) { FIELDS } })",
                     parse(R"({"in": {"name": "#full", "logged": true, "hub": true, "eventName": "Fair",
                               "locationName": "Harbor"}})").as_object()),
            parse(R"({"data": {"addChannel": {"name": "#full", "logged": true, "hub": true,
                      "eventName": "Fair", "locationName": "Harbor"}}})"));

  auto full = channel::FindName("#full");
  ASSERT_TRUE(full) << full.error().message();
  EXPECT_EQ(*full, (channel::Channel{"#full", true, true, "Fair", "Harbor"}));
  // The records come in the order of the mutations and are compared as exact text, so the order of
  // the keys counts too. Omitted names are recorded as null, while the omitted flags appear as the
  // false that was stored.
  EXPECT_EQ(HistoryJson(), (std::vector<std::string>{
      R"({ "model" : "Channel", "op" : "add", "author" : "keeper", "objectId" : "#bare", "data" : { "logged" : false, "hub" : false, "location" : null, "event" : null } })",
      R"({ "model" : "Channel", "op" : "add", "author" : "keeper", "objectId" : "#full", "data" : { "logged" : true, "hub" : true, "location" : "Harbor", "event" : "Fair" } })",
  }));
}

TEST_F(ChannelApiTest, AddChannelPassesModelErrorsOnAndRecordsNothing) {
  Store({"#taken", true, false, "", ""});
  // Two bytes are too short for a name, whereas the three of "abc" at the end of this test are
  // enough.
  object invalid = AsKeeper(R"(mutation { addChannel(input: {name: "ab"}) { name } })");
  EXPECT_TRUE(invalid.at("data").is_null());
  EXPECT_EQ(ErrorMessages(invalid), std::vector<std::string>{"Invalid channel name"});
  EXPECT_EQ(invalid.at("errors").at(0).at("path"), parse(R"(["addChannel"])"));

  object taken = AsKeeper(R"(mutation { addChannel(input: {name: "#taken", hub: true}) { name } })");
  ASSERT_EQ(ErrorMessages(taken).size(), 1u);
  // Only a part of the message is compared, because the rest of it is the database's own wording.
  EXPECT_NE(ErrorMessages(taken)[0].find("duplicate key"), std::string::npos) << ErrorMessages(taken)[0];

  auto kept = channel::FindName("#taken");
  ASSERT_TRUE(kept);
  // The refused add asked for hub true, so a false here shows that it did not overwrite the stored
  // channel.
  EXPECT_FALSE(kept->Hub) << "the existing channel is untouched";
  EXPECT_TRUE(HistoryJson().empty());

  // Comes after the check of the empty history, because this add succeeds and leaves a record.
  object plain = AsKeeper(R"(mutation { addChannel(input: {name: "abc"}) { name } })");
  EXPECT_EQ(plain, parse(R"({"data": {"addChannel": {"name": "abc"}}})")) << "three bytes need no '#'";
}

TEST_F(ChannelApiTest, EditChannelChangesTheGivenFieldsAndRecordsTheInputAsSent) {
  Store({"#lobby", true, false, "Fair", "Harbor"});
  // The input is spliced into the mutation, the answer is the whole channel afterwards, and the
  // data is the document in the change record, which follows the input and not the result.
  struct Case {
    std::string input;
    std::string answer;
    std::string data;
  };
  // The cases run in turn on one channel, so their order matters: the second sets hub, and the
  // third, which does not mention it, still expects true. An absent or null field keeps its value
  // and is recorded as null. An empty string clears the field: the third event reads null
  // afterwards but is recorded as "".
  const Case cases[] = {
      {R"({name: "#lobby"})",
       R"({"name": "#lobby", "logged": true, "hub": false, "eventName": "Fair", "locationName": "Harbor"})",
       R"({ "logged" : null, "hub" : null, "location" : null, "event" : null })"},
      {R"({name: "#lobby", logged: null, hub: true, eventName: "Fair"})",
       R"({"name": "#lobby", "logged": true, "hub": true, "eventName": "Fair", "locationName": "Harbor"})",
       R"({ "logged" : null, "hub" : true, "location" : null, "event" : "Fair" })"},
      {R"({name: "#lobby", logged: false, eventName: "", locationName: "Fair"})",
       R"({"name": "#lobby", "logged": false, "hub": true, "eventName": null, "locationName": "Fair"})",
       R"({ "logged" : false, "hub" : null, "location" : "Fair", "event" : "" })"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    object answer = AsKeeper("mutation { editChannel(input: " + c.input + ") { FIELDS } }");
    EXPECT_EQ(answer, (object{{"data", {{"editChannel", parse(c.answer)}}}}));
    // A separate query without login reads the channel back, so an answer built from the input
    // alone would not pass.
    object read = Execute(ContextOf(""), WithFields(R"({ channel(name: "#lobby") { FIELDS } })"));
    EXPECT_EQ(read.at("data").at("channel"), parse(c.answer)) << "stored as answered";
    auto history = HistoryJson();
    ASSERT_FALSE(history.empty());
    // The newest record is the last one, so each round checks the record of its own edit.
    EXPECT_EQ(history.back(), R"({ "model" : "Channel", "op" : "edit", "author" : "keeper", "objectId" : "#lobby", "data" : )" +
                                  c.data + " }");
  }
  EXPECT_EQ(HistoryJson().size(), std::size(cases)) << "one record per edit, also one that changed nothing";
}

TEST_F(ChannelApiTest, EditAndRemoveOfAMissingChannelFailWithNotFound) {
  for (const std::string mutation : {R"(mutation { editChannel(input: {name: "#gone", hub: true}) { name } })",
                                     R"(mutation { removeChannel(name: "#gone") { name } })"}) {
    SCOPED_TRACE(mutation);
    // The keeper has both permissions, so the failure comes from the missing channel and not from
    // the login check.
    object answer = AsKeeper(mutation);
    EXPECT_TRUE(answer.at("data").is_null());
    EXPECT_EQ(ErrorMessages(answer), std::vector<std::string>{"not found"});
  }
  EXPECT_FALSE(channel::FindName("#gone")) << "an edit creates nothing";
  EXPECT_TRUE(HistoryJson().empty());
}

TEST_F(ChannelApiTest, RemoveChannelReturnsTheChannelAsItWas) {
  Store({"#old", true, true, "Fair", ""});
  // The fields can only come from the channel as it was before the removal, since the look-up
  // right after finds nothing.
  EXPECT_EQ(AsKeeper(R"(mutation { removeChannel(name: "#old") { FIELDS } })"),
            parse(R"({"data": {"removeChannel": {"name": "#old", "logged": true, "hub": true,
                      "eventName": "Fair", "locationName": null}}})"));
  EXPECT_FALSE(channel::FindName("#old"));
  // The record has no data key at all, which differs from the null entries that an add or edit
  // writes for fields left out.
  EXPECT_EQ(HistoryJson(), std::vector<std::string>{
      R"({ "model" : "Channel", "op" : "remove", "author" : "keeper", "objectId" : "#old" })"})
      << "a removal records no data";
}

TEST_F(ChannelApiTest, UserStringsAreValuesNeverOperators) {
  // These look like query operators, a JSON document and a dotted path. Taken as anything but
  // plain text, they would fail or match other channels.
  const std::string names[] = {"$gt", R"({"$ne": null})", "#a.b", "$where"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // The name travels as a variable, so its quotes and braces are not parsed as part of the
    // query. It is stored as the event too, which lets the filter below search for it.
    object added = AsKeeper(R"(mutation($n: String!) { addChannel(input: {name: $n, eventName: $n}) { name } })",
                            {{"n", name}});
    EXPECT_EQ(added, (object{{"data", {{"addChannel", {{"name", name}}}}}}));
    object found = Execute(ContextOf(""), R"(query($n: String!) { channel(name: $n) { name eventName } })",
                           {{"n", name}});
    EXPECT_EQ(found, (object{{"data", {{"channel", {{"name", name}, {"eventName", name}}}}}}));
    // The channels of earlier rounds are still stored, so a filter that worked as an operator
    // could return more than the one channel expected.
    object filtered = Execute(ContextOf(""), R"(query($n: String) { channels(filter: {eventName: $n}) { name } })",
                              {{"n", name}});
    EXPECT_EQ(filtered, (object{{"data", {{"channels", boost::json::array{{{"name", name}}}}}}}))
        << "matched as a plain value";
  }
  object everything = Execute(ContextOf(""), "{ channels { name } }");
  // One channel per name, four in all: no round replaced or removed the channel of another.
  EXPECT_EQ(everything.at("data").at("channels").as_array().size(), std::size(names));
}

}  // namespace
}  // namespace taldex::api
