// The character fields of the API, in-process through the engine with the
// real schema and resolver: queries for anyone, the five mutations behind
// their two permission tests, the change records with their exact data
// documents, and the refresh of the logs' characters that the nick mutations
// schedule. A refused or failed mutation writes, records and schedules nothing.
#include <gtest/gtest.h>

#include <algorithm>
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

// Selecting these seven fields lets a test compare a whole character with one JSON text, so a
// wrong value in one of them fails the comparison.
constexpr std::string_view kFields = "id nick nicks author name shortName description";

// Replaces the first FIELDS in the text, 6 being the length of that word. An operation without it
// passes through unchanged, and a second FIELDS in the same text would stay as it is.
std::string WithFields(std::string_view operation) {
  std::string text(operation);
  if (size_t at = text.find("FIELDS"); at != std::string::npos) text.replace(at, 6, kFields);
  return text;
}

// The IDs of a list answer, sorted.
std::vector<std::string> SortedIDs(const boost::json::value& list) {
  std::vector<std::string> ids;
  for (const auto& item : list.as_array()) ids.emplace_back(item.at("id").as_string());
  // The order is that of strings, so "C10" comes before "C2". An expected list has to be sorted
  // the same way before it is compared.
  std::ranges::sort(ids);
  return ids;
}

// The users of SetUp differ in just the permissions the tests turn on. Characters are prepared and
// read back through the model with Store and Stored, while the requests under test go through As,
// so a resolver that answers one thing and stores another is noticed.
class CharacterApiTest : public testing::ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // A skip or a fatal failure in the base only returns from the base's own SetUp. Without this
    // check the users would be added although the set-up had stopped halfway.
    if (IsSkipped() || HasFatalFailure()) return;
    AddUser("ann", {"member"});
    AddUser("bob", {"member"});
    // Holds character.add but not member, which separates the two: addCharacter accepts this user,
    // while addCharacterNick answers "Unauthorized".
    AddUser("adder", {"character.add"});
    AddUser("editor", {"member", "character.edit"});
    AddUser("remover", {"member", "character.remove"});
    // Logged in, but with a permission that opens none of the five mutations, so a refusal here is
    // not just the refusal of a missing login.
    AddUser("stranger", {"post.add"});
  }

  // Creates the character through the model, which the tests expect to leave no change record, so
  // HistoryJson later holds the records of the mutations alone. The short name is passed empty and
  // the model derives it: "Tia Moss" gives "Tia".
  character::Character Store(const std::string& nick, const std::string& name, const std::string& author,
                             const std::string& description = "") {
    auto made = character::New(nick, name, "", author, description);
    // An ASSERT cannot be used in a function that returns a value, so a failure is reported here
    // and the test goes on with an empty character. The message is only evaluated on failure, when
    // there is an error to read.
    EXPECT_TRUE(made) << made.error().message();
    return made.value_or(character::Character{});
  }

  // Runs one operation as the named user, with FIELDS expanded first. An empty user name stands
  // for nobody logged in.
  object As(const std::string& user, std::string_view query, object variables = {}) {
    return Execute(ContextOf(user), WithFields(query), std::move(variables));
  }

  // The scheduled refreshes that have run; each runs at once in these tests.
  int64_t Refreshes() {
    // The wait comes before the count, or a refresh still under way could be missed. Tests compare
    // the result with a count taken before their mutations rather than with zero.
    base::WaitBackgroundIdle();
    return log::ScheduledRefreshesForTesting();
  }

  // Reads past the API, straight from the model, so it shows what was stored and not what a
  // resolver answered. As in Store, a failure yields an empty character and the test goes on.
  character::Character Stored(const std::string& id) {
    auto found = character::FindID(id);
    EXPECT_TRUE(found) << found.error().message();
    return found.value_or(character::Character{});
  }
};

