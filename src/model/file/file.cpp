/*
 * Manages the records of uploaded files from creation to removal. Upload chains Prepare, the
 * transfer to the object store and Complete, so a record is inserted only once its contents are
 * stored; a caller that does its own transfer has to keep the same order. Pending carries the ID
 * through both halves, because the object's key and the record's _id are the same value. The
 * methods of File address their record by that ID alone and update the object in memory last.
 */
#include "model/file/file.h"

#include <utility>

#include "model/file/stored.h"
#include "mongo/builder.h"
#include "mongo/error.h"

namespace taldex::file {

using internal::Headers;

namespace {

base::Result<std::vector<File>> listFiles(mongo::DocView filter) {
  mongo::Builder sort;
  sort.Int32("time", -1);
  return internal::FindAll(filter, mongo::FindOptions().Sort(sort.view()));
}

}  // namespace

// Touches neither the database nor the object store, so a Pending that is dropped before any
// transfer leaves nothing behind.
base::Result<Pending> Prepare(const std::string& name, const std::string& mime_type, const std::string& author) {
  if (auto allowed = CheckType(mime_type); !allowed) return base::Fail(allowed.error());
  auto id = makeFileID(base::Now());
  if (!id) return base::Fail(id.error());
  return Pending{*id, name.empty() ? DefaultName(base::NowUTC()) : name, mime_type, author};
}

// The size is recorded as given and not compared with the stored object, so the caller must pass
// the size it transferred.
base::Result<File> Complete(const Pending& pending, const std::string& path, int64_t size) {
  File file{.ID = pending.ID,
            .Time = base::Now(),
            .Kind = std::string(kKindUpload),
            .Public = false,
            .Name = pending.Name,
            .MimeType = pending.MimeType,
            .Size = size,
            .Author = pending.Author,
            .URL = store::URLFromPath(path)};
  if (auto inserted = Headers().InsertOne(internal::Encode(file)); !inserted) return base::Fail(inserted.error());
  return file;
}

base::Result<File> Upload(const base::Context& ctx, const std::string& name, const std::string& mime_type,
                          const std::string& author, int64_t size, store::ContentReader reader) {
  auto pending = Prepare(name, mime_type, author);
  if (!pending) return base::Fail(pending.error());
  auto path = store::UploadFile(ctx, std::string(kFolder), pending->ID, mime_type, std::move(reader), size);
  if (!path) {
    // Some stores keep what arrived of a broken-off upload; the ID is new, so
    // whatever lies under it is that rest.
    if (!path.error().Is(store::kFileTooBig)) store::RemoveFailedUpload(std::string(kFolder), pending->ID, path.error());
    // The caller gets the transfer's own error; the outcome of the clean-up above does not replace
    // it.
    return base::Fail(path.error());
  }
  return Complete(*pending, *path, size);
}

base::Result<File> FindID(const std::string& id) {
  auto doc = Headers().FindOne(mongo::Filter("_id", id));
  if (!doc) return base::Fail(doc.error());
  return internal::Decode(*doc);
}

base::Result<std::vector<File>> List(const std::string& author, std::optional<bool> public_,
                                     const std::vector<std::string>& mime_types) {
  mongo::Builder filter;
  if (author.empty()) {
    // This compares the optional itself: an absent flag is not equal to false, so only an explicit
    // request for non-public files is refused, and an absent flag goes on to the public ones.
    if (public_ == false) return base::Fail(kYouCannot);
    filter.Bool("public", true);
  } else if (!public_) {
    filter.Str("author", author);
  } else if (*public_) {
    filter.Bool("public", true);
  } else {
    filter.Str("author", author).Bool("public", false);
  }
  // Narrows whichever filter was chosen above. An empty list must add nothing, since $in with no
  // values matches no record.
  if (!mime_types.empty()) filter.In("mimeType", mime_types);
  return listFiles(std::move(filter).Build());
}

base::Status File::Edit(const std::optional<std::string>& name, std::optional<bool> public_) {
  File edited = *this;
  mongo::Builder set;
  bool changed = false;
  if (name && *name != Name) {
    // The assignment inside the argument puts the same value into the update and the copy, so the
    // two cannot drift apart.
    set.Str("name", edited.Name = *name);
    changed = true;
  }
  if (public_ && *public_ != Public) {
    set.Bool("public", edited.Public = *public_);
    changed = true;
  }
  if (!changed) return base::Ok();

  mongo::Builder update;
  update.Doc("$set", set.view());
  auto result = Headers().UpdateOne(mongo::Filter("_id", ID), std::move(update).Build());
  if (!result) return base::Fail(result.error());
  // Nothing matches when the record was deleted after this object was read; the object then keeps
  // its old values.
  if (result->matched == 0) return base::Fail(mongo::kNotFound);
  *this = std::move(edited);
  return base::Ok();
}

base::Status File::Delete() {
  // The contents first: were the record removed first and the object store
  // then refused, the contents would stay readable at their URL with no record
  // left to delete them by. The other way round a failure keeps the record, and
  // a retry completes, since removing a missing object succeeds.
  if (Kind == kKindUpload) {
    if (auto gone = store::RemoveFile(std::string(kFolder), ID); !gone) return gone;
  }
  auto removed = Headers().DeleteOne(mongo::Filter("_id", ID));
  if (!removed) return base::Fail(removed.error());
  // A second delete of the same upload gets this far, because the missing object is no error, and
  // ends here as not found.
  if (*removed == 0) return base::Fail(mongo::kNotFound);
  URL.clear();
  return base::Ok();
}

}  // namespace taldex::file
