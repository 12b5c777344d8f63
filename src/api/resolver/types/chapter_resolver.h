// The wrapper of the GraphQL type Chapter.
#pragma once

#include <memory>
#include <string>

#include "graphql/execution/bindings.h"
#include "model/story/story.h"

namespace taldex::api::types {

// Answers the fields of Chapter from its own copy of a chapter record, or
// from a record that is shared and never changes (the chapters of a story
// list, which are not copied once more per chapter). Dates print as values.h
// describes; a chapter without a fictional date prints the zero time.
class ChapterResolver {
 public:
  using Record = story::Chapter;

  explicit ChapterResolver(story::Chapter chapter)
      : chapter_(std::make_shared<const story::Chapter>(std::move(chapter))) {}
  explicit ChapterResolver(std::shared_ptr<const story::Chapter> chapter) : chapter_(std::move(chapter)) {}

  const std::string& ID() const { return chapter_->ID; }
  const std::string& Title() const { return chapter_->Title; }
  const std::string& Author() const { return chapter_->Author; }
  const std::string& Source() const { return chapter_->Source; }
  std::string CreatedDate() const;
  std::string FictionalDate() const;
  std::string EditedDate() const;

  // Binds the fields of Chapter to this wrapper.
  static void Bind(graphql::Bindings& bindings);

 private:
  std::shared_ptr<const story::Chapter> chapter_;  // never null
};

}  // namespace taldex::api::types