TEST_F(CharacterApiTest, CharacterFindsByIDOrExactNickWithoutLogin) {
  const character::Character tia = Store("Tia", "Tia Moss", "ann", "A healer.");
  // The ID is made when the character is stored, so the expected JSON is put together around it.
  const std::string tia_json = R"({"id": ")" + tia.ID +
                               R"(", "nick": "Tia", "nicks": ["Tia"], "author": "ann", "name": "Tia Moss",
                                   "shortName": "Tia", "description": "A healer."})";
  struct Case {
    std::string name;
    std::string arguments;
    std::string data;
    std::vector<std::string> errors;
  };
  // Exactly one of the two arguments must be given, and the "both null" case shows that an
  // explicit null counts as not given. The nick is compared with its case, so "tia" does not find
  // "Tia".
  const Case cases[] = {
      {"by ID", R"(id: ")" + tia.ID + R"(")", R"({"character": )" + tia_json + "}", {}},
      {"by nick", R"(nick: "Tia")", R"({"character": )" + tia_json + "}", {}},
      {"a nick in another case is not held", R"(nick: "tia")", R"({"character": null})", {"not found"}},
      {"an unknown ID", R"(id: "C999")", R"({"character": null})", {"not found"}},
      {"both", R"(id: ")" + tia.ID + R"(", nick: "Tia")", R"({"character": null})",
       {"You can only query character by ID or Nick"}},
      {"neither", "", R"({"character": null})", {"You can only query character by ID or Nick"}},
      {"both null", "id: null, nick: null", R"({"character": null})", {"You can only query character by ID or Nick"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // GraphQL has no empty argument list, so the case without arguments must leave out the
    // parentheses as well.
    const std::string arguments = c.arguments.empty() ? "" : "(" + c.arguments + ")";
    object answer = As("", "{ character" + arguments + " { FIELDS } }");
    // JSON objects compare without regard to the order of their keys, so only the fields and their
    // values matter. The field may be null, so an error leaves "character": null inside data and
    // does not null data itself.
    EXPECT_EQ(answer.at("data"), parse(c.data));
    // The successful cases have an empty list here, so this also checks that they report no error.
    EXPECT_EQ(ErrorMessages(answer), c.errors);
  }
}

TEST_F(CharacterApiTest, CharactersMatchEveryGivenFilterField) {
  const character::Character tia = Store("Tia", "Tia Moss", "ann", "healer of the north");
  const character::Character ren = Store("Ren", "Ren Ash", "bob", "a smith");
  const character::Character kala = Store("Kala", "Kala Vey", "ann", "a smith of the south");
  // Ren takes part in a log; the derivation stores the log's characters.
  auto log = log::New(base::ParseRFC3339("2018-03-04T20:05:12Z").value(), "#tavern", "", "", "", false);
  ASSERT_TRUE(log);
  // The post's nick "Ren" is what ties the character to the log. The log must exist before it, and
  // the characters can only be derived after it, so these steps cannot change places.
  ASSERT_TRUE(log->NewPost(base::ParseRFC3339("2018-03-04T20:06:00Z").value(), "text", "Ren", "hi"));
  // The logged filter finds Ren by the characters stored here. Tia and Kala have no post in a log
  // and so count as not logged.
  ASSERT_TRUE(log->UpdateCharacters());

  struct Case {
    std::string filter;
    std::vector<std::string> ids;
  };
  std::vector<std::string> everyone{tia.ID, ren.ID, kala.ID};
  std::ranges::sort(everyone);
  // Values within one list are alternatives, while different fields must all hold: author "ann"
  // with the nicks Kala and Ren leaves only Kala, since Ren is bob's. An empty list or a null does
  // not restrict at all. Nicks match by exact case, so "kala" finds nothing, and names match the
  // full name, so "Tia" does not find "Tia Moss".
  const Case cases[] = {
      {"", everyone},
      {"(filter: {})", everyone},
      {"(filter: {ids: [], nicks: [], names: []})", everyone},
      {"(filter: {ids: [\"" + tia.ID + "\", \"C999\"]})", {tia.ID}},
      {"(filter: {nicks: [\"Ren\", \"kala\"]})", {ren.ID}},
      {"(filter: {names: [\"Kala Vey\", \"Tia\"]})", {kala.ID}},
      {"(filter: {author: \"ann\"})", {tia.ID, kala.ID}},
      {"(filter: {author: \"ann\", nicks: [\"Kala\", \"Ren\"]})", {kala.ID}},
      {"(filter: {logged: true})", {ren.ID}},
      {"(filter: {logged: true, ids: [\"" + tia.ID + "\", \"" + ren.ID + "\"]})", {ren.ID}},
      {"(filter: {logged: true, author: \"ann\"})", {}},
      {"(filter: {author: null, logged: null})", everyone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    object answer = As("", "{ characters" + c.filter + " { id } }");
    ASSERT_FALSE(answer.contains("errors")) << boost::json::serialize(answer);
    // The cases name the IDs in reading order and are const, so a copy is sorted to compare with
    // SortedIDs.
    std::vector<std::string> expected = c.ids;
    std::ranges::sort(expected);
    EXPECT_EQ(SortedIDs(answer.at("data").at("characters")), expected);
  }
}

// The two messages tell the tests apart. "Unauthorized" means the user may not use the mutation at
// all, as the stranger without member. "Permission denied" means the user passed that test but the
// character is, or would be, someone else's: ann is a member, yet may not touch bob's Ren.
TEST_F(CharacterApiTest, MutationsRefusedByThePermissionTestsChangeNothing) {
  const character::Character bobs = Store("Ren", "Ren Ash", "bob");
  const std::string id = bobs.ID;
  struct Case {
    std::string name;
    std::string user;
    std::string mutation;
    std::string error;
  };
  // Ren does hold this nick, so the removal would be valid in itself and only the permissions can
  // refuse it.
  const std::string nick_input = R"((input: {id: ")" + id + R"(", nick: "Ren"}))";
  const Case cases[] = {
      {"add, nobody logged in", "", R"(addCharacter(input: {nick: "New", name: "New One"}))", "Unauthorized"},
      {"add, without member or character.add", "stranger", R"(addCharacter(input: {nick: "New", name: "New One"}))",
       "Unauthorized"},
      {"add for someone else without character.add", "ann",
       R"(addCharacter(input: {nick: "New", name: "New One", author: "bob"}))", "Permission denied"},
      {"add nick, nobody logged in", "", R"(addCharacterNick(input: {id: ")" + id + R"(", nick: "Ash"}))",
       "Unauthorized"},
      {"add nick, character.add is not member", "adder", R"(addCharacterNick(input: {id: ")" + id + R"(", nick: "Ash"}))",
       "Unauthorized"},
      {"add nick to someone else's", "ann", R"(addCharacterNick(input: {id: ")" + id + R"(", nick: "Ash"}))",
       "Permission denied"},
      {"remove nick from someone else's", "ann", "removeCharacterNick" + nick_input, "Permission denied"},
      {"remove nick, without member", "stranger", "removeCharacterNick" + nick_input, "Unauthorized"},
      {"edit someone else's", "ann", R"(editCharacter(input: {id: ")" + id + R"(", name: "Taken"}))",
       "Permission denied"},
      {"edit, nobody logged in", "", R"(editCharacter(input: {id: ")" + id + R"(", name: "Taken"}))", "Unauthorized"},
      {"remove someone else's", "ann", R"(removeCharacter(id: ")" + id + R"("))", "Permission denied"},
      {"remove someone else's with character.edit only", "editor", R"(removeCharacter(id: ")" + id + R"("))",
       "Permission denied"},
      {"remove, without member", "stranger", R"(removeCharacter(id: ")" + id + R"("))", "Unauthorized"},
  };
  // Taken after Store, so whatever the preparation scheduled is not charged to the mutations.
  const int64_t refreshes = Refreshes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    object answer = As(c.user, "mutation { " + c.mutation + " { id } }");
    EXPECT_TRUE(answer.at("data").is_null()) << "the non-null root field nulls data";
    EXPECT_EQ(ErrorMessages(answer), std::vector<std::string>{c.error});
  }
  // Checked once after all the cases, comparing the whole character, so a write by any one of them
  // would still show here.
  EXPECT_EQ(Stored(id), bobs) << "nothing changed";
  // Each of the refused additions uses the nick "New", so a single lookup covers them all.
  EXPECT_FALSE(character::FindNick("New")) << "nothing added";
  EXPECT_TRUE(HistoryJson().empty()) << "nothing recorded";
  EXPECT_EQ(Refreshes(), refreshes) << "nothing scheduled";
}

TEST_F(CharacterApiTest, AddCharacterStoresTheOwnerAndRecordsNameNickAndAuthor) {
  struct Case {
    std::string name;
    std::string user;
    std::string input;
    std::string answer;  // without the ID
  };
  // A short name left out and one sent empty come to the same: "Mara Lind" with shortName "" is
  // stored as "Mara". Without an author the character belongs to the user who sends the request,
  // as Cher belongs to adder.
  const Case cases[] = {
      {"a member's own, short name from the name", "ann", R"({nick: "Jane", name: "Jane Doe"})",
       R"({"nick": "Jane", "nicks": ["Jane"], "author": "ann", "name": "Jane Doe", "shortName": "Jane",
           "description": ""})"},
      {"character.add without member", "adder", R"({nick: "Cher", name: "Cher", description: "sings"})",
       R"({"nick": "Cher", "nicks": ["Cher"], "author": "adder", "name": "Cher", "shortName": "Cher",
           "description": "sings"})"},
      {"naming oneself needs no second permission", "ann",
       R"({nick: "Mara", name: "Mara Lind", shortName: "", author: "ann"})",
       R"({"nick": "Mara", "nicks": ["Mara"], "author": "ann", "name": "Mara Lind", "shortName": "Mara",
           "description": ""})"},
      {"for someone else with character.add", "adder", R"({nick: "Bo", name: "Bo Finch", shortName: "Finch",
                                                           author: "bob"})",
       R"({"nick": "Bo", "nicks": ["Bo"], "author": "bob", "name": "Bo Finch", "shortName": "Finch",
           "description": ""})"},
  };
  int64_t refreshes = Refreshes();
  std::vector<std::string> expected_history;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    object answer = As(c.user, "mutation { addCharacter(input: " + c.input + ") { FIELDS } }");
    ASSERT_FALSE(answer.contains("errors")) << boost::json::serialize(answer);
    object added = answer.at("data").at("addCharacter").as_object();
    // Copied into a string of its own, because the value it is read from is erased from the answer
    // two steps further on.
    const std::string id(added.at("id").as_string());
    EXPECT_TRUE(id.starts_with("C")) << id;
    // The ID differs from run to run and cannot stand in the expected text, so it is taken out
    // before the rest is compared.
    added.erase("id");
    EXPECT_EQ(added, parse(c.answer));
    const character::Character stored = Stored(id);
    EXPECT_EQ(stored.Author, added.at("author").as_string());
    EXPECT_EQ(stored.ShortName, added.at("shortName").as_string());
    // The expected count is raised by one per case and carried on, so both a missing refresh and a
    // second one for the same character fail at the case that caused them.
    EXPECT_EQ(Refreshes(), ++refreshes) << "a new nick asks for the logs' characters again";
    // Records are compared as text, so the spacing and the order name, nick, author are part of
    // what is checked. The outer author is the user who sent the mutation and the inner one the
    // owner: for Bo these are adder and bob. The short name and description are not recorded, even
    // when sent.
    expected_history.push_back(R"({ "model" : "Character", "op" : "add", "author" : ")" + c.user +
                               R"(", "objectId" : ")" + id + R"(", "data" : { "name" : ")" + stored.Name +
                               R"(", "nick" : ")" + stored.Nicks.front() + R"(", "author" : ")" + stored.Author +
                               R"(" } })");
  }
  // One comparison of the full list after the loop also checks that the records stand in the order
  // of the mutations and that there are no others.
  EXPECT_EQ(HistoryJson(), expected_history);
}

