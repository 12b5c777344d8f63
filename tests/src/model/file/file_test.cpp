// File records against the stack's database and object store.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "model/file/file.h"
#include "mongo/builder.h"
#include "mongo/error.h"
#include "mongo/monitor.h"
#include "s3/client.h"
#include "support/db_fixture.h"

namespace taldex::file {
namespace {

using taldex::testing::EnvOr;

// 262144 bytes. The fixture passes it on as the upload limit, and the tests try sizes on both
// sides of it.
constexpr int64_t kMaxSize = 256 * 1024;

// A reader over fixed contents that counts how often it is asked.
struct BytesReader {
  std::string bytes;
  size_t served = 0;
  int calls = 0;
  // The returned function keeps a pointer to this object, so the object must stay in place until
  // the upload is over.
  store::ContentReader Reader() {
    return [this](std::span<char> buffer) -> base::Result<size_t> {
      ++calls;
      // Hands out as much as fits and then 0 when nothing is left. With 6 bytes and a buffer of 4,
      // the calls return 4, 2 and 0.
      const size_t n = std::min(buffer.size(), bytes.size() - served);
      std::copy_n(bytes.data() + served, n, buffer.data());
      served += n;
      return n;
    };
  }
};

// Gives the tests a database for the file records and an object store for the contents. The model
// works through the shared store connection made in the set-up, while a second client looks at the
// stored objects directly, so both halves of an upload or a deletion can be checked.
class FileTest : public taldex::testing::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // The base set-up may have skipped or failed the test without leaving this function, and
    // nothing below can work then.
    if (IsSkipped() || HasFatalFailure()) return;
    TALDEX_REQUIRE_STACK_VAR("TALDEX_S3_HOST");
    Register();
    SetupStore();
    bucket_ = EnvOr("TALDEX_S3_BUCKET");
    root_ = "files-" + base::RandomBase36(10).value();  // a root of its own per test
    // Upload and Delete take no client; they use the connection made here. Connecting again
    // replaces it, which the test of a refused deletion relies on.
    auto connected = store::ConnectSpace(EnvOr("TALDEX_S3_HOST"), EnvOr("TALDEX_S3_ACCESS_KEY"),
                                         EnvOr("TALDEX_S3_SECRET_KEY"), bucket_, kMaxSize, root_,
                                         EnvOr("TALDEX_S3_CA_FILE"));
    ASSERT_TRUE(connected) << connected.error().message();
    // A client of the tests' own, so that checking the contents does not depend on the code under
    // test.
    auto client = s3::Client::New({.host = EnvOr("TALDEX_S3_HOST"),
                                   .access_key = EnvOr("TALDEX_S3_ACCESS_KEY"),
                                   .secret_key = EnvOr("TALDEX_S3_SECRET_KEY"),
                                   .ca_file = EnvOr("TALDEX_S3_CA_FILE")});
    ASSERT_TRUE(client) << client.error().message();
    s3_ = *client;
  }
  std::string DbPrefix() const override { return "file"; }

  mongo::Collection Stored() const { return db().GetCollection("file.headers"); }
  int64_t StoredCount() const { return Stored().Count(mongo::Doc()).value_or(-1); }
  // Must follow the layout the model uses, which is the root, then "files", then the record's ID.
  // Otherwise the direct checks would look for the wrong object.
  std::string Key(const std::string& id) const { return root_ + "/files/" + id; }
  // Collects the object from the parts in which it arrives. An error is passed on unchanged, so
  // that a test can tell a missing object from another failure.
  base::Result<std::string> Contents(const std::string& id) const {
    std::string bytes;
    auto got = s3_->GetObject(base::Context(), bucket_, Key(id), [&](std::string_view part) {
      bytes.append(part);
      return base::Ok();
    });
    if (!got) return base::Fail(got.error());
    return bytes;
  }

