// The wrapper of the GraphQL type Story.
#pragma once

#include <string>
#include <vector>

#include "api/resolver/types/chapter_resolver.h"
#include "api/resolver/types/tag_resolver.h"
#include "base/context.h"
#include "graphql/execution/bindings.h"
#include "graphql/execution/deferred.h"
#include "model/story/story.h"

namespace taldex::api::types {

// Answers the fields of Story from its own copy of a story record. Dates print
// as values.h describes; a story without a fictional date prints the zero time.
class StoryResolver {
 public:
  using Record = story::Story;

  explicit StoryResolver(story::Story story) : story_(std::move(story)) {}

  const std::string& ID() const { return story_.ID; }
  const std::string& Name() const { return story_.Name; }
  const std::string& Author() const { return story_.Author; }
  bool Open() const { return story_.Open; }
  bool Listed() const { return story_.Listed; }
  // A StoryCategory value, as stored.
  const std::string& Category() const { return story_.Category; }
  // In stored order.
  std::vector<TagResolver> Tags() const;
  // Oldest first, read only when asked for, through the request's chapter
  // loader: the stories of one list share a single read. A failed read is the
  // field's error.
  graphql::Deferred<std::vector<ChapterResolver>> Chapters(const base::Context& ctx) const;
  std::string CreatedDate() const;
  std::string FictionalDate() const;
  std::string UpdatedDate() const;

  // Binds the fields of Story to this wrapper.
  static void Bind(graphql::Bindings& bindings);

 private:
  story::Story story_;
};

}  // namespace taldex::api::types