TEST_F(CharacterApiTest, AddCharacterPassesModelErrorsOnAndRecordsNothing) {
  // Owned by bob while ann sends the additions, so the case of the occupied nick shows that a nick
  // is taken no matter whose character holds it.
  Store("Tia", "Tia Moss", "bob");
  struct Case {
    std::string name;
    std::string input;
    std::string error;
  };
  const Case cases[] = {
      {"empty nick", R"({nick: "", name: "Someone"})", "Nick, name, or author name too short or empty"},
      {"empty name", R"({nick: "Someone", name: ""})", "Nick, name, or author name too short or empty"},
      {"a nick another character holds", R"({nick: "Tia", name: "Tia Again"})", "Nick is occupied"},
  };
  const int64_t refreshes = Refreshes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    object answer = As("ann", "mutation { addCharacter(input: " + c.input + ") { id } }");
    EXPECT_TRUE(answer.at("data").is_null());
    EXPECT_EQ(ErrorMessages(answer), std::vector<std::string>{c.error});
  }
  auto all = character::List();
  ASSERT_TRUE(all);
  // The one character is the Tia stored at the start. Counting them all finds an addition under
  // any nick, including the empty one.
  EXPECT_EQ(all->size(), 1u) << "nothing stored";
  EXPECT_TRUE(HistoryJson().empty());
  EXPECT_EQ(Refreshes(), refreshes);
}