  // An upload that must succeed.
  File Uploaded(const std::string& name, const std::string& author, const std::string& type = "text/plain",
                const std::string& bytes = "hello") {
    BytesReader reader{bytes};
    // The declared size is taken from the same bytes that the reader serves, so the two agree.
    auto file = Upload(base::Context(), name, type, author, static_cast<int64_t>(bytes.size()), reader.Reader());
    EXPECT_TRUE(file) << file.error().message();
    return file.value_or(File{});
  }
  // A record of another kind, carried over from the wiki.
  File Carried(const std::string& id, const std::string& author, bool is_public) {
    // The fixed time is one second after the Unix epoch, older than any fresh upload. The ID
    // doubles as the name, and no object is stored for the record.
    File file{id, base::FromUnixMillis(1000), "wiki", is_public, id, "image/png", 10, author, "https://wiki/" + id};
    // Written directly to the collection, because Upload gives its records the kind "upload".
    mongo::Builder doc;
    doc.Str("_id", file.ID).Time("time", file.Time).Str("kind", file.Kind).Bool("public", file.Public)
        .Str("name", file.Name).Str("mimeType", file.MimeType).Int64("size", file.Size).Str("author", file.Author)
        .Str("url", file.URL);
    EXPECT_TRUE(Stored().InsertOne(std::move(doc).Build()));
    return file;
  }

  std::string bucket_, root_;
  std::shared_ptr<s3::Client> s3_;
};

// Drops the order, which has a test of its own.
std::set<std::string> Names(const std::vector<File>& files) {
  std::set<std::string> names;
  for (const File& f : files) names.insert(f.Name);
  return names;
}

TEST_F(FileTest, UploadStoresContentsAndRecord) {
  const std::string bytes(70000, 'x');
  BytesReader reader{bytes};
  // A lower bound for the record's time, taken before the upload starts.
  const base::Time before = base::Now();
  auto file = Upload(base::Context(), "../../etc/passwd", "image/png", "ada", 70000, reader.Reader());
  ASSERT_TRUE(file) << file.error().message();
  EXPECT_EQ(file->ID.size(), 32u);
  EXPECT_FALSE(file->Time.Before(before));
  EXPECT_EQ(file->Kind, "upload");
  EXPECT_FALSE(file->Public);
  EXPECT_EQ(file->Name, "../../etc/passwd");  // a display name only
  EXPECT_EQ(file->MimeType, "image/png");
  EXPECT_EQ(file->Size, 70000);
  EXPECT_EQ(file->Author, "ada");
  // The address is built from the bucket, the host, the root and the ID. The display name has no
  // part in it, so its slashes and dots cannot change where the contents go.
  EXPECT_EQ(file->URL, "https://" + bucket_ + "." + EnvOr("TALDEX_S3_HOST") + "/" + root_ + "/files/" + file->ID);

  // Asks the store itself, so the size and type are those of the object and not of the record.
  auto info = s3_->HeadObject(base::Context(), bucket_, Key(file->ID));
  ASSERT_TRUE(info) << info.error().message();
  EXPECT_EQ(info->size, 70000);
  EXPECT_EQ(info->content_type, "image/png");
  EXPECT_EQ(Contents(file->ID).value(), bytes);

  // Keys in the record's order; a small size is still a 64-bit integer.
  auto doc = Stored().FindOne(mongo::Filter("_id", file->ID)).value();
  std::vector<std::string> keys;
  for (const mongo::Element& e : doc.view()) keys.emplace_back(e.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"_id", "time", "kind", "public", "name", "mimeType", "size", "author",
                                            "url"}));
  EXPECT_EQ(doc.view().Find("size")->type(), mongo::Type::kInt64);
  File expected = *file;
  // A stored date keeps milliseconds only, while the returned record may hold a finer time. The
  // expected copy is cut to milliseconds before the comparison.
  expected.Time = base::FromUnixMillis(base::ToUnixMillis(file->Time));
  EXPECT_EQ(FindID(file->ID).value(), expected);
}

TEST_F(FileTest, UploadWithoutANameGetsTheDefaultName) {
  File file = Uploaded("", "ada");
  EXPECT_TRUE(file.Name.starts_with("Unnamed file (")) << file.Name;
  EXPECT_TRUE(file.Name.ends_with(" UTC)")) << file.Name;
  // The time itself varies, so only the length is compared. It is constant because the day has two
  // digits, as in "Mar 04".
  EXPECT_EQ(file.Name.size(), std::string("Unnamed file (Mar 04 2018 20:05:12 UTC)").size()) << file.Name;
}

