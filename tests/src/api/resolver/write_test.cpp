// The write skeleton: which steps run for each outcome, in which order, which
// error comes back, and that a change is recorded after success only, with
// the user's ID as author.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "api/resolver/mutations/write.h"
#include "api/resolver/queries/errors.h"
#include "api/resolver/queries/login.h"
#include "api_test_support.h"
#include "model/change/change.h"
#include "mongo/error.h"

namespace taldex::api::mutations {
namespace {

// The record that most of the writes here load and change. An empty ID marks a record that was
// never loaded, which the apply step in WriteTest takes as a creation.
struct Note {
  std::string ID;
  std::string Author;
};

// The wrapper a write answers with. The tests read the note back from it to check which state of
// the record was wrapped.
struct NoteResolver {
  using Record = Note;
  explicit NoteResolver(Note note) : note(std::move(note)) {}
  Note note;
};

// The two kinds have different texts, so a case that compares messages can tell a failed parse
// from a failed model call.
constexpr base::ErrorKind kParseError{"parsing time \"soon\": not RFC 3339"};
constexpr base::ErrorKind kModelError{"E11000 duplicate key error"};

// Each step records its name, and fails when the case says so.
struct Steps {
  // When false, the load step is left unset and apply starts from an empty Note.
  bool load = true;                    // has a load step
  // Alice owns the default record, so with an ownership rule she passes as its author, while carol
  // needs an override permission.
  base::Result<Note> loaded = Note{"N1", "alice"};
  // The two fields below are copied into the write only when this is true; setting them alone has
  // no effect.
  bool owner_rule = false;             // has an ownership rule
  std::vector<session::Permission> override_permissions{};
  const base::ErrorKind* denied = &kPermissionDenied;
  base::Status parsed = base::Ok();
  base::Status applied = base::Ok();
};

// Runs a write whose steps log their names in called_, so a case can compare the exact steps and
// their order as well as the result.
class WriteTest : public testing::ApiTest {
 protected:
  // Builds the write from the case and runs it. The lambdas capture the case and this fixture by
  // reference, so they must not be called after Run returns.
  base::Result<NoteResolver> Run(const std::string& user, const Steps& steps) {
    // The cases of one test share the fixture; without this the log would still hold the steps of
    // the case before.
    called_.clear();
    // One of the two permissions is enough: alice passes with "post.edit" only, and carol passes
    // with "member".
    Write<Note> write{.permissions = {"post.edit", "member"}};
    if (steps.load)
      write.load = [&]() {
        called_.push_back("load");
        return steps.loaded;
      };
    if (steps.owner_rule) {
      write.author = [&](const Note& note) -> std::optional<std::string> {
        called_.push_back("owner");
        return note.Author;
      };
      write.override_permissions = steps.override_permissions;
      write.denied = steps.denied;
    }
    write.parse = [&] {
      called_.push_back("parse");
      return steps.parsed;
    };
    write.apply = [&](Note note, const session::User& by) -> base::Result<Note> {
      called_.push_back("apply");
      // The name is logged before this check, so a failing apply still shows up as the last step
      // called.
      if (!steps.applied) return base::Fail(steps.applied.error());
      if (note.ID.empty()) note = Note{"N2", by.ID};  // a creation
      // The suffix marks the record as changed by the model call. A loaded "N1" becomes
      // "N1-applied" and a creation "N2-applied", so a later step that used the loaded record
      // instead would show.
      note.ID += "-applied";
      return note;
    };
    // The data holds the note's author, while the expected author of the change is the user who
    // writes. The two differ when carol edits alice's note.
    write.change = [&](const Note& note) {
      called_.push_back("change");
      return ChangeRecord{"Note", "edit", note.ID, {{"author", note.Author}}};
    };
    return RunWrite<NoteResolver>(testing::ContextOf(user), write);
  }

