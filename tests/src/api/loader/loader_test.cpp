// The per-request batch loader: key names with and without their prefix,
// one read per batch with every key once, cached repeats, empty records and
// "not found" where each loader gives them, empty entries in Characters, a
// failed read reaching every key, "incorrect type", and the context.
#include "api/loader/loader.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "model/channel/channel.h"
#include "model/character/character.h"
#include "model/counter/counter.h"
#include "mongo/monitor.h"
#include "support/db_fixture.h"

namespace taldex::api::loader {
namespace {

// Runs the batch loader against a test database and checks both its answers and the reads it
// makes. The fixture's command watcher notes each find as text, and TakeReads hands the notes over
// and clears them, so a test calls it once after its set-up and again after the look-ups it
// counts. Look-ups return deferred values: those made before the first Wait share a batch, which
// is why tests queue them first and wait afterwards. Two tests put their own batch functions in
// place through Loader::WithLoaders, to fake a failed read and records of the wrong type.
template <class T>
base::Status StatusOf(const base::Result<T>& result) {
  if (!result) return base::Fail(result.error());
  return base::Ok();
}

character::Character WithID(std::string id) {
  character::Character c;
  c.ID = std::move(id);
  return c;
}

class LoaderTest : public taldex::testing::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // A skip or a fatal failure in the base set-up only returns from that function, so it has to
    // be asked for here before the database is used.
    if (IsSkipped() || HasFatalFailure()) return;
    channel::Register();
    counter::Register();
    character::Register();
    SetupStore();
    mongo::SetCommandWatcher([this](const mongo::StartedCommand& started) {
      // Other commands, such as the inserts of a test's set-up, and finds in other databases are
      // left out, so the counts hold only the loader's and the models' own reads.
      if (started.name != "find" || started.database != db().name()) return;
      auto filter = started.command.GetDoc("filter");
      std::lock_guard guard(mutex_);
      // One entry is the collection, a space and the filter as JSON, with "-" for a find without a
      // filter. The batch test compares this text literally, so a change of the format changes its
      // expectation too.
      reads_.push_back(started.command.GetString("find").value_or("?") + " " + (filter ? filter->ToJson() : "-"));
    });
  }
  void TearDown() override {
    // The watcher holds a pointer to this fixture, so it is taken away before the base class tears
    // down and the fixture is destroyed.
    mongo::SetCommandWatcher(nullptr);
    DbTest::TearDown();
  }
  std::string DbPrefix() const override { return "loader"; }

  // The reads since the last call: the collection and the filter of each find.
  std::vector<std::string> TakeReads() {
    std::lock_guard guard(mutex_);
    return std::exchange(reads_, {});
  }