TEST_F(FileTest, RefusedUploadsStoreNothing) {
  struct Case {
    const char* what;
    std::string type;
    int64_t size;
    std::string error;
  };
  // Types are compared exactly: a parameter after the type or capital letters are enough for a
  // refusal. The last case has an allowed type, so it is the size, one byte over the limit, that
  // refuses it.
  const Case cases[] = {
      {"refused type", "application/pdf", 5, "File type not allowed:application/pdf"},
      {"type with a parameter", "text/plain; charset=utf-8", 5, "File type not allowed:text/plain; charset=utf-8"},
      {"type in capitals", "IMAGE/PNG", 5, "File type not allowed:IMAGE/PNG"},
      {"no type", "", 5, "File type not allowed:"},
      {"one byte too big", "image/png", kMaxSize + 1, "File is too big"},
  };
  for (const Case& c : cases) {
    // The reader really holds as many bytes as declared, so the refusal cannot come from a
    // mismatch between the two.
    BytesReader reader{std::string(static_cast<size_t>(c.size), 'y')};
    auto file = Upload(base::Context(), "n", c.type, "ada", c.size, reader.Reader());
    ASSERT_FALSE(file) << c.what;
    EXPECT_EQ(file.error().message(), c.error) << c.what;
    // A reader that was never called shows that the type and size are checked before any contents
    // are read.
    EXPECT_EQ(reader.calls, 0) << c.what << ": nothing may be sent";
  }
  EXPECT_EQ(StoredCount(), 0);
  // The largest size itself is accepted.
  EXPECT_EQ(Uploaded("max", "ada", "image/gif", std::string(kMaxSize, 'z')).Size, kMaxSize);
}

TEST_F(FileTest, ACancelledUploadStoresNoRecord) {
  auto cancel = std::make_shared<base::CancelSource>();
  // Cancelled before the upload begins, so the call meets a context that has already ended.
  cancel->Cancel();
  BytesReader reader{std::string(1000, 'c')};
  auto file = Upload(base::Context().WithCancel(cancel), "n", "text/plain", "ada", 1000, reader.Reader());
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().message(), "context canceled");
  EXPECT_EQ(StoredCount(), 0);
}

TEST_F(FileTest, AReaderThatFailsStoresNoRecord) {
  int calls = 0;
  auto file = Upload(base::Context(), "n", "text/plain", "ada", 1 << 20,
                     [&calls](std::span<char> buffer) -> base::Result<size_t> {
                       if (++calls > 2) return base::Fail("disk on fire");
                       std::fill(buffer.begin(), buffer.end(), 'r');
                       return buffer.size();
                     });
  ASSERT_FALSE(file);
  EXPECT_EQ(StoredCount(), 0);
}

TEST_F(FileTest, PrepareAndCompleteAreUploadInTwoHalves) {
  // The type is checked in the first half, so a caller learns of a refusal before sending
  // anything.
  auto refused = Prepare("n", "application/pdf", "ada");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().Is(kTypeNotAllowed));

  // Settles the ID, the name, the type and the author. The empty name is already replaced by the
  // default here, and Complete must keep it.
  auto pending = Prepare("", "image/gif", "ada");
  ASSERT_TRUE(pending) << pending.error().message();
  EXPECT_EQ(pending->ID.size(), 32u);
  EXPECT_TRUE(pending->Name.starts_with("Unnamed file (")) << pending->Name;
  EXPECT_EQ(pending->MimeType, "image/gif");
  EXPECT_EQ(pending->Author, "ada");
  EXPECT_EQ(StoredCount(), 0);  // nothing stored yet

  BytesReader reader{"GIF89a"};
  // The caller does the middle step itself. The object has to be stored under the pending ID,
  // because the record will carry that ID and Delete looks for the contents by it.
  auto path = store::UploadFile(base::Context(), "files", pending->ID, "image/gif", reader.Reader(), 6);
  ASSERT_TRUE(path) << path.error().message();
  // Writes the record from the pending details, the path the store returned and the size. Until
  // this call the contents exist without a record.
  auto record = Complete(*pending, *path, 6);
  ASSERT_TRUE(record) << record.error().message();
  EXPECT_EQ(record->ID, pending->ID);
  EXPECT_EQ(record->Kind, "upload");
  EXPECT_FALSE(record->Public);
  EXPECT_EQ(record->Size, 6);
  EXPECT_EQ(record->URL, store::URLFromPath("files/" + pending->ID));
  EXPECT_EQ(FindID(pending->ID).value().Name, pending->Name);
  EXPECT_EQ(Contents(pending->ID).value(), "GIF89a");
}