  std::vector<std::string> called_;
};

// In each case the last name in the expected list is the step that failed, and an empty list means
// that the permission check stopped the write before the load.
TEST_F(WriteTest, StopsAtTheFirstFailingStepAndRecordsNothing) {
  AddUser("alice", {"post.edit"});
  AddUser("bob", {"log.add"});
  AddUser("carol", {"member"});
  struct Case {
    std::string name;
    std::string user;
    Steps steps;
    std::string error;
    std::vector<std::string> called;
  };
  // The text "Unauthorized" comes from two places: the permission check, with no step called, and
  // an ownership rule whose denied error is kUnauthorized, after "load" and "owner". Only the list
  // of steps tells them apart. Dave is never added, which makes him the user without a record.
  const std::vector<Case> cases = {
      {"nobody logged in", "", {}, "Unauthorized", {}},
      {"user without any of the permissions", "bob", {}, "Unauthorized", {}},
      {"user whose record is missing", "dave", {}, "Unauthorized", {}},
      {"load fails", "alice", {.loaded = base::Fail(mongo::kNotFound)}, "not found", {"load"}},
      {"someone else's record", "carol", {.owner_rule = true}, "Permission denied", {"load", "owner"}},
      {"someone else's record, denied as unauthorized", "carol",
       {.owner_rule = true, .override_permissions = {"post.remove"}, .denied = &kUnauthorized},
       "Unauthorized", {"load", "owner"}},
      {"parse fails", "alice", {.parsed = base::Fail(kParseError)}, kParseError.text, {"load", "parse"}},
      {"model call fails", "alice", {.applied = base::Fail(kModelError)}, kModelError.text,
       {"load", "parse", "apply"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = Run(c.user, c.steps);
    // The error is read below, so a result that succeeded has to end the test here.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), c.error);
    EXPECT_EQ(called_, c.called);
  }
  EXPECT_TRUE(History().empty()) << "a failed write records no change";
}

// Compares errors by identity, since the message alone can't show whether the mutations' or the
// queries' kUnauthorized came back.
TEST_F(WriteTest, SharedErrorsAreTheMutationsOwnValues) {
  AddUser("carol", {"member"});
  auto unauthorized = Run("", {});
  ASSERT_FALSE(unauthorized);
  EXPECT_TRUE(unauthorized.error().Is(kUnauthorized));
  EXPECT_FALSE(unauthorized.error().Is(queries::kUnauthorized)) << "same text, a distinct value";

  auto denied = Run("carol", {.owner_rule = true});
  ASSERT_FALSE(denied);
  EXPECT_TRUE(denied.error().Is(kPermissionDenied));
}

TEST_F(WriteTest, SucceedsThenRecordsTheChangeWithTheUserAsAuthor) {
  AddUser("alice", {"post.edit"});
  // Carol needs both: "member" passes the permission check of the write, and "post.move" is the
  // override that gets her past the ownership rule on alice's note.
  AddUser("carol", {"member", "post.move"});
  struct Case {
    std::string name;
    std::string user;
    Steps steps;
    std::string id;
    std::vector<std::string> called;
    std::string change;
  };
  const std::vector<Case> cases = {
      {"edit of the user's own record", "alice", {.owner_rule = true}, "N1-applied",
       {"load", "owner", "parse", "apply", "change"},
       R"({ "model" : "Note", "op" : "edit", "author" : "alice", "objectId" : "N1-applied", "data" : { "author" : "alice" } })"},
      {"someone else's record with the override", "carol",
       {.owner_rule = true, .override_permissions = {"post.move"}}, "N1-applied",
       {"load", "owner", "parse", "apply", "change"},
       R"({ "model" : "Note", "op" : "edit", "author" : "carol", "objectId" : "N1-applied", "data" : { "author" : "alice" } })"},
      {"a creation: no load, the model call gets an empty record", "carol", {.load = false}, "N2-applied",
       {"parse", "apply", "change"},
       R"({ "model" : "Note", "op" : "edit", "author" : "carol", "objectId" : "N2-applied", "data" : { "author" : "carol" } })"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = Run(c.user, c.steps);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->note.ID, c.id) << "the wrapper holds the record as the model call left it";
    EXPECT_EQ(called_, c.called);
    auto history = HistoryJson();
    ASSERT_FALSE(history.empty());
    // The cases add to one history, so the newest entry belongs to the case that just ran.
    EXPECT_EQ(history.back(), c.change);
  }
  // One change for each successful write, no more: a duplicate would pass the check of the last
  // entry but not this count.
  EXPECT_EQ(History().size(), cases.size());
}

// Fills the waiting list while the lock keeps submissions from being stored, tries a write, then
// lets the lock go at the end of the block and tries the same write again.
TEST_F(WriteTest, NoRoomForTheChangeRecordRefusesTheWriteBeforeItWrites) {
  AddUser("alice", {"post.edit"});
  const size_t fillers = change::kMaxWaitingChanges + 1;  // one runs (held), the rest wait
  std::thread filler;
  {
    // The history stores nothing meanwhile, as when its collection is slow.
    auto held = change::HoldSubmitLockForTesting();
    // This thread holds the submit lock until the block ends, so the join below can return only
    // because handing in a submission doesn't wait for that lock.
    filler = std::thread([fillers] {
      for (size_t i = 0; i < fillers; ++i) change::SubmitInBackground("Filler", "add", "x", "F" + std::to_string(i));
    });
    // Joined before the first assertion: an ASSERT that fails returns from the test, and
    // destroying a thread that is still joinable ends the program.
    filler.join();
    // The write must meet a full list. Of the kMaxWaitingChanges + 1 fillers, one has left the
    // list to run, so exactly the maximum remains.
    ASSERT_EQ(change::WaitingSubmissionsForTesting(), change::kMaxWaitingChanges);

    const auto start = std::chrono::steady_clock::now();
    auto refused = Run("alice", {});
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().Is(change::kHistoryBusy));
    EXPECT_EQ(refused.error().message(), "The change history is busy; nothing was written, try again in a moment");
    // The wait for room thus sits after the parse and before apply, the last point at which
    // refusing leaves nothing written.
    EXPECT_EQ(called_, (std::vector<std::string>{"load", "parse"})) << "refused before the model call";
    // Only a lower bound is checked, so a slow machine can't fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - start, change::kChangeRoomWait) << "it waited for room first";
  }
  // Once the history is stored again, the same write goes through.
  auto retried = Run("alice", {});
  ASSERT_TRUE(retried) << retried.error().message();
  const auto history = HistoryJson();
  // All fillers plus the retried write; the refused attempt left no entry.
  ASSERT_EQ(history.size(), fillers + 1);
  EXPECT_EQ(history.back(),
            R"({ "model" : "Note", "op" : "edit", "author" : "alice", "objectId" : "N1-applied", "data" : { "author" : "alice" } })");
}

// Sets only the permissions and apply, which also shows that the load, parse and change steps can
// be left out and the write still succeeds.
TEST_F(WriteTest, AWriteWithoutChangeRecordSubmitsNone) {
  AddUser("alice", {"post.edit"});
  Write<Note> write{.permissions = {"post.edit"},
                    .apply = [](Note note, const session::User&) -> base::Result<Note> { return note; }};
  auto result = RunWrite<NoteResolver>(testing::ContextOf("alice"), write);
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_TRUE(History().empty());
}

// A write that loads one record and answers with another, with inputs parsed
// into a value the model call receives.
struct Entry {
  // Made from the parsed number, as "E42" from 42, so the ID shows that the value reached apply.
  std::string ID;
  // The ID of the loaded note, which shows that apply received that record too.
  std::string NoteID;
  int Number = 0;
};

struct EntryResolver {
  using Record = Entry;
  explicit EntryResolver(Entry entry) : entry(std::move(entry)) {}
  Entry entry;
};

// Like WriteTest, but with separate types for the loaded record, the answer and the parsed value,
// and with a choice of parsing before or after the load.
class TwoRecordWriteTest : public testing::ApiTest {
 protected:
  // parse_text "" fails the parse; otherwise it is parsed as a number.
  base::Result<EntryResolver> Run(const std::string& user, bool parse_first, const std::string& parse_text,
                                  base::Result<Note> loaded = Note{"N1", "alice"},
                                  base::Status applied = base::Ok()) {
    called_.clear();
    Write<Note, Entry, int> write{
        .permissions = {"post.add"},
        .parse_before_load = parse_first,
        .parse = [&]() -> base::Result<int> {
          called_.push_back("parse");
          if (parse_text.empty()) return base::Fail(kParseError);
          return std::stoi(parse_text);
        },
        .load = [&] {
          called_.push_back("load");
          return loaded;
        },
        .apply = [&](Note note, int number, const session::User&) -> base::Result<Entry> {
          called_.push_back("apply");
          if (!applied) return base::Fail(applied.error());
          return Entry{"E" + std::to_string(number), note.ID, number};
        },
        .change = [&](const Entry& entry) {
          called_.push_back("change");
          return ChangeRecord{"Entry", "add", entry.ID, {{"noteId", entry.NoteID}}};
        },
        .follow_up = [&](const Entry& entry) { called_.push_back("follow-up " + entry.ID); },
    };
    // The follow-up logs the entry's ID with its name, so "follow-up E42" proves that it got the
    // record apply returned. The tests read called_ right after this call, so the follow-up must
    // have run by then.
    return RunWrite<EntryResolver, Note, int>(testing::ContextOf(user), write);
  }

  std::vector<std::string> called_;
};

TEST_F(TwoRecordWriteTest, ParsedValueReachesTheModelCallAndTheAnswerIsTheOtherRecord) {
  AddUser("alice", {"post.add"});
  struct Case {
    std::string name;
    bool parse_first;
    std::vector<std::string> called;
  };
  // Only the first two steps swap places; apply needs both the note and the number, so it comes
  // after them in either order.
  const std::vector<Case> cases = {
      {"parse after the load", false, {"load", "parse", "apply", "change", "follow-up E42"}},
      {"parse before the load", true, {"parse", "load", "apply", "change", "follow-up E42"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = Run("alice", c.parse_first, "42");
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->entry.ID, "E42");
    EXPECT_EQ(result->entry.NoteID, "N1") << "the model call got the loaded record";
    EXPECT_EQ(called_, c.called);
  }
  auto history = HistoryJson();
  // One change per case. The check also guards back(), which is undefined on an empty vector.
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history.back(),
            R"({ "model" : "Entry", "op" : "add", "author" : "alice", "objectId" : "E42", "data" : { "noteId" : "N1" } })");
}

TEST_F(TwoRecordWriteTest, AFailureStartsNoFollowUpAndRecordsNoChange) {
  AddUser("alice", {"post.add"});
  AddUser("bob", {"member"});
  struct Case {
    std::string name;
    std::string user;
    bool parse_first;
    std::string parse_text;
    base::Result<Note> loaded;
    base::Status applied;
    std::string error;
    std::vector<std::string> called;
  };
  // The first case asks for an early parse and still expects no steps: the permission check comes
  // before even that. The two parse failures differ in the load alone, which is skipped when the
  // parse runs first.
  const std::vector<Case> cases = {
      {"without the permission", "bob", true, "1", Note{"N1", "alice"}, base::Ok(), "Unauthorized", {}},
      {"early parse fails: nothing is read", "alice", true, "", Note{"N1", "alice"}, base::Ok(),
       kParseError.text, {"parse"}},
      {"load fails after an early parse", "alice", true, "1", base::Fail(mongo::kNotFound), base::Ok(),
       "not found", {"parse", "load"}},
      {"late parse fails", "alice", false, "", Note{"N1", "alice"}, base::Ok(), kParseError.text,
       {"load", "parse"}},
      {"model call fails", "alice", true, "1", Note{"N1", "alice"}, base::Fail(kModelError), kModelError.text,
       {"parse", "load", "apply"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = Run(c.user, c.parse_first, c.parse_text, c.loaded, c.applied);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), c.error);
    EXPECT_EQ(called_, c.called);
  }
  EXPECT_TRUE(History().empty());
}

// Uses the fixture for its users only and runs no write. With nobody logged in, RequireUser fails
// with the queries' own error, while CurrentUser gives a null pointer that the caller has to
// check.
TEST_F(WriteTest, QueriesThatNeedALoginAskOneHelper) {
  AddUser("alice", {"member"});
  auto anonymous = queries::RequireUser(testing::ContextOf(""));
  ASSERT_FALSE(anonymous);
  EXPECT_TRUE(anonymous.error().Is(queries::kUnauthorized));
  EXPECT_EQ(queries::CurrentUser(testing::ContextOf("")), nullptr);

  auto alice = queries::RequireUser(testing::ContextOf("alice"));
  ASSERT_TRUE(alice);
  // The result holds a pointer to the user, hence the two dereferences.
  EXPECT_EQ((*alice)->ID, "alice");
  ASSERT_NE(queries::CurrentUser(testing::ContextOf("alice")), nullptr);
}

}  // namespace
}  // namespace taldex::api::mutations