TEST_F(CharacterApiTest, NickMutationsRecordTheNickAsSentAndScheduleARefresh) {
  const character::Character tia = Store("Tia", "Tia Moss", "ann");
  const std::string id = tia.ID;
  // The ID and the nick travel as a variable, so only the name of the mutation is put into the
  // query text.
  auto nick_mutation = [&](const std::string& user, const std::string& field, const std::string& nick) {
    return As(user, "mutation($i: CharacterNickInput!) { " + field + "(input: $i) { nick nicks } }",
              {{"i", {{"id", id}, {"nick", nick}}}});
  };
  struct Case {
    std::string name;
    std::string user;
    std::string field;
    std::string nick;
    std::string answer;  // the data, or the error message
    bool ok;
  };
  // The cases build on each other and must keep their order. The nicks go from Tia to Tia,
  // Tia_away, then gain Moss, lose Tia, lose Moss and end empty. The field nick is the first of
  // the list, so it turns to Tia_away once Tia is removed and to null at the end. Removing "Tia"
  // fails because the case before it has already removed that nick as "tia".
  const Case cases[] = {
      {"own character", "ann", "addCharacterNick", "Tia_away", R"({"nick": "Tia", "nicks": ["Tia", "Tia_away"]})", true},
      {"a nick held ignoring case", "ann", "addCharacterNick", "TIA", "Nick already exists", false},
      {"someone else's with character.edit", "editor", "addCharacterNick", "Moss",
       R"({"nick": "Tia", "nicks": ["Tia", "Tia_away", "Moss"]})", true},
      {"remove in another case", "ann", "removeCharacterNick", "tia", R"({"nick": "Tia_away", "nicks": ["Tia_away", "Moss"]})",
       true},
      {"remove a nick it does not hold", "ann", "removeCharacterNick", "Tia", "Nick does not exist", false},
      {"remove by an editor", "editor", "removeCharacterNick", "moss", R"({"nick": "Tia_away", "nicks": ["Tia_away"]})",
       true},
      {"remove the only nick", "ann", "removeCharacterNick", "Tia_away", R"({"nick": null, "nicks": []})", true},
  };
  int64_t refreshes = Refreshes();
  std::vector<std::string> expected_history;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    object answer = nick_mutation(c.user, c.field, c.nick);
    // Only a success raises the expected count and adds an expected record. After a failure both
    // stay as they were and are compared with the same values as before.
    if (c.ok) {
      ASSERT_FALSE(answer.contains("errors")) << boost::json::serialize(answer);
      EXPECT_EQ(answer.at("data").at(c.field), parse(c.answer));
      ++refreshes;
      const std::string op = c.field == "addCharacterNick" ? "add.nick" : "remove.nick";
      // The record holds the nick as the user wrote it: removing "tia" records "tia", although the
      // character held "Tia".
      expected_history.push_back(R"({ "model" : "Character", "op" : ")" + op + R"(", "author" : ")" + c.user +
                                 R"(", "objectId" : ")" + id + R"(", "data" : { "nick" : ")" + c.nick + R"(" } })");
    } else {
      EXPECT_TRUE(answer.at("data").is_null());
      EXPECT_EQ(ErrorMessages(answer), std::vector<std::string>{c.answer});
    }
    EXPECT_EQ(Refreshes(), refreshes);
    // Reads the nicks back after failures too, once through the API without a login and once
    // through the model, and both must agree.
    object read = As("", R"({ character(id: ")" + id + R"(") { nicks } })");
    EXPECT_EQ(read.at("data").at("character").at("nicks"), boost::json::value_from(Stored(id).Nicks))
        << "stored as answered";
  }
  // Removing the last nick is allowed and leaves the character in place, without any nick.
  EXPECT_TRUE(Stored(id).Nicks.empty());
  EXPECT_EQ(HistoryJson(), expected_history);

  // An unknown ID is reported as "not found" and not as a lack of permission. It runs after the
  // history was compared, so that check does not cover it.
  EXPECT_EQ(ErrorMessages(As("ann", R"(mutation { addCharacterNick(input: {id: "C999", nick: "X"}) { id } })")),
            std::vector<std::string>{"not found"});
}

