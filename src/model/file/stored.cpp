#include "model/file/stored.h"

#include <unordered_set>
#include <utility>

#include "mongo/builder.h"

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

base::Result<File> Decode(mongo::DocView doc) {
  File file;
  auto id = doc.GetString("_id");
  if (!id) return base::Fail(id.error());
  file.ID = std::move(*id);
  auto time = doc.GetOr<base::Time>("time", base::Time{});
  if (!time) return base::Fail(time.error());
  file.Time = *time;
  auto is_public = doc.GetOr<bool>("public", false);
  if (!is_public) return base::Fail(is_public.error());
  file.Public = *is_public;
  auto size = doc.GetOr<int64_t>("size", 0);
  if (!size) return base::Fail(size.error());
  file.Size = *size;
  const std::pair<const char*, std::string*> strings[] = {{"kind", &file.Kind},
                                                          {"name", &file.Name},
                                                          {"mimeType", &file.MimeType},
                                                          {"author", &file.Author},
                                                          {"url", &file.URL}};
  for (const auto& [key, field] : strings) {
    auto value = doc.GetOr<std::string>(key, "");
    if (!value) return base::Fail(value.error());
    *field = std::move(*value);
  }
  return file;
}

base::Result<std::vector<File>> DecodeAll(const std::vector<mongo::Doc>& docs) {
  std::vector<File> files;
  files.reserve(std::max<size_t>(docs.size(), 32));
  std::unordered_set<std::string> seen;  // a store may repeat a document; each record counts once
  for (const mongo::Doc& doc : docs) {
    auto file = Decode(doc);
    if (!file) return base::Fail(file.error());
    if (seen.insert(file->ID).second) files.push_back(std::move(*file));
  }
  return files;
}

}  // namespace taldex::file::internal
