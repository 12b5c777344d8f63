/*
 * Runs the character store against a database: creating, finding, listing, editing and removing
 * characters, and adding nicks under contention. A Character is a copy in memory whose methods
 * write to the database and then update the copy, so many tests compare both the object and a
 * fresh FindID. Nicks are compared without regard to case inside one character, but exactly
 * between characters, where a unique index decides. The races are made repeatable by a command
 * watcher that runs a competing write just before a chosen command is sent.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <set>
#include <thread>

#include "model/character/character.h"
#include "model/counter/counter.h"
#include "mongo/builder.h"
#include "mongo/error.h"
#include "mongo/monitor.h"
#include "support/db_fixture.h"

namespace taldex::character {
namespace {

// Tests that expect the ID "C1" or an exact count rely on starting with no stored characters.
class CharacterTest : public testing::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // A skip or a fatal failure in the base SetUp returns only from that function. Without this
    // check the set-up would go on without a usable database.
    if (IsSkipped() || HasFatalFailure()) return;
    counter::Register();
    Register();
    SetupStore();
  }
  std::string DbPrefix() const override { return "character"; }

  mongo::Collection Stored() const { return db().GetCollection("common.characters"); }
  // A failed count becomes -1, which no expected count can equal.
  int64_t StoredCount() const { return Stored().Count(mongo::Doc()).value_or(-1); }
  // On failure the error text takes the place of the JSON, so the failed comparison prints the
  // reason.
  std::string StoredJson(const std::string& id) const {
    auto doc = Stored().FindOne(mongo::Filter("_id", id));
    return doc ? doc->view().ToJson() : doc.error().message();
  }
  // A log document that lists the character IDs.
  void AddLog(const std::string& id, const std::vector<std::string>& character_ids) {
    // An empty list is passed on too, which gives a log that lists nobody. The ASSERT below leaves
    // only this helper; the calling test goes on.
    mongo::Builder log;
    log.Str("_id", id).Strings("characterIds", character_ids);
    ASSERT_TRUE(db().GetCollection("scrivo3.logs").InsertOne(std::move(log).Build()));
  }
  // Uses EXPECT and an empty Character on failure, because ASSERT cannot be used in a function
  // that returns a value. The empty short name lets New derive one.
  Character Make(const std::string& nick, const std::string& name, const std::string& author = "ann") {
    auto c = New(nick, name, "", author, "");
    EXPECT_TRUE(c) << c.error().message();
    return c.value_or(Character{});
  }
};

// A failed listing is reported here and gives an empty set, so a test that expects no characters
// cannot pass on an error. A set also hides order and duplicates; where duplicates matter, test
// the vector itself.
std::set<std::string> IDs(const base::Result<std::vector<Character>>& characters) {
  EXPECT_TRUE(characters) << characters.error().message();
  std::set<std::string> ids;
  if (characters) {
    for (const Character& c : *characters) ids.insert(c.ID);
  }
  return ids;
}

TEST_F(CharacterTest, NewNumbersFromC1AndStoresEveryKey) {
  auto first = New("Jane", "Jane Doe Smith", "", "ann", "");
  ASSERT_TRUE(first) << first.error().message();
  // By position: ID, nicks, name, short name, author, description.
  EXPECT_EQ(*first, (Character{"C1", {"Jane"}, "Jane Doe Smith", "Jane", "ann", ""}));
  // Compares the text, so the order of the keys is fixed as well, and an empty description must be
  // stored rather than left out.
  EXPECT_EQ(StoredJson("C1"), R"({ "_id" : "C1", "nicks" : [ "Jane" ], "name" : "Jane Doe Smith", )"
                              R"("shortName" : "Jane", "author" : "ann", "description" : "" })");
  EXPECT_EQ(Make("Cher", "Cher").ID, "C2");
}

TEST_F(CharacterTest, NewDerivesTheShortNameFromTheName) {
  struct Case {
    std::string nick, name, short_name, stored;
  };
  // The derived short name is the text before the first space: "Jane Doe Smith" gives "Jane",
  // "Cher" has no space and is taken whole, and " Leading" gives an empty one because its space
  // comes first. A short name that is given, such as "JD", is used as it is.
  const Case cases[] = {{"a1", "Jane Doe Smith", "", "Jane"},
                        {"a2", "Cher", "", "Cher"},
                        {"a3", " Leading", "", ""},
                        {"a4", "Jane Doe", "JD", "JD"}};
  for (const Case& c : cases) {
    auto created = New(c.nick, c.name, c.short_name, "ann", "");
    ASSERT_TRUE(created) << c.name;
    EXPECT_EQ(created->ShortName, c.stored) << c.name;
    EXPECT_EQ(FindID(created->ID).value().ShortName, c.stored);
  }
}

TEST_F(CharacterTest, NewRefusesBadInputAndWritesNothing) {
  Make("Alice", "Alice Liddell");
  struct Case {
    std::string nick, name, author, message;
  };
  const Case cases[] = {
      {"", "Name", "ann", "Nick, name, or author name too short or empty"},
      {"Nick", "", "ann", "Nick, name, or author name too short or empty"},
      {"Nick", "Name", "", "Nick, name, or author name too short or empty"},
      {"Alice", "Other", "bob", "Nick is occupied"},
  };
  for (const Case& c : cases) {
    auto created = New(c.nick, c.name, "", c.author, "");
    ASSERT_FALSE(created) << c.nick << "/" << c.name << "/" << c.author;
    EXPECT_EQ(created.error().message(), c.message);
  }
  // Only Alice from the first line is stored; none of the four refused calls left a record.
  EXPECT_EQ(StoredCount(), 1);
  // The same letters in another case are another nick.
  EXPECT_TRUE(New("ALICE", "Alice Two", "", "bob", ""));
}

TEST_F(CharacterTest, LookUpsByIDAndExactNick) {
  const Character alice = Make("Alice", "Alice Liddell");
  EXPECT_EQ(FindID(alice.ID).value(), alice);
  EXPECT_EQ(FindNick("Alice").value(), alice);
  // The first value differs from the stored nick only in case. The other two look like query
  // operators and must be matched as plain strings, or they could find Alice.
  for (const std::string& missing : {std::string("alice"), std::string("$gt"), std::string(R"({"$ne": null})")}) {
    auto found = FindNick(missing);
    ASSERT_FALSE(found) << missing;
    EXPECT_EQ(found.error().message(), "not found");
    EXPECT_TRUE(FindID(missing).error().Is(mongo::kNotFound));
  }
}

TEST_F(CharacterTest, ListingsByIDsAndNicks) {
  Character alice = Make("Alice", "Alice Liddell");
  ASSERT_TRUE(alice.AddNick("Al"));
  const Character bob = Make("Bob", "Bob Builder");
  Make("Carol", "Carol Singer");
  EXPECT_EQ(IDs(List()).size(), 3u);
  // The unknown "C99" is passed over without an error.
  EXPECT_EQ(IDs(ListIDs({bob.ID, "C99", alice.ID})), (std::set<std::string>{alice.ID, bob.ID}));
  // Here an empty list matches nothing, whereas ListFilter treats an empty list as no condition.
  EXPECT_TRUE(IDs(ListIDs({})).empty());
  // Exact nicks only; a character holding two of them comes once.
  auto by_nick = ListNicks({"Alice", "Al", "bob", "$gt"});
  ASSERT_TRUE(by_nick);
  // "Alice" and "Al" lead to the same record, "bob" misses "Bob" by its case, and "$gt" is just a
  // nick nobody has.
  ASSERT_EQ(by_nick->size(), 1u);
  EXPECT_EQ(by_nick->front(), alice);
}

TEST_F(CharacterTest, NicksAreComparedIgnoringCaseWithinACharacter) {
  Character alice = Make("Alice", "Alice Liddell");
  // The bytes C3 84 are a capital A with umlaut in UTF-8, and C3 A4 below is the small one, so
  // ignoring case has to work beyond ASCII.
  Character other = Make("\xc3\x84LICE", "Aelice");

  auto twice = alice.AddNick("ALICE");
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().message(), "Nick already exists");
  auto umlaut = other.AddNick("\xc3\xa4lice");
  ASSERT_FALSE(umlaut);
  EXPECT_EQ(umlaut.error().message(), "Nick already exists");

  // Another character's nick, exactly: the unique index refuses it.
  auto taken = alice.AddNick("\xc3\x84LICE");
  ASSERT_FALSE(taken);
  EXPECT_TRUE(mongo::IsDuplicateKey(taken.error())) << taken.error().message();
  // Neither the refusal before the write nor the one by the index may leave the nick in the
  // object.
  EXPECT_EQ(alice.Nicks, std::vector<std::string>{"Alice"});

  ASSERT_TRUE(alice.AddNick("Liddell"));
  EXPECT_EQ(alice.Nicks, (std::vector<std::string>{"Alice", "Liddell"}));
  // Removal ignores case as well: "alice" takes out "Alice".
  ASSERT_TRUE(alice.RemoveNick("alice"));
  EXPECT_EQ(alice.Nicks, std::vector<std::string>{"Liddell"});
  EXPECT_EQ(FindID(alice.ID).value(), alice);

  auto missing = alice.RemoveNick("Alice");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "Nick does not exist");
  // The last nick may go too, which leaves a character with an empty list.
  ASSERT_TRUE(alice.RemoveNick("LIDDELL"));
  EXPECT_TRUE(alice.Nicks.empty());
  EXPECT_TRUE(FindID(alice.ID).value().Nicks.empty());

  auto empty = alice.AddNick("");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "Nick, name, or author name too short or empty");
}

// Runs once, on the thread about to send the first update of
// "common.characters", before it is sent: the race of two requests that both
// tested their own copy of the character.
class BeforeFirstCharacterUpdate {
 public:
  // The watcher captures this object, so it must be gone before the object is; the destructor sees
  // to that, and the tests use a block to end the race early.
  explicit BeforeFirstCharacterUpdate(std::function<void()> meanwhile) : meanwhile_(std::move(meanwhile)) {
    mongo::SetCommandWatcher([this](const mongo::StartedCommand& started) {
      // The command's own name is the key that holds its collection, as in update:
      // "common.characters".
      if (started.command.GetString(started.name).value_or("") != "common.characters") return;
      // The name is tested first, so that other commands on the collection do not use up the
      // single run. exchange sets the flag before meanwhile_ is called, so the update that
      // meanwhile_ sends passes through here without starting it again.
      if ((started.name != "update" && started.name != "findAndModify") || done_.exchange(true)) return;
      meanwhile_();
    });
  }
  ~BeforeFirstCharacterUpdate() { mongo::SetCommandWatcher(nullptr); }

 private:
  std::function<void()> meanwhile_;
  std::atomic<bool> done_ = false;
};

TEST_F(CharacterTest, AdditionsOfOneNickInTwoCasesRacingStoreItOnce) {
  Character first = Make("Ren", "Ren Hale");
  Character second = first;  // another request's copy, tested before the first one wrote
  base::Status racing;
  base::Status added;
  {
    // Both copies hold only "Ren". The first has passed its own test when "RENX" is stored, so its
    // write must notice the changed list and answer kNickExists instead of adding "RenX".
    BeforeFirstCharacterUpdate race([&] { racing = second.AddNick("RENX"); });
    added = first.AddNick("RenX");
  }
  ASSERT_TRUE(racing) << racing.error().message();
  ASSERT_FALSE(added) << "both additions answered success";
  EXPECT_TRUE(added.error().Is(kNickExists)) << added.error().message();
  EXPECT_EQ(FindID(first.ID).value().Nicks, (std::vector<std::string>{"Ren", "RENX"}));
  EXPECT_EQ(first.Nicks, std::vector<std::string>{"Ren"}) << "a refused addition leaves the record";
  EXPECT_EQ(second.Nicks, (std::vector<std::string>{"Ren", "RENX"}));
}

TEST_F(CharacterTest, SixteenClientsAddingOneNickStoreItOnceAndOneSucceeds) {
  const Character ren = Make("Ren", "Ren Hale");
  constexpr int kClients = 16;
  std::latch start(kClients);
  // Each thread writes only its own element, and the elements are read after the joins, so no lock
  // is needed.
  std::vector<base::Status> outcomes(kClients);
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      Character copy = ren;
      // Holds every client until all 16 have arrived, so that their additions overlap as much as
      // possible.
      start.arrive_and_wait();
      // Odd clients use one spelling and even ones the other, so equal and differing spellings
      // both compete.
      outcomes[i] = copy.AddNick(i % 2 ? "RenX" : "RENX");
    });
  }
  for (auto& client : clients) client.join();
  int succeeded = 0;
  for (const base::Status& outcome : outcomes) {
    if (outcome) {
      ++succeeded;
    } else {
      // A loser has to learn that the nick exists; kNicksBusy would not do.
      EXPECT_TRUE(outcome.error().Is(kNickExists)) << outcome.error().message();
    }
  }
  EXPECT_EQ(succeeded, 1);
  const std::vector<std::string> stored = FindID(ren.ID).value().Nicks;
  ASSERT_EQ(stored.size(), 2u) << "the nick is stored once";
  // Either spelling may win the race.
  EXPECT_TRUE(stored[1] == "RenX" || stored[1] == "RENX") << stored[1];
}

TEST_F(CharacterTest, AdditionsOfOtherNicksMeanwhileAreKeptAndTheNickStillGoesIn) {
  Character ren = Make("Ren", "Ren Hale");
  Character other = ren;
  {
    // "Hale" lands after ren was tested against {"Ren"}. It does not clash with "RenX", so the
    // addition has to succeed on the newer list, giving Ren, Hale, RenX in that order.
    BeforeFirstCharacterUpdate race([&] { ASSERT_TRUE(other.AddNick("Hale")); });
    ASSERT_TRUE(ren.AddNick("RenX"));
  }
  EXPECT_EQ(ren.Nicks, (std::vector<std::string>{"Ren", "Hale", "RenX"})) << "the record takes what is stored";
  EXPECT_EQ(FindID(ren.ID).value().Nicks, ren.Nicks);
}

TEST_F(CharacterTest, AnAdditionThatLosesEveryAttemptGivesUpAfterTheLimit) {
  Character ren = Make("Ren", "Ren Hale");
  const mongo::Collection stored = Stored();
  std::atomic<int> attempts = 0;
  // Before every conditional push, another nick lands: the list tested is
  // never the one stored.
  mongo::SetCommandWatcher([&](const mongo::StartedCommand& started) {
    // Only findAndModify is counted. The competing write below goes out as an update, so it does
    // not set off this function again.
    if (started.name != "findAndModify" || started.command.GetString("findAndModify").value_or("") != "common.characters")
      return;
    // The number makes each competing nick new, so the stored list differs at every attempt.
    const int n = ++attempts;
    mongo::Builder update;
    update.Doc("$push", [&](mongo::Builder& push) { push.Str("nicks", "Other" + std::to_string(n)); });
    EXPECT_TRUE(stored.UpdateOne(mongo::Filter("_id", ren.ID), std::move(update).Build()));
  });
  auto added = ren.AddNick("RenX");
  // The watcher refers to local variables of this test and must not outlive them.
  mongo::SetCommandWatcher(nullptr);
  ASSERT_FALSE(added);
  EXPECT_TRUE(added.error().Is(kNicksBusy));
  EXPECT_EQ(added.error().message(), "Nicks changed meanwhile, try again");
  // Each attempt sends one conditional write, so the count equals the limit.
  EXPECT_EQ(attempts, kNickWriteAttempts);
  EXPECT_FALSE(FindID(ren.ID).value().HasNick("RenX"));
  // The object keeps its old list even though the competing nicks are now in the database.
  EXPECT_EQ(ren.Nicks, std::vector<std::string>{"Ren"});
}

TEST_F(CharacterTest, RemoveNickOfANickStoredTwiceAnswersWhatIsStored) {
  // As racing additions once left it.
  mongo::Builder twice;
  // Inserted directly, because AddNick would refuse the second "RenX". The unique index allows it,
  // since it compares different documents and not the entries of one array.
  twice.Str("_id", "C9").Strings("nicks", std::vector<std::string>{"Ren", "RenX", "RenX"}).Str("name", "Ren Hale").Str("shortName", "Ren");
  twice.Str("author", "ann").Str("description", "");
  ASSERT_TRUE(Stored().InsertOne(std::move(twice).Build()));
  Character ren = FindID("C9").value();
  ASSERT_TRUE(ren.RemoveNick("renx"));
  // One call removes both entries that match "renx".
  EXPECT_EQ(ren.Nicks, std::vector<std::string>{"Ren"});
  EXPECT_EQ(FindID("C9").value().Nicks, ren.Nicks);
}

TEST_F(CharacterTest, EditChangesOnlyNonEmptyFieldsThatDiffer) {
  Character c = New("Jane", "Jane Doe", "", "ann", "Tall").value();
  // The first edit passes only empty values, which mean "leave as it is", and the second passes
  // the values already held. An unchanged command count shows that neither was sent.
  const uint64_t before = mongo::CommandsSent();
  ASSERT_TRUE(c.Edit("", "", ""));
  ASSERT_TRUE(c.Edit("Jane Doe", "Jane", "Tall"));
  EXPECT_EQ(mongo::CommandsSent(), before) << "an edit that changes nothing must not reach the database";

  ASSERT_TRUE(c.Edit("Jane Roe", "", ""));
  const Character expected{c.ID, {"Jane"}, "Jane Roe", "Jane", "ann", "Tall"};
  EXPECT_EQ(c, expected);
  EXPECT_EQ(FindID(c.ID).value(), expected);

  // Deletes the stored record while c lives on in memory, so the next edit finds nothing to update
  // and must leave c unchanged.
  ASSERT_TRUE(c.Remove());
  auto failed = c.Edit("Someone", "S", "Else");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().Is(mongo::kNotFound));
  EXPECT_EQ(c, expected);
  EXPECT_TRUE(c.Remove().error().Is(mongo::kNotFound));
}

TEST_F(CharacterTest, ListFilterCombinesEveryGivenCondition) {
  const Character a = Make("Ann1", "Ann One", "ann");
  const Character b = Make("Bob1", "Bob One", "bob");
  const Character c = Make("Ann2", "Ann Two", "ann");
  struct Case {
    const char* name;
    std::vector<std::string> ids, nicks, names;
    std::optional<std::string> author;
    std::set<std::string> expected;
  };
  // A condition left empty is not applied, and those given must all hold. In "nicks and author"
  // the nicks match all three characters, and the author "ann" then drops Bob.
  const Case cases[] = {
      {"nothing given", {}, {}, {}, {}, {a.ID, b.ID, c.ID}},
      {"ids", {a.ID, b.ID, "C99"}, {}, {}, {}, {a.ID, b.ID}},
      {"nicks and author", {}, {"Ann1", "Bob1", "Ann2"}, {}, "ann", {a.ID, c.ID}},
      {"names are exact", {}, {}, {"Ann Two", "ann one"}, {}, {c.ID}},
      {"all at once", {a.ID, c.ID}, {"Ann2"}, {"Ann Two"}, "ann", {c.ID}},
      {"operator-looking author", {}, {}, {}, R"({"$ne": null})", {}},
  };
  for (const Case& k : cases) {
    // The last two arguments are the description search and the logged condition, both left out
    // here.
    EXPECT_EQ(IDs(ListFilter(k.ids, k.nicks, k.names, k.author, std::nullopt, std::nullopt)), k.expected) << k.name;
  }
}

TEST_F(CharacterTest, ListFilterLoggedKeepsCharactersThatSomeLogLists) {
  const Character a = Make("A", "Ann");
  const Character b = Make("B", "Bob");
  const Character c = Make("C", "Cat");
  EXPECT_TRUE(IDs(ListFilter({}, {}, {}, {}, {}, true)).empty()) << "no log lists anyone yet";

  AddLog("log1", {a.ID});
  // Ann is now in two logs but may count only once.
  AddLog("log2", {a.ID, b.ID});
  AddLog("log3", {});
  EXPECT_EQ(IDs(ListFilter({}, {}, {}, {}, {}, true)), (std::set<std::string>{a.ID, b.ID}));
  // The logs list Ann and Bob and the IDs ask for Bob and Cat, so only Bob meets both.
  EXPECT_EQ(IDs(ListFilter({b.ID, c.ID}, {}, {}, {}, {}, true)), std::set<std::string>{b.ID});
  // No log lists Cat, so no ID is left. That must give nothing, and not be taken for an empty ID
  // list, which would match everyone.
  EXPECT_TRUE(IDs(ListFilter({c.ID}, {}, {}, {}, {}, true)).empty());
  EXPECT_EQ(IDs(ListFilter({}, {"B", "C"}, {}, {}, {}, true)), std::set<std::string>{b.ID});
  // false sets no condition, like a left-out filter.
  EXPECT_EQ(IDs(ListFilter({}, {}, {}, {}, {}, false)), (std::set<std::string>{a.ID, b.ID, c.ID}));
}

TALDEX_REAL_MONGO_TEST_F(CharacterTest, ListFilterSearchesTheDescription) {
  const Character tall = New("T", "Tia", "", "ann", "A tall sailor from the north").value();
  New("S", "Sam", "", "ann", "A short baker").value();
  // The description says "sailor". The plural finds it because a text search compares word stems;
  // a plain substring search would not.
  EXPECT_EQ(IDs(ListFilter({}, {}, {}, {}, std::string("sailors"), {})), std::set<std::string>{tall.ID});
  // The text matches Tia, but her author is "ann", so the author condition applies to a search as
  // well.
  EXPECT_TRUE(IDs(ListFilter({}, {}, {}, std::string("bob"), std::string("sailor"), {})).empty());
}

}  // namespace
}  // namespace taldex::character
