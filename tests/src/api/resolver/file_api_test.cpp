// The file fields of the API, in-process through the engine with the real
// schema and resolver, against the stack's database and object store: reads
// by ID for anyone, the list rules, file writes whose every refusal is
// "Unauthorized" and which record no change, and a removal that keeps the
// record while the object store refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api_test_support.h"
#include "model/file/file.h"
#include "mongo/error.h"
#include "s3/client.h"

namespace taldex::api {
namespace {

using boost::json::object;
using boost::json::parse;
using taldex::testing::EnvOr;
using testing::ContextOf;
using testing::ErrorMessages;

// Handed to ConnectSpace on each connect. It is 65,536 bytes, while the longest upload in these
// tests has 14, so the tests stay far from it.
constexpr int64_t kMaxSize = 64 * 1024;
// The nine fields that tests comparing a whole answer select. Such a comparison is exact, so a
// field added here has to be added to the expected JSON of those tests too.
constexpr std::string_view kFields = "id kind time public name mimeType size author url";

// Replaces the first FIELDS alone; a second one in the same operation would reach the engine as it
// stands. Text without the word passes through unchanged.
std::string WithFields(std::string_view operation) {
  std::string text(operation);
  if (size_t at = text.find("FIELDS"); at != std::string::npos) text.replace(at, 6, kFields);
  return text;
}

// An empty user asks without a login. A name that SetUp gave no AddUser, such as "ghost", asks
// with a session that has no user record.
object Ask(const std::string& user, std::string_view query, object variables = {}) {
  return testing::Execute(ContextOf(user), WithFields(query), std::move(variables));
}

// Keeps the order of the answer, which the list test compares. The lookup throws when data is
// null, so a caller has to rule out errors first.
std::vector<std::string> NamesOf(const object& answer) {
  std::vector<std::string> names;
  for (const auto& file : answer.at("data").at("files").as_array()) names.emplace_back(file.at("name").as_string());
  return names;
}

// Joins the API fixture to a live object store. The file model reaches the store through Connect,
// while Contents reads it through a client of the fixture's own, so a test can compare what the
// API says with what is really stored.
class FileApiTest : public testing::ApiTest {
 protected:
  void SetUp() override {
    file::Register();
    ApiTest::SetUp();
    // A skip or a fatal failure in the base SetUp ends just that function, so it is asked for
    // here; otherwise the steps below would run without the stack they need.
    if (IsSkipped() || HasFatalFailure()) return;
    TALDEX_REQUIRE_STACK_VAR("TALDEX_S3_HOST");
    bucket_ = EnvOr("TALDEX_S3_BUCKET");
    root_ = "api-files-" + base::RandomBase36(10).value();  // a root of its own per test
    Connect("TALDEX_S3_ACCESS_KEY", "TALDEX_S3_SECRET_KEY");
    // A second way into the store that keeps its full keys for the whole test. Contents can
    // therefore still read after Connect has switched the model to weaker ones.
    auto client = s3::Client::New({.host = EnvOr("TALDEX_S3_HOST"),
                                   .access_key = EnvOr("TALDEX_S3_ACCESS_KEY"),
                                   .secret_key = EnvOr("TALDEX_S3_SECRET_KEY"),
                                   .ca_file = EnvOr("TALDEX_S3_CA_FILE")});
    ASSERT_TRUE(client) << client.error().message();
    s3_ = *client;
    // Ada has no file.edit or file.remove, so where her edits and removals succeed they rest on
    // being the file's author. Bo lacks even that for her files.
    AddUser("ada", {"member", "file.upload"});
    AddUser("bo", {"member"});
    AddUser("editor", {"member", "file.edit", "file.remove"});
    // Has the file permissions but not "member", and the capital in "Member" must not pass for it.
    // The tests expect this user to be refused both edits and removals.
    AddUser("nomember", {"file.edit", "file.remove", "file.upload", "Member"});
  }

  // Connects the object store with the keys the two variables name.
  void Connect(const char* access, const char* secret) {
    // May be called again within a test to change the keys. It uses the same bucket_ and root_
    // each time, so files uploaded before the switch stay reachable; both have to be set before
    // the first call.
    auto connected = store::ConnectSpace(EnvOr("TALDEX_S3_HOST"), EnvOr(access), EnvOr(secret), bucket_, kMaxSize,
                                         root_, EnvOr("TALDEX_S3_CA_FILE"));
    ASSERT_TRUE(connected) << connected.error().message();
  }