TEST_F(FileTest, ListFollowsTheVisibilityRules) {
  File ada_private = Uploaded("ada private", "ada");
  File ada_public = Uploaded("ada public", "ada", "image/png");
  File bo_private = Uploaded("bo private", "bo");
  File bo_public = Uploaded("bo public", "bo", "image/png");
  // Uploads start out private, so the public ones have to be switched after they are stored.
  ASSERT_TRUE(ada_public.Edit({}, true));
  ASSERT_TRUE(bo_public.Edit({}, true));
  Carried("wiki public", "cy", true);

  struct Case {
    const char* what;
    std::string author;
    std::optional<bool> is_public;
    std::vector<std::string> types;
    std::set<std::string> names;
  };
  // Without an author the list holds everyone's public files. With an author and no flag it holds
  // that author's files, public or not. False narrows this to the author's private files, while
  // true widens it to the public files of everyone. Types narrow the result further: of bo's two
  // files, "text/plain" keeps the private one and drops the public image.
  const Case cases[] = {
      {"anonymous", "", {}, {}, {"ada public", "bo public", "wiki public"}},
      {"anonymous, public", "", true, {}, {"ada public", "bo public", "wiki public"}},
      {"own files", "ada", {}, {}, {"ada private", "ada public"}},
      {"own private files", "ada", false, {}, {"ada private"}},
      {"everyone's public files", "ada", true, {}, {"ada public", "bo public", "wiki public"}},
      {"by type", "", {}, {"image/png"}, {"ada public", "bo public", "wiki public"}},
      {"own by type", "bo", {}, {"text/plain", "image/gif"}, {"bo private"}},
      {"unknown author", "nobody", {}, {}, {}},
  };
  for (const Case& c : cases) {
    auto listed = List(c.author, c.is_public, c.types);
    ASSERT_TRUE(listed) << c.what << ": " << listed.error().message();
    EXPECT_EQ(Names(*listed), c.names) << c.what;
  }
  // Private files cannot be listed without an author. The request is refused with an error, so it
  // cannot be mistaken for an empty result.
  auto refused = List("", false, {});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().Is(kYouCannot));
  EXPECT_EQ(refused.error().message(), "You cannot");
}

TEST_F(FileTest, ListIsNewestFirst) {
  // Stored first but dated 1970, so a listing in order of insertion would put it first and fail
  // the checks below.
  Carried("Fa", "ada", true);
  File newest = Uploaded("newest", "ada");
  auto listed = List("ada", {}, {}).value();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].ID, newest.ID);
  EXPECT_EQ(listed[1].ID, "Fa");
}

TEST_F(FileTest, EditWritesOnlyWhatDiffers) {
  File file = Uploaded("name", "ada");
  const File original = file;
  // Counted after the upload, so its own insert is left out.
  const uint64_t before = mongo::CommandsSent();
  ASSERT_TRUE(file.Edit({}, {}));
  // Both values equal the current ones, since an upload starts out private, so this is no change
  // either.
  ASSERT_TRUE(file.Edit("name", false));
  EXPECT_EQ(mongo::CommandsSent(), before) << "an edit that changes nothing must not reach the database";
  EXPECT_EQ(file, original);

  ASSERT_TRUE(file.Edit("renamed", true));
  EXPECT_EQ(file.Name, "renamed");
  EXPECT_TRUE(file.Public);
  auto stored = FindID(file.ID).value();
  EXPECT_EQ(stored.Name, "renamed");
  EXPECT_TRUE(stored.Public);
  // The address depends on the ID and not on the name, so renaming leaves it alone.
  EXPECT_EQ(stored.URL, original.URL);
}

