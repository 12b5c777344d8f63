/*
 * Translates between File and its database document and reads whole lists of files. Encode and
 * Decode have to agree on keys and types, since FindAll and FindID read back what Complete
 * inserted.
 */
#include "model/file/stored.h"

#include <unordered_set>
#include <utility>

#include "mongo/builder.h"
#include "mongo/fields.h"

namespace taldex::file::internal {

mongo::Doc Encode(const File& file) {
  mongo::Builder doc;
  doc.Str("_id", file.ID)
      .Time("time", file.Time)
      .Str("kind", file.Kind)
      .Bool("public", file.Public)
      .Str("name", file.Name)
      .Str("mimeType", file.MimeType)
      .Int64("size", file.Size)
      .Str("author", file.Author)
      .Str("url", file.URL, mongo::Empty::kOmit);
  return std::move(doc).Build();
}

// Only _id is required. The url in particular has to stay optional, because Encode leaves it out
// when it is empty.
base::Result<File> Decode(mongo::DocView doc) {
  File file;
  mongo::FieldReader read(doc);
  read.Required("_id", file.ID)
      .Optional("time", file.Time)
      .Optional("kind", file.Kind)
      .Optional("public", file.Public)
      .Optional("name", file.Name)
      .Optional("mimeType", file.MimeType)
      .Optional("size", file.Size)
      .Optional("author", file.Author)
      .Optional("url", file.URL);
  if (const auto& status = read.status(); !status) return base::Fail(status.error());
  return file;
}

base::Result<std::vector<File>> FindAll(mongo::DocView filter, const mongo::FindOptions& options) {
  auto found = Headers().FindAs<File>(filter, Decode, options);
  if (!found) return base::Fail(found.error());
  std::vector<File> files;
  files.reserve(std::max<size_t>(found->size(), 32));
  std::unordered_set<std::string> seen;  // a store may repeat a document; each record counts once
  // The set takes its own copy of the ID before the record is moved on. For a repeat, second is
  // false, so A, B, A becomes A, B and the sorted order survives.
  for (File& file : *found)
    if (seen.insert(file.ID).second) files.push_back(std::move(file));
  return files;
}

}  // namespace taldex::file::internal
