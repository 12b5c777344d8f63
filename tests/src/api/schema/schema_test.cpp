// The schema files compiled into the program, their joining into one text,
// and the checks that start-up relies on: the engine accepts the joined text
// with the root resolver, takes the comment lines as descriptions, and refuses
// a root field that the resolver does not answer.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "api/executor.h"
#include "api/resolver/resolver.h"
#include "api/schema/schema.h"
#include "graphql/type/schema.h"

namespace taldex::api::schema {
namespace {

// Counts overlapping matches, since each search resumes one character after the last hit: "aa" in
// "aaa" gives 2. An empty part would match at each position and once more at the end, so the
// caller rules out empty file contents first.
size_t Occurrences(const std::string& text, std::string_view part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(SchemaTest, JoinEndsEveryNonEmptyFileWithALineFeed) {
  struct Case {
    std::string name;
    std::vector<File> files;
    std::string joined;
  };
  // A line feed is added only where a non-empty file lacks one. In the fourth row "type A" gains
  // one, the empty file adds neither text nor a blank line, and "type B" gains one. In the last
  // row the line feed matters for meaning: without it "# A" and "type B" would form a single
  // comment and the type would vanish.
  const std::vector<Case> cases = {
      {"no files", {}, ""},
      {"one file without a final line feed", {{"a", "type A { a: Int }"}}, "type A { a: Int }\n"},
      {"one file with its line feed", {{"a", "type A { a: Int }\n"}}, "type A { a: Int }\n"},
      {"an empty file adds nothing", {{"a", "type A"}, {"e", ""}, {"b", "type B"}}, "type A\ntype B\n"},
      {"a file ending in a blank line keeps it", {{"a", "type A\n\n"}, {"b", "type B"}}, "type A\n\ntype B\n"},
      {"a comment line cannot swallow the next file", {{"a", "# A"}, {"b", "type B"}}, "# A\ntype B\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Join(c.files), c.joined);
  }
}

TEST(SchemaTest, StringHoldsEveryFileOnceEachOnANewLine) {
  const std::vector<std::string_view> listed = Names();
  // The set drops repeated names, so comparing its size with the number of files below shows
  // duplicates: two files sharing a name would leave the set one short.
  const std::set<std::string_view> names(listed.begin(), listed.end());
  // These names are a lower bound. A further schema file does not fail this loop, while a removed
  // or renamed one does.
  for (std::string_view name :
       {"root.graphql", "types/change.graphql", "types/channel.graphql", "types/session.graphql", "types/user.graphql",
        "types/character.graphql", "types/log.graphql", "types/post.graphql",
        "types/story.graphql", "types/chapter.graphql", "types/tag.graphql", "types/file.graphql"})
    EXPECT_TRUE(names.contains(name)) << name;
  EXPECT_EQ(names.size(), Files().size()) << "names are unique";

  const std::string text = String();
  size_t total = 0;
  for (const File& file : Files()) {
    SCOPED_TRACE(file.name);
    // Stops here on an empty file, because back() below is undefined on an empty string and an
    // empty part would be counted at every position.
    ASSERT_FALSE(file.contents.empty());
    // Being present exactly once also makes the find() below unambiguous: the position it returns
    // is the place of this file.
    EXPECT_EQ(Occurrences(text, file.contents), 1u);
    const size_t at = text.find(file.contents);
    ASSERT_NE(at, std::string::npos);
    // The test for position 0 has to come first, as the first file has no character before it to
    // look at.
    EXPECT_TRUE(at == 0 || text[at - 1] == '\n') << "begins on a new line";
    EXPECT_EQ(Contents(file.name), file.contents);
    // Mirrors the rule of Join: a file of 10 bytes counts as 10 if it ends in a line feed and as
    // 11 if it does not.
    total += file.contents.size() + (file.contents.back() == '\n' ? 0 : 1);
  }
  // Each file was found once at the start of a line, so an equal total leaves no room for headers,
  // separators or extra blank lines.
  EXPECT_EQ(text.size(), total) << "nothing else in between";
  // An unknown name gives no value at all, which differs from a file whose contents are empty.
  EXPECT_EQ(Contents("types/missing.graphql"), std::nullopt);
  EXPECT_NE(Contents("root.graphql")->find("logout(): Session!"), std::string_view::npos)
      << "logout keeps its empty parentheses";
}

TEST(SchemaTest, TheEngineAcceptsTheSchemaWithTheRootResolverAndItsDescriptions) {
  auto executor = NewExecutor(String(), resolver::Resolver());
  // An ASSERT rather than an EXPECT, since the rest of the test reads the schema through this
  // executor.
  ASSERT_TRUE(executor) << executor.error().message();
  const graphql::Schema& schema = (*executor)->schema();

  ASSERT_NE(schema.query_type(), nullptr);
  ASSERT_NE(schema.mutation_type(), nullptr);
  EXPECT_EQ(schema.subscription_type(), nullptr);
  // Every root field of the schema has its resolver, and every resolver its
  // root field; the descriptions of all fields are checked below.
  const graphql::Bindings bindings = resolver::Resolver().Bindings();
  for (const graphql::Type* root : {schema.query_type(), schema.mutation_type()}) {
    SCOPED_TRACE(root->name());
    // Sets ignore the order of declaration but catch a mismatch in both directions: a declared
    // field without a binding fails, and so does a binding whose field is gone from the schema.
    std::set<std::string> declared, bound;
    for (const auto& field : root->fields()) declared.insert(field.name);
    const auto binding = bindings.objects().find(root->name());
    // A root type without an entry must end the test here, because the end iterator cannot be
    // dereferenced below.
    ASSERT_NE(binding, bindings.objects().end());
    for (const auto& field : binding->second.fields) bound.insert(field.name);
    EXPECT_FALSE(declared.empty());
    EXPECT_EQ(declared, bound);
  }

  // Comment lines above a definition become its description.
  const graphql::Type* channel = schema.FindType("Channel");
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel->description(), "A chat channel in which play happens.");
  EXPECT_EQ(channel->FindField("eventName")->description,
            "The name of the event that the channel belongs to; null for none.");
  const graphql::FieldDef* login = schema.mutation_type()->FindField("login");
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(login->FindArgument("password")->description, "The wiki password.");
  ASSERT_NE(schema.FindType("Change"), nullptr) << "declared though no field returns it";
  for (const graphql::Type* type : schema.types()) {
    // Names beginning with "__" are reserved by GraphQL for introspection. Scalars are skipped as
    // a kind, which covers built-in ones such as Int that no schema file describes, but also
    // leaves a custom scalar unchecked.
    if (type->name().starts_with("__") || type->kind() == graphql::TypeKind::kScalar) continue;
    EXPECT_TRUE(type->description().has_value()) << type->name() << " has a description";
    // Fields, input fields and enum values are visited for each remaining type without a look at
    // its kind; an empty list simply runs no iterations. Only the presence of a description is
    // tested, not its wording.
    for (const auto& field : type->fields()) {
      EXPECT_TRUE(field.description) << type->name() << "." << field.name;
      for (const auto& argument : field.arguments)
        EXPECT_TRUE(argument.description) << type->name() << "." << field.name << "(" << argument.name << ")";
    }
    for (const auto& field : type->input_fields()) EXPECT_TRUE(field.description) << type->name() << "." << field.name;
    for (const auto& value : type->enum_values()) EXPECT_TRUE(value.description) << type->name() << "." << value.name;
  }
  // The enumerations of stories and tags, with the values the model stores.
  struct Enum {
    std::string name;
    std::vector<std::string> values;
  };
  // The values are compared as vectors, so their order counts too: listing "News" before "Info" in
  // the schema would fail although the same names are present.
  const Enum enums[] = {{"StoryCategory", {"Info", "News", "Document", "Background", "Story"}},
                        {"TagKind", {"Organization", "Character", "Location", "Event", "Series"}}};
  for (const Enum& e : enums) {
    SCOPED_TRACE(e.name);
    const graphql::Type* type = schema.FindType(e.name);
    ASSERT_NE(type, nullptr);
    ASSERT_EQ(type->kind(), graphql::TypeKind::kEnum);
    std::vector<std::string> values;
    for (const auto& value : type->enum_values()) values.push_back(value.name);
    EXPECT_EQ(values, e.values);
  }
}

TEST(SchemaTest, ARootFieldWithoutResolverOrABrokenTextIsRefused) {
  std::string unanswered = String();
  // Anchors the extra field on an existing one: the text becomes "archiveSize: Int", a line feed,
  // two spaces and then "session: Session!". Rewording that field in the schema means adapting
  // this search, and the ASSERT below stops before insert() would throw on npos.
  const size_t at = unanswered.find("session: Session!");
  ASSERT_NE(at, std::string::npos);
  unanswered.insert(at, "archiveSize: Int\n  ");
  auto refused = NewExecutor(unanswered, resolver::Resolver());
  ASSERT_FALSE(refused);
  // The message has to name the added field, which ties the refusal to that field and not to some
  // other error in the text.
  EXPECT_NE(refused.error().message().find("archiveSize"), std::string::npos) << refused.error().message();

  // The type is opened and never closed. Only a non-empty message is required here, so the wording
  // of syntax errors may change freely.
  auto broken = NewExecutor(String() + "type Broken {", resolver::Resolver());
  ASSERT_FALSE(broken);
  EXPECT_FALSE(broken.error().message().empty());
}

}  // namespace
}  // namespace taldex::api::schema
