/*
 * Converts the tag and date inputs of stories from GraphQL values to model values. Tags go in two
 * steps, from records to TagInput and from there to story::Tag, so that the argument structs need
 * not hold model types.
 */
#include "api/resolver/story_inputs.h"

namespace taldex::api::resolver {

TagInput TagInput::FromRecord(const graphql::Record& record) {
  return {.kind = record.Required<std::string>("kind"), .name = record.Required<std::string>("name")};
}

std::optional<std::vector<TagInput>> TagInputs(const graphql::Record& record, std::string_view name) {
  auto records = record.Optional<std::vector<graphql::Record>>(name);
  // Absence is kept apart from an empty list here; ToTags later turns both into no tags.
  if (!records) return std::nullopt;
  std::vector<TagInput> tags;
  tags.reserve(records->size());
  for (const graphql::Record& tag : *records) tags.push_back(TagInput::FromRecord(tag));
  return tags;
}

story::Tag ToTag(const TagInput& input) { return {.Kind = input.kind, .Name = input.name}; }

std::vector<story::Tag> ToTags(const std::optional<std::vector<TagInput>>& inputs) {
  std::vector<story::Tag> tags;
  if (!inputs) return tags;
  tags.reserve(inputs->size());
  for (const TagInput& input : *inputs) tags.push_back(ToTag(input));
  return tags;
}

base::Result<base::Time> ParseTimeOrZero(const std::optional<std::string>& text) {
  // Absence is a success, so callers can tell it from a text that fails to parse.
  if (!text) return base::Time{};
  return base::ParseRFC3339(*text);
}

base::Result<std::optional<base::Time>> ParseOptionalTime(const std::optional<std::string>& text) {
  // The explicit type makes this a successful result that holds no time, not an error.
  if (!text) return std::optional<base::Time>{};
  auto parsed = base::ParseRFC3339(*text);
  if (!parsed) return base::Fail(parsed.error());
  return std::optional<base::Time>(*parsed);
}

}  // namespace taldex::api::resolver