TEST_F(CharacterApiTest, EditCharacterChangesTheGivenNamesAndRecordsTheValuesAfterIt) {
  const character::Character tia = Store("Tia", "Tia Moss", "ann", "A healer.");
  const std::string id = tia.ID;
  struct Case {
    std::string name;
    std::string user;
    std::string input;
    std::string answer;
  };
  // The cases build on each other as well. Renaming to "Tia Stone" keeps the short name "Tia"
  // because an edit does not derive it anew, and the editor's case then replaces all three. An
  // empty string counts as not given, so the description "A healer." survives one.
  const Case cases[] = {
      {"only the ID changes nothing", "ann", "{id: \"" + id + "\"}",
       R"({"name": "Tia Moss", "shortName": "Tia", "description": "A healer."})"},
      {"empty strings change nothing", "ann", "{id: \"" + id + "\", name: \"\", shortName: \"\", description: \"\"}",
       R"({"name": "Tia Moss", "shortName": "Tia", "description": "A healer."})"},
      {"the name alone", "ann", "{id: \"" + id + "\", name: \"Tia Stone\"}",
       R"({"name": "Tia Stone", "shortName": "Tia", "description": "A healer."})"},
      {"an editor, all three", "editor",
       "{id: \"" + id + "\", name: \"Tia Vale\", shortName: \"Vale\", description: \"A seer.\"}",
       R"({"name": "Tia Vale", "shortName": "Vale", "description": "A seer."})"},
  };
  const int64_t refreshes = Refreshes();
  std::vector<std::string> expected_history;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    object answer = As(c.user, "mutation { editCharacter(input: " + c.input + ") { name shortName description } }");
    ASSERT_FALSE(answer.contains("errors")) << boost::json::serialize(answer);
    EXPECT_EQ(answer.at("data").at("editCharacter"), parse(c.answer));
    const character::Character stored = Stored(id);
    // An edit must leave the nicks and the owner alone, also when an editor who is not the owner
    // makes it.
    EXPECT_EQ(stored.Nicks, tia.Nicks);
    EXPECT_EQ(stored.Author, "ann");
    boost::json::value values = parse(c.answer);
    EXPECT_EQ(stored.Name, values.at("name").as_string());
    EXPECT_EQ(stored.Description, values.at("description").as_string());
    // All three values are recorded, not only those sent: the case that sends the name alone
    // records "Tia Stone" along with the unchanged "Tia" and "A healer.".
    expected_history.push_back(R"({ "model" : "Character", "op" : "edit", "author" : ")" + c.user +
                               R"(", "objectId" : ")" + id + R"(", "data" : { "name" : ")" + stored.Name +
                               R"(", "shortName" : ")" + stored.ShortName + R"(", "description" : ")" +
                               stored.Description + R"(" } })");
  }
  EXPECT_EQ(HistoryJson(), expected_history) << "one record per edit, also one that changed nothing";
  EXPECT_EQ(Refreshes(), refreshes) << "edits schedule nothing";
}

