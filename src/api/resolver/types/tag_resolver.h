// The wrapper of the GraphQL type Tag.
#pragma once

#include <string>

#include "graphql/execution/bindings.h"
#include "model/story/story.h"

namespace taldex::api::types {

// Answers the fields of Tag from its own copy of a tag.
class TagResolver {
 public:
  using Record = story::Tag;

  explicit TagResolver(story::Tag tag) : tag_(std::move(tag)) {}

  // A TagKind value, as stored.
  const std::string& Kind() const { return tag_.Kind; }
  const std::string& Name() const { return tag_.Name; }

  // Binds the fields of Tag to this wrapper.
  static void Bind(graphql::Bindings& bindings);

 private:
  story::Tag tag_;
};

}  // namespace taldex::api::types