  // An upload of author's, through the file model.
  file::File Uploaded(const std::string& name, const std::string& author, const std::string& contents = "hello") {
    // Counts the bytes already handed out. The reader below captures it by reference, so each call
    // goes on where the last one stopped.
    size_t served = 0;
    auto made = file::Upload(base::Context(), name, "text/plain", author, static_cast<int64_t>(contents.size()),
                             [&](std::span<char> buffer) -> base::Result<size_t> {
                               // Limits each part to what is left and ends with 0. With a buffer
                               // of 3 bytes, "hello" is served as 3, 2 and then 0 bytes.
                               const size_t n = std::min(buffer.size(), contents.size() - served);
                               std::copy_n(contents.data() + served, n, buffer.data());
                               served += n;
                               return n;
                             });
    // A fatal assertion cannot be used in a function that returns a value, so a failed upload is
    // reported here and the caller gets an empty File.
    EXPECT_TRUE(made) << made.error().message();
    return made.value_or(file::File{});
  }

  // A record written directly, as carried over or long stored.
  void Record(const file::File& file) {
    // Goes around the model so that a test can choose the ID, time, kind and size itself. No
    // object is put into the store for such a record.
    mongo::Builder doc;
    // An empty URL is left out of the document instead of being stored as "", which gives the read
    // test a record without that field.
    doc.Str("_id", file.ID).Time("time", file.Time).Str("kind", file.Kind).Bool("public", file.Public)
        .Str("name", file.Name).Str("mimeType", file.MimeType).Int64("size", file.Size).Str("author", file.Author)
        .Str("url", file.URL, mongo::Empty::kOmit);
    auto inserted = db().GetCollection("file.headers").InsertOne(std::move(doc).Build());
    ASSERT_TRUE(inserted) << inserted.error().message();
  }

  // Reads the object at root_/files/ID straight from the store. Errors are passed on unchanged, so
  // that a test can tell kNotFound from another failure.
  base::Result<std::string> Contents(const std::string& id) const {
    std::string bytes;
    auto got = s3_->GetObject(base::Context(), bucket_, root_ + "/files/" + id, [&](std::string_view part) {
      bytes.append(part);
      return base::Ok();
    });
    if (!got) return base::Fail(got.error());
    return bytes;
  }
  // The whole stored document as text, so that a change to whichever field shows up in a
  // comparison. If the record cannot be read the error message is returned, which then differs
  // from the JSON taken before.
  std::string StoredJson(const std::string& id) const {
    auto doc = db().GetCollection("file.headers").FindOne(mongo::Filter("_id", id));
    return doc ? doc->view().ToJson() : doc.error().message();
  }

  std::string bucket_, root_;
  std::shared_ptr<s3::Client> s3_;
};

TEST_F(FileApiTest, FileIsReadByIDByAnyonePublicOrNot) {
  // The three sizes matter: 5 is plain, 2147483647 is the largest 32-bit signed integer and still
  // has to be answered, and 2147483648 is one more and must fail.
  Record({"Fprivate", base::FromUnixMillis(1'600'000'000'123), "upload", false, "secret.txt", "text/plain", 5, "ada",
          "https://example/Fprivate"});
  Record({"Fwiki", base::FromUnixMillis(1'500'000'000'000), "wiki", true, "Old.png", "image/png", 2147483647, "bo", ""});
  Record({"Fhuge", base::FromUnixMillis(1'500'000'000'000), "upload", true, "huge", "image/png", 2147483648, "bo", "u"});

  // A private file of ada's is answered in full, its URL included, to a caller without a login.
  EXPECT_EQ(Ask("", R"({ file(id: "Fprivate") { FIELDS } })"),
            parse(R"({"data": {"file": {"id": "Fprivate", "kind": "upload", "time": "2020-09-13T12:26:40.123Z",
                      "public": false, "name": "secret.txt", "mimeType": "text/plain", "size": 5, "author": "ada",
                      "url": "https://example/Fprivate"}}})"));
  EXPECT_EQ(Ask("bo", R"({ file(id: "Fwiki") { kind size url } })"),
            parse(R"({"data": {"file": {"kind": "wiki", "size": 2147483647, "url": null}}})"))
      << "a record without a URL reads null";