TEST_F(FileTest, DeleteRemovesTheRecordAndAnUploadsContents) {
  File upload = Uploaded("upload", "ada");
  ASSERT_TRUE(upload.Delete());
  // The address is cleared in the copy once the deletion has worked, as the contents are no longer
  // there.
  EXPECT_EQ(upload.URL, "");
  EXPECT_TRUE(FindID(upload.ID).error().Is(mongo::kNotFound));
  EXPECT_TRUE(Contents(upload.ID).error().Is(s3::kNotFound));

  // A record from the wiki loses its record only, whatever lies in the store.
  BytesReader reader{"keep"};
  // Puts an object exactly where an upload with this ID would have its contents. If Delete ignored
  // the record's kind, this object would vanish.
  ASSERT_TRUE(store::UploadFile(base::Context(), "files", "Fwiki", "text/plain", reader.Reader(), 4));
  File carried = Carried("Fwiki", "ada", false);
  ASSERT_TRUE(carried.Delete());
  EXPECT_EQ(carried.URL, "");
  EXPECT_TRUE(FindID("Fwiki").error().Is(mongo::kNotFound));
  EXPECT_EQ(Contents("Fwiki").value(), "keep");
  // Delete leaves this object in place, so the test removes it by hand.
  ASSERT_TRUE(store::RemoveFile("files", "Fwiki"));

  // A record already gone is not found, and the copy keeps its URL.
  File gone = Carried("Fgone", "ada", false);
  // Removes the record behind the copy's back, so that Delete finds nothing.
  ASSERT_TRUE(Stored().DeleteOne(mongo::Filter("_id", "Fgone")));
  auto again = gone.Delete();
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().Is(mongo::kNotFound));
  EXPECT_EQ(gone.URL, "https://wiki/Fgone");
}

TEST_F(FileTest, DeleteKeepsTheRecordWhileTheStoreRefusesAndARetryCompletes) {
  TALDEX_REQUIRE_STACK_VAR("TALDEX_S3_NO_DELETE_ACCESS_KEY");
  File upload = Uploaded("kept", "ada", "text/plain", "still here");
  const File original = upload;
  // Replaces the shared store connection. Bucket, root and size limit stay the same and only the
  // keys change, so the object uploaded before is still the one addressed.
  auto connect = [&](const char* access, const char* secret) {
    auto connected = store::ConnectSpace(EnvOr("TALDEX_S3_HOST"), EnvOr(access), EnvOr(secret), bucket_, kMaxSize,
                                         root_, EnvOr("TALDEX_S3_CA_FILE"));
    ASSERT_TRUE(connected) << connected.error().message();
  };

  // A key that may store and read but not delete: the store answers 403.
  connect("TALDEX_S3_NO_DELETE_ACCESS_KEY", "TALDEX_S3_NO_DELETE_SECRET_KEY");
  // The second round shows that a refused attempt changes nothing: it meets the same record,
  // contents and copy, and fails in the same way.
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    auto refused = upload.Delete();
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().message().starts_with("AccessDenied")) << refused.error().message();
    EXPECT_EQ(upload, original) << "the copy keeps its URL";
    // The contents are deleted before the record. In the opposite order a refusal would leave an
    // object that no record points to, and a retry would have nothing to start from.
    File stored = FindID(upload.ID).value();
    EXPECT_EQ(stored.ID, upload.ID) << "the record stays";
    EXPECT_EQ(stored.URL, original.URL);
    EXPECT_EQ(Contents(upload.ID).value(), "still here");
  }

  // With delete rights back, the same call completes.
  connect("TALDEX_S3_ACCESS_KEY", "TALDEX_S3_SECRET_KEY");
  ASSERT_TRUE(upload.Delete());
  EXPECT_EQ(upload.URL, "");
  EXPECT_TRUE(FindID(upload.ID).error().Is(mongo::kNotFound));
  EXPECT_TRUE(Contents(upload.ID).error().Is(s3::kNotFound));

  // Contents already gone (removed by hand, or a retry after the record's
  // removal failed): the record still goes.
  File orphan = Uploaded("orphan", "ada");
  ASSERT_TRUE(store::RemoveFile("files", orphan.ID));
  // Missing contents count as already deleted, so the call goes on to the record. Without this, a
  // deletion that stopped halfway could never be completed.
  ASSERT_TRUE(orphan.Delete());
  EXPECT_TRUE(FindID(orphan.ID).error().Is(mongo::kNotFound));
  // Now the record is missing too, and that is reported as an error, unlike missing contents.
  auto again = orphan.Delete();
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().Is(mongo::kNotFound));
}

TEST_F(FileTest, FindIDOfAnUnknownFileIsNotFound) {
  auto missing = FindID("F-none");
  ASSERT_FALSE(missing);
  // The plain message of the database layer comes through unchanged.
  EXPECT_EQ(missing.error().message(), "not found");
}

}  // namespace
}  // namespace taldex::file
