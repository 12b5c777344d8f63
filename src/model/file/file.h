// File records: one metadata record per uploaded file; the contents live in
// the object store (store/space/space.h) under "files/<ID>".
//
// Stored layout, collection "file.headers", keys in this order (the upload
// answer writes the same record as JSON with the same keys, "_id" as "id"):
//   _id       string    ID: "F", the creation time in nanoseconds in base 36,
//                       random base-36 characters; 32 characters in all
//   time      datetime  Time: when the file was uploaded
//   kind      string    Kind: "upload" for files uploaded here; records of other
//                       kinds came over from the wiki and are never made here
//   public    bool      Public: shown in public lists; false for new uploads
//   name      string    Name: display name only, never part of a path or key
//   mimeType  string    MimeType as the uploader sent it
//   size      int64     Size in bytes, always stored as a 64-bit integer
//   author    string    Author: the uploader's user ID
//   url       string    URL of the contents, left out when empty
//
// Operations return copies; a method changes its record only after the
// database accepted the write. Database and object-store errors pass up
// unchanged ("not found" for a look-up that finds nothing).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/result.h"
#include "base/time.h"
#include "store/space/space.h"

namespace taldex::file {

// The kind of records this system makes.
inline constexpr std::string_view kKindUpload = "upload";
// The object-store folder of uploaded contents.
inline constexpr std::string_view kFolder = "files";

// Upload with a MIME type outside the allow-table; the error's text is
// "File type not allowed:" followed directly by the type.
inline constexpr base::ErrorKind kTypeNotAllowed{"File type not allowed:"};
// List without an author asking for files that are not public.
inline constexpr base::ErrorKind kYouCannot{"You cannot"};

struct File {
  std::string ID;
  base::Time Time;
  std::string Kind;
  bool Public = false;
  std::string Name;
  std::string MimeType;
  int64_t Size = 0;
  std::string Author;
  std::string URL;

  // Sets name and public flag where given and different, with one $set;
  // writes nothing when nothing differs.
  base::Status Edit(const std::optional<std::string>& name, std::optional<bool> public_);
  // For an upload, removes its contents from the object store, then the
  // record, and clears URL. When the store refuses, its error comes back and
  // the record stays, so the delete can be tried again. Records of other kinds
  // lose only their record.
  base::Status Delete();

  friend bool operator==(const File&, const File&) = default;
};

// Success when uploads of the MIME type are allowed: "image/jpeg",
// "image/png", "image/gif", "text/plain" and "application/json", matched
// exactly (no parameters, case-sensitive). Otherwise kTypeNotAllowed.
base::Status CheckType(const std::string& mime_type);

// The name of an upload that came without one: "Unnamed file (" + now in UTC
// as "Mar 04 2018 20:05:12 UTC" + ")".
std::string DefaultName(const base::Time& now);

// Stores a new upload: checks the type (kTypeNotAllowed before anything is
// stored), names it (DefaultName when name is empty), stores size bytes from
// reader as "files/<ID>" bound to ctx (the store's "File is too big" above
// its largest size; a cancelled ctx or a failing reader stops the transfer,
// and what a store may have kept of it is removed), then inserts the record
// (kind "upload", not public, the contents' public URL). When the insert fails
// the contents stay in the object store.
base::Result<File> Upload(const base::Context& ctx, const std::string& name, const std::string& mime_type,
                          const std::string& author, int64_t size, store::ContentReader reader);

// Upload in two halves, for a caller that stores the contents itself (the
// upload endpoint sends a file to the object store while it still arrives):
//   auto pending = file::Prepare(name, type, author);     // type, name, ID
//   auto path = store::UploadFile(ctx, "files", pending->ID, type, reader, size);
//   auto record = file::Complete(*pending, *path, size);  // the record
struct Pending {
  std::string ID;
  std::string Name;
  std::string MimeType;
  std::string Author;
};
// Checks the type (kTypeNotAllowed) and picks the name and a new ID.
base::Result<Pending> Prepare(const std::string& name, const std::string& mime_type, const std::string& author);
// Inserts the record of contents stored under path (as UploadFile returned it).
base::Result<File> Complete(const Pending& pending, const std::string& path, int64_t size);

base::Result<File> FindID(const std::string& id);

// The records a caller may list, newest first:
//   author empty, public absent or true:  every public file
//   author empty, public false:           refused with "You cannot"
//   author set,   public absent:          all of the author's files
//   author set,   public false:           the author's files that are not public
//   author set,   public true:            every user's public files
// With MIME types given, only records of one of those types.
base::Result<std::vector<File>> List(const std::string& author, std::optional<bool> public_,
                                     const std::vector<std::string>& mime_types);

// A new file ID for a file made at the given time.
base::Result<std::string> makeFileID(const base::Time& now);

// Registers the set-up function of "file.headers" with the store (idempotent);
// server::RegisterAll calls it in the fixed order.
void Register();

}  // namespace taldex::file