  // The error on size takes the whole file with it: the name, which could be read, is gone from
  // the answer as well.
  object huge = Ask("", R"({ file(id: "Fhuge") { name size } })");
  EXPECT_EQ(huge.at("data"), parse(R"({"file": null})")) << "a size Int cannot hold is an error, not a wrong number";
  EXPECT_EQ(ErrorMessages(huge),
            std::vector<std::string>{"Int cannot represent non 32-bit signed integer value: 2147483648"});

  // Two of the identifiers look like query operators. Taken as an operator, {"$ne": null} would
  // match some record; taken as a plain string it finds none.
  for (const std::string id : {"F-none", "$gt", R"({"$ne": null})"}) {
    SCOPED_TRACE(id);
    object missing = Ask("", "query($id: String!) { file(id: $id) { id } }", {{"id", id}});
    EXPECT_EQ(missing.at("data"), parse(R"({"file": null})"));
    EXPECT_EQ(ErrorMessages(missing), std::vector<std::string>{"not found"});
  }
}

TEST_F(FileApiTest, FilesFollowTheListRulesNewestFirst) {
  // name, author, public, type; the times rise with the list's order.
  struct Stored {
    std::string name, author;
    bool is_public;
    std::string type;
  };
  const Stored stored[] = {
      {"ada private", "ada", false, "text/plain"}, {"ada public", "ada", true, "image/png"},
      {"bo private", "bo", false, "image/png"},    {"bo public", "bo", true, "text/plain"},
      {"cy wiki", "cy", true, "image/gif"},
  };
  int64_t millis = 1'600'000'000'000;
  // The braces are evaluated from left to right, so the ID uses millis before the addition and the
  // time uses it after: the first record is F1600000000000 with the time 1600000001000. Each time
  // is distinct, which fixes the expected order.
  for (const Stored& s : stored)
    Record({"F" + std::to_string(millis), base::FromUnixMillis(millis += 1000), "upload", s.is_public, s.name, s.type,
            1, s.author, "u"});

  struct Case {
    std::string what, user, filter;
    std::vector<std::string> names;
  };
  // Without public, an anonymous caller gets the public files and a user gets their own. With true
  // it is everyone's public files, with false the caller's own private ones. Types narrow the
  // result by exact text, while an empty list of types does not narrow it.
  const Case cases[] = {
      {"anonymous", "", "", {"cy wiki", "bo public", "ada public"}},
      {"anonymous, empty filter", "", "(filter: {})", {"cy wiki", "bo public", "ada public"}},
      {"anonymous, public", "", "(filter: {public: true})", {"cy wiki", "bo public", "ada public"}},
      {"anonymous, by type", "", R"((filter: {mimeTypes: ["image/png", "image/gif"]}))", {"cy wiki", "ada public"}},
      {"anonymous, public, by type", "", R"((filter: {public: true, mimeTypes: ["text/plain"]}))", {"bo public"}},
      {"own files", "ada", "", {"ada public", "ada private"}},
      {"own files, public null", "ada", "(filter: {public: null})", {"ada public", "ada private"}},
      {"own files by type", "ada", R"((filter: {mimeTypes: ["text/plain"]}))", {"ada private"}},
      {"own private files", "ada", "(filter: {public: false})", {"ada private"}},
      {"own private files by type", "ada", R"((filter: {public: false, mimeTypes: ["image/png"]}))", {}},
      {"everyone's public files", "ada", "(filter: {public: true})", {"cy wiki", "bo public", "ada public"}},
      {"everyone's public files by type", "ada", R"((filter: {public: true, mimeTypes: ["text/plain"]}))",
       {"bo public"}},
      {"a type written otherwise", "ada", R"((filter: {mimeTypes: ["TEXT/PLAIN", "text/plain; charset=utf-8"]}))", {}},
      {"no types given", "bo", "(filter: {mimeTypes: []})", {"bo public", "bo private"}},
      {"a user without files", "editor", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    object answer = Ask(c.user, "{ files" + c.filter + " { name } }");
    // Stops here on an error, since NamesOf could not read a null data.
    ASSERT_FALSE(answer.contains("errors")) << boost::json::serialize(answer);
    EXPECT_EQ(NamesOf(answer), c.names);
  }

  // Nobody's private files can be meant without a login, so the query fails as a whole instead of
  // answering an empty list.
  for (const std::string filter : {"(filter: {public: false})", R"((filter: {public: false, mimeTypes: ["image/png"]}))"}) {
    SCOPED_TRACE(filter);
    object refused = Ask("", "{ files" + filter + " { name } }");
    EXPECT_TRUE(refused.at("data").is_null());
    EXPECT_EQ(ErrorMessages(refused), std::vector<std::string>{"You cannot"});
  }
  // A string is no Boolean, so the operation is not executed and the answer has no data key at
  // all; the refusals above ran and have data set to null.
  object invalid = Ask("", R"({ files(filter: {public: "false"}) { name } })");
  EXPECT_FALSE(invalid.contains("data")) << "refused by validation";
}

TEST_F(FileApiTest, EditFileRefusesWithUnauthorizedAndRecordsNoChange) {
  file::File own = Uploaded("notes.txt", "ada");
  const std::string before = StoredJson(own.ID);
  // Four ways to lack the right: no login, a session without a user record, the file permissions
  // without "member", and a member who is not the author. The message must not tell them apart.
  for (const std::string user : {"", "ghost", "nomember", "bo"}) {
    SCOPED_TRACE(user);
    object refused = Ask(user, R"(mutation($id: String!) { editFile(input: {id: $id, name: "x", public: true}) { id } })",
                         {{"id", own.ID}});
    EXPECT_TRUE(refused.at("data").is_null());
    EXPECT_EQ(ErrorMessages(refused), std::vector<std::string>{"Unauthorized"})
        << "never Permission denied, not even for the owner rule";
  }
  EXPECT_EQ(StoredJson(own.ID), before);

  struct Case {
    std::string user, input, name;
    bool is_public;
  };
  // The cases run in order on one file and each starts from what the last one left: the second
  // sends just public and expects the name set by the first. A null or absent field is kept, while
  // an empty name is stored as empty.
  const Case cases[] = {
      {"ada", R"({name: "renamed.txt"})", "renamed.txt", false},
      {"ada", "{public: true}", "renamed.txt", true},
      {"ada", R"({name: "renamed.txt", public: true})", "renamed.txt", true},
      {"editor", R"({name: "", public: false})", "", false},
      {"ada", "{name: null, public: null}", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user + " " + c.input);
    std::string input = c.input;
    // Puts the ID right after the opening brace, so {public: true} becomes {id: "...", public:
    // true}.
    input.insert(1, "id: \"" + own.ID + "\", ");
    object edited = Ask(c.user, "mutation { editFile(input: " + input + ") { FIELDS } }");
    file::File expected = own;
    expected.Name = c.name;
    expected.Public = c.is_public;
    // The database keeps dates in milliseconds, so finer digits of the upload time have to be cut
    // off before comparing.
    expected.Time = base::FromUnixMillis(base::ToUnixMillis(own.Time));
    EXPECT_EQ(edited, parse(R"({"data": {"editFile": {"id": ")" + own.ID + R"(", "kind": "upload", "time": ")" +
                            base::FormatRFC3339(expected.Time) + R"(", "public": )" + (c.is_public ? "true" : "false") +
                            R"(, "name": ")" + c.name + R"(", "mimeType": "text/plain", "size": 5, "author": "ada",
                            "url": ")" + own.URL + R"("}}})"));
    EXPECT_EQ(file::FindID(own.ID).value(), expected) << "stored as answered";
  }
  // Ada has no file.edit, yet an unknown file is answered with "not found" and not with a refusal.
  EXPECT_EQ(ErrorMessages(Ask("ada", R"(mutation { editFile(input: {id: "F-none", name: "x"}) { id } })")),
            std::vector<std::string>{"not found"});
  EXPECT_TRUE(HistoryJson().empty()) << "file writes record no change";
}

