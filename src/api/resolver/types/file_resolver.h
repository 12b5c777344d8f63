// The wrapper of the GraphQL type File.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"
#include "graphql/execution/bindings.h"
#include "model/file/file.h"

namespace taldex::api::types {

// Answers the fields of File from its own copy of a file record.
class FileResolver {
 public:
  using Record = file::File;

  explicit FileResolver(file::File file) : file_(std::move(file)) {}

  const std::string& ID() const { return file_.ID; }
  const std::string& Kind() const { return file_.Kind; }
  std::string Time() const;
  bool Public() const { return file_.Public; }
  const std::string& Name() const { return file_.Name; }
  const std::string& MimeType() const { return file_.MimeType; }
  // An error for a size of 2 GiB or more, which Int cannot hold (values.h).
  base::Result<int32_t> Size() const;
  const std::string& Author() const { return file_.Author; }
  // Null when the record has no URL (a removed file's).
  std::optional<std::string> URL() const;

  // Binds the fields of File to this wrapper.
  static void Bind(graphql::Bindings& bindings);

 private:
  file::File file_;
};

}  // namespace taldex::api::types
