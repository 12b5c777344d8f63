/*
 * Formats the dates of a chapter and binds the fields of Chapter. The date methods return new
 * strings, while the getters in the header return references into the record that chapter_ keeps
 * alive. The record is read without a null check, so the constructor that takes a shared pointer
 * must be given a real one.
 */
#include "api/resolver/types/chapter_resolver.h"

namespace taldex::api::types {

std::string ChapterResolver::CreatedDate() const { return base::FormatRFC3339(chapter_->CreatedDate); }
std::string ChapterResolver::FictionalDate() const { return base::FormatRFC3339(chapter_->FictionalDate); }
std::string ChapterResolver::EditedDate() const { return base::FormatRFC3339(chapter_->EditedDate); }

void ChapterResolver::Bind(graphql::Bindings& bindings) {
  bindings.Object<ChapterResolver>("Chapter")
      .Field("id", &ChapterResolver::ID)
      .Field("title", &ChapterResolver::Title)
      .Field("author", &ChapterResolver::Author)
      .Field("source", &ChapterResolver::Source)
      .Field("createdDate", &ChapterResolver::CreatedDate)
      .Field("fictionalDate", &ChapterResolver::FictionalDate)
      .Field("editedDate", &ChapterResolver::EditedDate);
}

}  // namespace taldex::api::types