TEST_F(FileApiTest, RemoveFileRemovesContentsAndRecordAndAnswersWithoutURL) {
  // Ada's file is for the removal by its author, bo's for the removal by a user who holds
  // file.remove. The contents differ so that a mix-up would show.
  file::File own = Uploaded("notes.txt", "ada", "ada's notes");
  file::File theirs = Uploaded("theirs.txt", "bo", "bo's notes");
  for (const std::string user : {"", "ghost", "nomember", "bo"}) {
    SCOPED_TRACE(user);
    object refused = Ask(user, "mutation($id: String!) { removeFile(id: $id) { id } }", {{"id", own.ID}});
    EXPECT_TRUE(refused.at("data").is_null());
    EXPECT_EQ(ErrorMessages(refused), std::vector<std::string>{"Unauthorized"});
  }
  EXPECT_EQ(file::FindID(own.ID).value().URL, own.URL);
  EXPECT_EQ(Contents(own.ID).value(), "ada's notes") << "refusals leave the contents";

  // The answer describes the file as it was, with size 11 for "ada's notes", but without a URL,
  // since the contents are gone by then.
  object removed = Ask("ada", "mutation($id: String!) { removeFile(id: $id) { FIELDS } }", {{"id", own.ID}});
  EXPECT_EQ(removed, parse(R"({"data": {"removeFile": {"id": ")" + own.ID + R"(", "kind": "upload", "time": ")" +
                           base::FormatRFC3339(base::FromUnixMillis(base::ToUnixMillis(own.Time))) +
                           R"(", "public": false, "name": "notes.txt", "mimeType": "text/plain", "size": 11,
                           "author": "ada", "url": null}}})"));
  // Record and contents are checked separately, because either could be left behind without the
  // other.
  EXPECT_TRUE(file::FindID(own.ID).error().Is(mongo::kNotFound));
  EXPECT_TRUE(Contents(own.ID).error().Is(s3::kNotFound));
  object again = Ask("ada", "mutation($id: String!) { removeFile(id: $id) { id } }", {{"id", own.ID}});
  EXPECT_EQ(ErrorMessages(again), std::vector<std::string>{"not found"});

  object by_editor = Ask("editor", "mutation($id: String!) { removeFile(id: $id) { name url } }", {{"id", theirs.ID}});
  EXPECT_EQ(by_editor, parse(R"({"data": {"removeFile": {"name": "theirs.txt", "url": null}}})"));
  EXPECT_TRUE(Contents(theirs.ID).error().Is(s3::kNotFound));

  // A record carried over from the wiki loses its record only.
  Record({"Fwiki", base::FromUnixMillis(1000), "wiki", true, "Old.png", "image/png", 3, "ada", "https://wiki/Old.png"});
  EXPECT_EQ(Ask("ada", R"(mutation { removeFile(id: "Fwiki") { kind url } })"),
            parse(R"({"data": {"removeFile": {"kind": "wiki", "url": null}}})"));
  EXPECT_TRUE(HistoryJson().empty()) << "file writes record no change";
}

