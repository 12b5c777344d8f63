// The wrapper of the GraphQL type Post.
#pragma once

#include <cstdint>
#include <string>

#include "base/result.h"
#include "graphql/execution/bindings.h"
#include "model/log/post.h"

namespace taldex::api::types {

// Answers the fields of Post from its own copy of a post record.
class PostResolver {
 public:
  using Record = log::Post;

  explicit PostResolver(log::Post post) : post_(std::move(post)) {}

  const std::string& ID() const { return post_.ID; }
  const std::string& LogID() const { return post_.LogID; }
  // RFC 3339 (see values.h).
  std::string Time() const;
  const std::string& Kind() const { return post_.Kind; }
  const std::string& Nick() const { return post_.Nick; }
  const std::string& Text() const { return post_.Text; }
  base::Result<int32_t> Position() const;

  // Binds the fields of Post to this wrapper.
  static void Bind(graphql::Bindings& bindings);

 private:
  log::Post post_;
};

}  // namespace taldex::api::types