  character::Character Store(const std::string& nick) {
    auto made = character::New(nick, nick + " Person", "", "ann", "");
    // EXPECT and not ASSERT, because ASSERT returns without a value and this method has one to
    // give. After a failure the test goes on with an empty character.
    EXPECT_TRUE(made) << made.error().message();
    return made.value_or(character::Character{});
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> reads_;
};

TEST_F(LoaderTest, KeyNamesWorkWithAndWithoutTheirPrefix) {
  ASSERT_TRUE(channel::New("#lobby", true, false, "", ""));
  const character::Character tia = Store("Tia");
  auto loader = Loader::New();
  struct Found {
    std::string name;
    std::function<base::Result<std::string>()> look_up;
  };
  auto channel_name = [&](std::string key) {
    // The key is copied into the returned function, as the parameter is gone by the time look_up
    // is called; the loader outlives the list and is used by reference.
    return [&, key]() -> base::Result<std::string> {
      auto found = loader->Channel(key, "#lobby").Wait();
      if (!found) return base::Fail(found.error());
      return found->Name;
    };
  };
  auto character_id = [&](std::string key, std::string value) {
    return [&, key, value]() -> base::Result<std::string> {
      auto found = loader->Character(key, value).Wait();
      if (!found) return base::Fail(found.error());
      return found->ID;
    };
  };
  const Found found[] = {
      {"Channel name", channel_name("name")},
      {"Channel Channel.name", channel_name("Channel.name")},
      {"Character id", character_id("id", tia.ID)},
      {"Character Character.id", character_id("Character.id", tia.ID)},
      {"Character nick", character_id("nick", "Tia")},
      {"Character Character.nick", character_id("Character.nick", "Tia")},
  };
  for (const Found& f : found) {
    SCOPED_TRACE(f.name);
    auto value = f.look_up();
    ASSERT_TRUE(value) << value.error().message();
    // The label of the case picks the expected value, so a label has to start with the kind of
    // record it looks up.
    EXPECT_EQ(*value, f.name.starts_with("Channel") ? "#lobby" : tia.ID);
  }

  // Several cases pass a value that does exist, such as tia.ID or "#lobby". Their failure can then
  // only come from the name of the key, not from a missing record.
  const std::pair<std::string, std::function<base::Status()>> unsupported[] = {
      {"Channel id", [&] { return StatusOf(loader->Channel("id", "#lobby").Wait()); }},
      {"Channel Channel.id", [&] { return StatusOf(loader->Channel("Channel.id", "x").Wait()); }},
      {"Channel Character.id",
       [&] { return StatusOf(loader->Channel("Character.id", tia.ID).Wait()); }},
      {"Channel empty", [&] { return StatusOf(loader->Channel("", "#lobby").Wait()); }},
      {"Character name", [&] { return StatusOf(loader->Character("name", "x").Wait()); }},
      {"Character Channel.name",
       [&] { return StatusOf(loader->Character("Channel.name", "#lobby").Wait()); }},
      {"Character with the prefix alone",
       [&] { return StatusOf(loader->Character("Character.", "x").Wait()); }},
      {"Characters name",
       [&] { return StatusOf(loader->Characters("name", {"x"}).Wait()); }},
      {"Characters id in another case",
       [&] { return StatusOf(loader->Characters("ID", {tia.ID}).Wait()); }},
  };
  // Drops the reads of the supported look-ups above, so the check after the loop sees only what
  // the unsupported ones did.
  TakeReads();
  for (const auto& [name, look_up] : unsupported) {
    SCOPED_TRACE(name);
    base::Status status = look_up();
    ASSERT_FALSE(status);
    EXPECT_TRUE(status.error().Is(kUnsupportedKey));
    EXPECT_EQ(status.error().message(), "unsupported key");
  }
  EXPECT_TRUE(TakeReads().empty()) << "an unsupported key reads nothing";
}

TEST_F(LoaderTest, LookUpsBeforeADispatchAreOneReadWithEveryKeyOnceAndRepeatsAreCached) {
  for (const char* name : {"#a", "#b", "#c"}) ASSERT_TRUE(channel::New(name, false, false, "", ""));
  auto loader = Loader::New();
  TakeReads();
  std::vector<graphql::Deferred<channel::Channel>> pending;
  // Six look-ups with four different keys. None is waited for yet, so they all fall into one
  // batch.
  for (const char* name : {"#a", "#b", "#a", "#gone", "#c", "#b"}) pending.push_back(loader->Channel("name", name));
  std::vector<std::string> names;
  for (const auto& one : pending) {
    ASSERT_TRUE(one.Wait());
    // A deferred value can be waited for again; the second Wait gives the same result without
    // another read, as the single find below shows.
    names.push_back(one.Wait()->Name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"#a", "#b", "#a", "", "#c", "#b"}))
      << "each key gets its own channel, a name without one an empty channel";
  // The keys stand in the order they were first asked for, with the repeats of #a and #b dropped.
  // The name that has no channel is sent like the others.
  EXPECT_EQ(TakeReads(), std::vector<std::string>{R"(common.channels { "_id" : { "$in" : [ "#a", "#b", "#gone", "#c" ] } })"});

  EXPECT_EQ(loader->Channel("name", "#c").Wait()->Name, "#c");
  // Both spellings of the key share one cache, and the empty answer for a missing name is cached
  // like a found record.
  EXPECT_EQ(loader->Channel("Channel.name", "#gone").Wait()->Name, "");
  EXPECT_TRUE(TakeReads().empty()) << "a key looked up again is read once";

  auto fresh = Loader::New();
  EXPECT_EQ(fresh->Channel("name", "#c").Wait()->Name, "#c");
  EXPECT_EQ(TakeReads().size(), 1u) << "another loader (another request) reads again";
}

TEST_F(LoaderTest, ClearCacheMakesEveryLoaderReadAgain) {
  ASSERT_TRUE(channel::New("#a", false, false, "", ""));
  const character::Character ren = Store("Ren");
  auto loader = Loader::New();
  EXPECT_EQ(loader->Channel("name", "#a").Wait()->Name, "#a");
  // The same character is now cached twice, once by ID and once by nick, and the clearing below
  // has to empty both.
  EXPECT_EQ(loader->Character("id", ren.ID).Wait()->Name, "Ren Person");
  EXPECT_EQ(loader->Character("nick", "Ren").Wait()->ID, ren.ID);
  TakeReads();

  // A write between the reads: the records as stored after it.
  character::Character renamed = ren;
  // The edit goes through a copy and past the loader, which therefore still holds the old name
  // until its cache is cleared.
  ASSERT_TRUE(renamed.Edit("Ren Vale", "", ""));
  loader->ClearCache();
  EXPECT_EQ(loader->Character("id", ren.ID).Wait()->Name, "Ren Vale");
  EXPECT_EQ(loader->Character("nick", "Ren").Wait()->Name, "Ren Vale");
  EXPECT_EQ(loader->Channel("name", "#a").Wait()->Name, "#a");
  // The three are the characters by ID, the characters by nick and the channels; the two character
  // look-ups do not fill each other's cache.
  EXPECT_EQ(TakeReads().size(), 3u) << "each loader reads again";
  EXPECT_EQ(loader->Character("id", ren.ID).Wait()->Name, "Ren Vale");
  EXPECT_TRUE(TakeReads().empty()) << "and caches again";
}

TEST_F(LoaderTest, EachCharacterLoaderAnswersItsMissingKeysInItsOwnWay) {
  const character::Character tia = Store("Tia");
  auto loader = Loader::New();

  auto unknown_id = loader->Character("id", "C404").Wait();
  ASSERT_FALSE(unknown_id);
  EXPECT_TRUE(unknown_id.error().Is(kNotFound)) << "the loader's own not found";
  EXPECT_EQ(unknown_id.error().message(), "not found");

  auto unknown_nick = loader->Character("nick", "Nobody").Wait();
  ASSERT_TRUE(unknown_nick) << "a nick without a character is an empty character";
  EXPECT_EQ(*unknown_nick, character::Character{});

  // The read matches nicks exactly; within a batch, a key finds a character
  // read for it or for another key by the nick test, which ignores case.
  auto alone = Loader::New()->Character("nick", "tia").Wait();
  ASSERT_TRUE(alone);
  EXPECT_EQ(alone->ID, "") << "no character holds tia exactly";
  auto together = Loader::New();
  auto exact = together->Character("nick", "Tia");
  // Queued before either Wait, so the batch asks for "Tia" and "TIA" together. The find returns
  // the character for "Tia", and "TIA" then matches it without regard to case.
  auto other_case = together->Character("nick", "TIA");
  EXPECT_EQ(exact.Wait()->ID, tia.ID);
  EXPECT_EQ(other_case.Wait()->ID, tia.ID);
}

TEST_F(LoaderTest, CharactersGivesEmptyEntriesAtUnknownIDs) {
  const character::Character c1 = Store("Tia");
  const character::Character c2 = Store("Ren");
  const character::Character c3 = Store("Kala");
  // Removing a stored character gives an ID that was once real but is now unknown, placed between
  // two that are found.
  ASSERT_TRUE(character::FindID(c2.ID).value().Remove());
  auto loader = Loader::New();
  TakeReads();

  // Unlike Character, which fails with "not found" for a single unknown ID, the list succeeds and
  // keeps its length, so entry i still belongs to key i.
  auto listed = loader->Characters("id", {c1.ID, c2.ID, c3.ID}).Wait();
  ASSERT_TRUE(listed) << listed.error().message();
  ASSERT_EQ(listed->size(), 3u);
  EXPECT_EQ((*listed)[0], c1);
  EXPECT_EQ((*listed)[1], character::Character{}) << "an empty entry at the unknown ID's place";
  EXPECT_EQ((*listed)[2], c3);
  EXPECT_EQ(TakeReads().size(), 1u);

  auto empty = loader->Characters("Character.id", {}).Wait();
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  // The order is that of the keys asked for, not of storing: Kala was stored last and comes first.
  auto by_nick = loader->Characters("nick", {"Kala", "Nobody", "Tia"}).Wait();
  ASSERT_TRUE(by_nick);
  ASSERT_EQ(by_nick->size(), 3u);
  EXPECT_EQ((*by_nick)[0].ID, c3.ID);
  EXPECT_EQ((*by_nick)[1].ID, "");
  EXPECT_EQ((*by_nick)[2].ID, c1.ID);
}

TEST_F(LoaderTest, SharedLookUpsOfAKeyShareTheOneRecordItsBatchRead) {
  const character::Character tia = Store("Tia");
  const character::Character ren = Store("Ren");
  ASSERT_TRUE(channel::New("#lobby", true, false, "", ""));
  auto loader = Loader::New();
  TakeReads();

  // The two lists overlap in tia and ren and are both queued before the first Wait, in a different
  // order, so equal keys must meet in one batch.
  auto first = loader->SharedCharacters("id", {tia.ID, "C404", ren.ID});
  auto second = loader->SharedCharacters("Character.id", {ren.ID, tia.ID});
  auto lobby = loader->SharedChannel("name", "#lobby");
  auto gone = loader->SharedChannel("name", "#gone");
  auto a = first.Wait();
  auto b = second.Wait();
  ASSERT_TRUE(a) << a.error().message();
  ASSERT_TRUE(b) << b.error().message();
  ASSERT_EQ(a->size(), 3u);
  ASSERT_EQ(b->size(), 2u);
  EXPECT_EQ(*(*a)[0], tia);
  EXPECT_EQ(*(*a)[1], character::Character{}) << "an empty entry at the unknown ID's place";
  EXPECT_EQ(*(*a)[2], ren);
  // Addresses are compared, not contents: tia is entry 0 of the first list and entry 1 of the
  // second, and both must point to the same object.
  EXPECT_EQ((*a)[0].get(), (*b)[1].get()) << "one record per key, not a copy per look-up";
  EXPECT_EQ((*a)[2].get(), (*b)[0].get());
  ASSERT_TRUE(lobby.Wait());
  EXPECT_EQ((*lobby.Wait())->Name, "#lobby");
  ASSERT_TRUE(gone.Wait());
  EXPECT_EQ(**gone.Wait(), channel::Channel{}) << "a name without a channel gives an empty channel";
  // One find serves the IDs of both lists and one the two channel names, although four look-ups
  // were made.
  EXPECT_EQ(TakeReads().size(), 2u) << "one read per kind of key";

  auto unsupported = loader->SharedCharacters("name", {tia.ID}).Wait();
  ASSERT_FALSE(unsupported);
  EXPECT_TRUE(unsupported.error().Is(kUnsupportedKey));
}

TEST_F(LoaderTest, AFailedReadReachesEveryKeyOfItsBatchAndIsAskedAgainLater) {
  int calls = 0;
  bool failing = true;
  // The function is filed under the full key name, and the look-ups by "id" below reach it. It
  // takes calls and failing by reference, so the test can count the batches and switch the failure
  // off.
  auto loader = Loader::WithLoaders({{"Character.id", [&](const std::vector<std::string>& ids) -> auto {
                                        ++calls;
                                        using Batch = base::Result<std::vector<base::Result<Record>>>;
                                        // The whole batch fails here, not a single key: there is
                                        // no list of results at all, so the loader has to hand the
                                        // error to each waiting look-up.
                                        if (failing) return Batch(base::Fail("connection refused"));
                                        std::vector<base::Result<Record>> out;
                                        // One result per key in the order of the keys, which is
                                        // how the answers find their way back.
                                        for (const std::string& id : ids) out.emplace_back(Record(WithID(id)));
                                        return Batch(std::move(out));
                                      }}});
  auto one = loader->Character("id", "C1");
  auto many = loader->Characters("id", {"C1", "C2"});
  ASSERT_FALSE(one.Wait());
  EXPECT_EQ(one.Wait().error().message(), "connection refused");
  ASSERT_FALSE(many.Wait());
  EXPECT_EQ(many.Wait().error().message(), "connection refused");
  EXPECT_EQ(calls, 1) << "one batch for both look-ups";

  failing = false;
  auto again = loader->Characters("id", {"C1", "C2"}).Wait();
  ASSERT_TRUE(again) << again.error().message();
  // C2 was asked for only within the failed batch, so a right answer shows that the error was not
  // kept for it.
  EXPECT_EQ((*again)[1].ID, "C2");
  EXPECT_EQ(calls, 2) << "a failed batch leaves no cached answer";
}

TEST_F(LoaderTest, ARecordOfAnotherTypeIsAnIncorrectType) {
  auto crossed = [](Record record) {
    return [record](const std::vector<std::string>& keys) -> base::Result<std::vector<base::Result<Record>>> {
      // One entry per key keeps the size of the answer right, so the type of the record is the
      // only thing wrong with it.
      return std::vector<base::Result<Record>>(keys.size(), record);
    };
  };
  auto loader = Loader::WithLoaders({{"Channel.name", crossed(WithID("C1"))},
                                     {"Character.id", crossed(channel::Channel{"#lobby", false, false, "", ""})}});
  auto channel = loader->Channel("name", "#lobby").Wait();
  ASSERT_FALSE(channel);
  EXPECT_TRUE(channel.error().Is(kIncorrectType));
  EXPECT_EQ(channel.error().message(), "incorrect type");
  // A list turns an unknown ID into an empty entry, but a record of the wrong type fails the whole
  // list.
  auto characters = loader->Characters("id", {"C1"}).Wait();
  ASSERT_FALSE(characters);
  EXPECT_EQ(characters.error().message(), "incorrect type");
  EXPECT_EQ(loader->Character("id", "C1").Wait().error().message(), "incorrect type");
}

TEST_F(LoaderTest, TheContextCarriesOneLoader) {
  EXPECT_EQ(FromContext(base::Context()), nullptr);
  auto loader = Loader::New();
  const base::Context ctx = loader->ToContext(base::Context());
  // Compares the pointers: the context gives back the very loader that was put in, and with it the
  // cache it has filled so far.
  EXPECT_EQ(FromContext(ctx), loader);
  EXPECT_NE(FromContext(Loader::New()->ToContext(base::Context())), loader) << "a fresh loader each time";
}

}  // namespace
}  // namespace taldex::api::loader