TEST_F(CharacterApiTest, RemoveCharacterReturnsItAsItWas) {
  const character::Character tia = Store("Tia", "Tia Moss", "ann", "A healer.");
  // Adds the nick through the model, so no record of it appears in the history below. The local
  // tia is not updated and still lists one nick, which is why the expected answer spells out both.
  ASSERT_TRUE(character::FindID(tia.ID).value().AddNick("Tia_away"));
  const character::Character ren = Store("Ren", "Ren Ash", "bob");
  const int64_t refreshes = Refreshes();

  // Compares the entire answer and not just its data, so an additional "errors" member would fail
  // it too. The fields must come from the character as it was before the removal.
  EXPECT_EQ(As("ann", R"(mutation { removeCharacter(id: ")" + tia.ID + R"(") { FIELDS } })"),
            parse(R"({"data": {"removeCharacter": {"id": ")" + tia.ID +
                  R"(", "nick": "Tia", "nicks": ["Tia", "Tia_away"], "author": "ann", "name": "Tia Moss",
                      "shortName": "Tia", "description": "A healer."}}})"));
  object gone = As("", R"({ character(id: ")" + tia.ID + R"(") { id } })");
  EXPECT_EQ(ErrorMessages(gone), std::vector<std::string>{"not found"});
  EXPECT_EQ(ErrorMessages(As("ann", R"(mutation { removeCharacter(id: ")" + tia.ID + R"(") { id } })")),
            std::vector<std::string>{"not found"})
      << "a second removal finds nothing";

  // The remover does not own Ren and gets by on character.remove, unlike the editor in the refused
  // cases above.
  object by_remover = As("remover", R"(mutation { removeCharacter(id: ")" + ren.ID + R"(") { id } })");
  EXPECT_FALSE(by_remover.contains("errors")) << boost::json::serialize(by_remover);
  // Two records for three attempts, as the failed second removal leaves none. The outer author is
  // the user who removed the character and the inner one its owner: for Ren these are remover and
  // bob.
  EXPECT_EQ(HistoryJson(), (std::vector<std::string>{
                               R"({ "model" : "Character", "op" : "remove", "author" : "ann", "objectId" : ")" +
                                   tia.ID +
                                   R"(", "data" : { "name" : "Tia Moss", "author" : "ann", "nicks" : [ "Tia", "Tia_away" ] } })",
                               R"({ "model" : "Character", "op" : "remove", "author" : "remover", "objectId" : ")" +
                                   ren.ID + R"(", "data" : { "name" : "Ren Ash", "author" : "bob", "nicks" : [ "Ren" ] } })",
                           }));
  EXPECT_EQ(Refreshes(), refreshes) << "a removal schedules nothing";
}

