/*
 * Converts the file fields that GraphQL cannot take as they are stored, and binds them with the
 * plain ones.
 */
#include "api/resolver/types/file_resolver.h"

#include "api/resolver/types/values.h"

namespace taldex::api::types {

std::string FileResolver::Time() const { return base::FormatRFC3339(file_.Time); }

// Int is a signed 32-bit type: 2147483647 bytes still fits, and one byte more gives an error
// instead of a wrapped, negative size.
base::Result<int32_t> FileResolver::Size() const { return Int32(file_.Size); }

std::optional<std::string> FileResolver::URL() const { return NullIfEmpty(file_.URL); }

void FileResolver::Bind(graphql::Bindings& bindings) {
  bindings.Object<FileResolver>("File")
      .Field("id", &FileResolver::ID)
      .Field("kind", &FileResolver::Kind)
      .Field("time", &FileResolver::Time)
      .Field("public", &FileResolver::Public)
      .Field("name", &FileResolver::Name)
      .Field("mimeType", &FileResolver::MimeType)
      .Field("size", &FileResolver::Size)
      .Field("author", &FileResolver::Author)
      .Field("url", &FileResolver::URL);
}

}  // namespace taldex::api::types