TEST_F(FileApiTest, RemoveFileKeepsTheRecordWhileTheStoreRefusesAndSucceedsOnceItIsBack) {
  // This test needs a second pair of keys, one that the store does not let delete.
  TALDEX_REQUIRE_STACK_VAR("TALDEX_S3_NO_DELETE_ACCESS_KEY");
  file::File own = Uploaded("kept.txt", "ada", "still readable");
  const std::string before = StoredJson(own.ID);

  Connect("TALDEX_S3_NO_DELETE_ACCESS_KEY", "TALDEX_S3_NO_DELETE_SECRET_KEY");  // may store, may not delete
  // The second attempt shows that a refused removal leaves nothing half done: it meets the same
  // record and contents and fails in the same way.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE(attempt);
    object refused = Ask("ada", "mutation($id: String!) { removeFile(id: $id) { id url } }", {{"id", own.ID}});
    EXPECT_TRUE(refused.at("data").is_null());
    // Fatal, because the next line reads the first message.
    ASSERT_EQ(ErrorMessages(refused).size(), 1u);
    EXPECT_TRUE(ErrorMessages(refused)[0].starts_with("AccessDenied")) << ErrorMessages(refused)[0];
    EXPECT_EQ(StoredJson(own.ID), before) << "the record stays, with its URL";
    // Read through s3_, which still has the full keys, so this shows the state of the store and
    // not the limits of the keys in use.
    EXPECT_EQ(Contents(own.ID).value(), "still readable");
    EXPECT_EQ(Ask("", "query($id: String!) { file(id: $id) { url } }", {{"id", own.ID}}),
              parse(R"({"data": {"file": {"url": ")" + own.URL + R"("}}})"));
  }

  Connect("TALDEX_S3_ACCESS_KEY", "TALDEX_S3_SECRET_KEY");  // the store takes deletes again
  // The same request as before now succeeds, with no repair in between.
  EXPECT_EQ(Ask("ada", "mutation($id: String!) { removeFile(id: $id) { name url } }", {{"id", own.ID}}),
            parse(R"({"data": {"removeFile": {"name": "kept.txt", "url": null}}})"));
  EXPECT_TRUE(file::FindID(own.ID).error().Is(mongo::kNotFound));
  EXPECT_TRUE(Contents(own.ID).error().Is(s3::kNotFound));
}

}  // namespace
}  // namespace taldex::api