TEST_F(CharacterApiTest, UserStringsAreValuesNeverOperatorsOrKeys) {
  // Each text would mean something else to MongoDB or to C if it were not treated as plain data:
  // operators, a document, a dotted path and an embedded null character. The length 8 must be
  // given, being 3 + 1 + 4 characters, since the string would otherwise end after "nul".
  const std::string texts[] = {"$gt", R"({"$ne": null})", "a.b", std::string("nul\0byte", 8), "$where"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    // Sent as a variable, so the text reaches the resolver as it is and needs no escaping in the
    // query.
    object added = As("ann", "mutation($n: String!) { addCharacter(input: {nick: $n, name: $n, description: $n}) "
                             "{ nick name description } }",
                      {{"n", text}});
    // The outer parentheses are needed because the preprocessor would split the braced list at its
    // commas into several macro arguments.
    EXPECT_EQ(added, (object{{"data", {{"addCharacter", {{"nick", text}, {"name", text}, {"description", text}}}}}}));
    object by_nick = As("", "query($n: String!) { character(nick: $n) { name } }", {{"n", text}});
    EXPECT_EQ(by_nick, (object{{"data", {{"character", {{"name", text}}}}}}));
    // The characters of the earlier rounds are still stored and also belong to ann, so a text read
    // as a condition could match several of them. Exactly one may come back.
    object filtered = As("", "query($n: String!) { characters(filter: {nicks: [$n], names: [$n], author: \"ann\"}) "
                             "{ name } }",
                         {{"n", text}});
    EXPECT_EQ(filtered, (object{{"data", {{"characters", boost::json::array{{{"name", text}}}}}}}))
        << "matched as a plain value";
  }
  // Read as a document, this author would mean "not null" and match every character stored above.
  // As a string it is simply the name of an owner who has none.
  object none = As("", R"(query { characters(filter: {author: "{\"$ne\": null}"}) { id } })");
  EXPECT_EQ(none, parse(R"({"data": {"characters": []}})"));
  auto all = character::List();
  ASSERT_TRUE(all);
  // One character for each text, so none of them was lost or stored twice.
  EXPECT_EQ(all->size(), std::size(texts));
}

}  // namespace
}  // namespace taldex::api
