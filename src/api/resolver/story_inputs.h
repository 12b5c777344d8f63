// Inputs that the story queries and mutations share: the TagInput record and
// the optional dates of their filters and inputs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/time.h"
#include "graphql/execution/record.h"
#include "model/story/story.h"

namespace taldex::api::resolver {

// input TagInput
struct TagInput {
  std::string kind;  // a TagKind value
  std::string name;

  static TagInput FromRecord(const graphql::Record& record);
};

// The tags of a list of TagInput records, in their order; none for an absent list.
std::optional<std::vector<TagInput>> TagInputs(const graphql::Record& record, std::string_view name);
std::vector<story::Tag> ToTags(const std::optional<std::vector<TagInput>>& inputs);
story::Tag ToTag(const TagInput& input);

// An optional RFC 3339 text: the zero time when absent, the parser's error for
// a text that does not parse (the empty text too).
base::Result<base::Time> ParseTimeOrZero(const std::optional<std::string>& text);
// The same, keeping absence apart: none when absent.
base::Result<std::optional<base::Time>> ParseOptionalTime(const std::optional<std::string>& text);

}  // namespace taldex::api::resolver
