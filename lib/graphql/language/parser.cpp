/*
 * Turns GraphQL text into syntax tree values by recursive descent. Run validates the bytes, builds
 * a Parser, loads the first token and calls one parse function. That function and the ones it
 * calls share the lexer's current token, and they look one token further where the current one
 * cannot settle the choice. A syntax error or an exceeded limit is thrown as ParseFailure from any
 * depth, and Run catches it and returns it as the error half of std::expected. Names and literals
 * are copied into the tree as strings, so its nodes do not point into the text.
 */
#include "graphql/language/parser.h"

#include <fmt/format.h>

#include "graphql/language/lexer.h"

namespace graphql::language {
namespace {

// Thrown inside the parser only; Parse() turns it back into a value.
struct ParseFailure {
  GraphQLError error;
};

// Exact, case-sensitive match, so `FIELD` is accepted and `field` is not. ParseDirectiveDefinition
// turns a false result into a syntax error.
bool IsDirectiveLocation(std::string_view name) {
  static constexpr std::string_view kLocations[] = {
      "QUERY", "MUTATION", "SUBSCRIPTION", "FIELD", "FRAGMENT_DEFINITION", "FRAGMENT_SPREAD",
      "INLINE_FRAGMENT", "VARIABLE_DEFINITION", "SCHEMA", "SCALAR", "OBJECT", "FIELD_DEFINITION",
      "ARGUMENT_DEFINITION", "INTERFACE", "UNION", "ENUM", "ENUM_VALUE", "INPUT_OBJECT",
      "INPUT_FIELD_DEFINITION"};
  for (std::string_view location : kLocations)
    if (location == name) return true;
  return false;
}

// Each production is entered with its first token current and returns with the first token after
// it current. A new parse function must keep to this, because its callers peek straight after it
// returns.
class Parser {
 public:
  // Neither argument is copied here: the options are held by reference and the body is a view, so
  // both must outlive the parser.
  Parser(std::string_view body, const ParseOptions& options)
      : lexer_(body, options.comment_descriptions), options_(options) {}

  // Must run once before any parse function, since until then there is no real token to peek at.
  // It can throw ParseFailure, so it belongs inside Run's try block.
  void Start() { Advance(); }

  // Document : Definition+
  Document ParseDocument() {
    Document document;
    Mark start = Here();
    // The body runs before the EOF test, so an empty document fails in ParseDefinition with an
    // unexpected <EOF> instead of giving an empty tree.
    do {
      document.definitions.push_back(ParseDefinition());
    } while (!Peek(TokenKind::kEOF));
    document.loc = Loc(start);
    // Widens the document to the very start of the text, so blank space and comments before the
    // first definition fall inside it. The end stays as Loc set it.
    document.loc.start = 0;
    document.loc.line = 1;
    document.loc.column = 1;
    return document;
  }

  Value ParseStandaloneValue() {
    // Passing false lets variables appear in the value.
    Value value = ParseValueLiteral(false);
    // Rejects leftovers: for `1 2` the value parses as 1, then this fails at the 2.
    Expect(TokenKind::kEOF);
    return value;
  }

  TypeRef ParseStandaloneType() {
    TypeRef type = ParseTypeReference();
    Expect(TokenKind::kEOF);
    return type;
  }

 private:
  // --- token helpers -------------------------------------------------------

  const Token& Current() const { return lexer_.token(); }
  bool Peek(TokenKind kind) const { return Current().kind == kind; }
  // Keywords arrive from the lexer as plain names, so they are recognised by their text. A quoted
  // "type" is a string token and does not match.
  bool PeekKeyword(std::string_view word) const { return Peek(TokenKind::kName) && Current().raw == word; }

  // Being noreturn lets value-returning functions end in a failure without a return statement. The
  // position is a byte offset into the body.
  [[noreturn]] void Fail(uint32_t position, std::string description) const {
    throw ParseFailure{SyntaxError(lexer_.body(), position, description)};
  }
  // Differs from Fail in setting error.limit, by which a caller can tell an exceeded limit from
  // malformed text.
  [[noreturn]] void FailLimit(uint32_t position, std::string description) const {
    GraphQLError error = SyntaxError(lexer_.body(), position, description);
    error.limit = true;
    throw ParseFailure{std::move(error)};
  }
  // Takes its position from the token it is given, which may be a lookahead or a saved copy and
  // not the current one.
  [[noreturn]] void Unexpected(const Token& token) const {
    Fail(token.start, fmt::format("Unexpected {}.", token.Description()));
  }
  [[noreturn]] void Unexpected() const { Unexpected(Current()); }

  // The one place where the lexer moves on, so the token limit cannot be bypassed. References
  // obtained from Current() must not be relied on for the old token afterwards.
  void Advance() {
    auto advanced = lexer_.Advance();
    if (!advanced) throw ParseFailure{std::move(advanced.error())};
    // Comments count as tokens: a document of comment lines is no cheaper to read.
    if (Current().kind != TokenKind::kEOF) ++token_count_;
    // The limit is inclusive. With max_tokens 3, `{ a }` passes, as EOF adds nothing to the count,
    // while `{ a b }` fails at its closing brace, the fourth token. The test also runs at EOF,
    // where token_count_ stands still but comments read on the way may have raised the sum.
    if (options_.max_tokens > 0 && token_count_ + lexer_.comments_read() > options_.max_tokens)
      FailLimit(Current().start,
                fmt::format("Document contains more than {} tokens. Parsing aborted.", options_.max_tokens));
  }

  // Reads the next token and leaves the current one in place. It does not touch token_count_; the
  // token is counted when Advance reaches it.
  const Token& Lookahead() {
    auto next = lexer_.Lookahead();
    if (!next) throw ParseFailure{std::move(next.error())};
    return **next;
  }

  Token Expect(TokenKind kind) {
    if (!Peek(kind))
      Fail(Current().start,
           fmt::format("Expected {}, found {}.", TokenKindDescription(kind), Current().Description()));
    // Copied before advancing, because Current() refers to the lexer's own token. The copy lets
    // callers use the text and position of a token already passed.
    Token token = Current();
    Advance();
    return token;
  }

  // On a mismatch nothing is consumed and no error is raised. List loops use it on the closing
  // token, so the call that ends the loop also steps over the bracket.
  bool ExpectOptional(TokenKind kind) {
    if (!Peek(kind)) return false;
    Advance();
    return true;
  }

  void ExpectKeyword(std::string_view word) {
    if (!PeekKeyword(word))
      Fail(Current().start, fmt::format("Expected \"{}\", found {}.", word, Current().Description()));
    Advance();
  }

  bool ExpectOptionalKeyword(std::string_view word) {
    if (!PeekKeyword(word)) return false;
    Advance();
    return true;
  }

  // Where a node begins; Loc() closes it at the last token read.
  struct Mark {
    uint32_t start, line, column;
  };
  // Call it before consuming anything of the node, or the node's location starts too late.
  Mark Here() const { return Mark{Current().start, Current().line, Current().column}; }
  // Call it after the node's last token has been consumed, since the end offset is taken from the
  // lexer at that moment.
  Location Loc(const Mark& start) const {
    return Location{start.start, lexer_.last_token().end, start.line, start.column};
  }

  // Bounds recursion; every nesting production holds one.
  class DepthGuard {
   public:
    // Counts the level before testing it, so max_depth itself is still allowed. With max_depth 1,
    // `{ a }` parses and `{ a { b } }` fails at the second brace, where depth_ becomes 2. If the
    // constructor throws, the destructor does not run and depth_ stays raised, which has no effect
    // because the failure ends the parse.
    explicit DepthGuard(Parser& parser) : parser_(parser) {
      if (++parser_.depth_ > parser_.options_.max_depth)
        parser_.FailLimit(parser_.Current().start,
                          fmt::format("Document is nested more than {} levels deep. Parsing aborted.",
                                      parser_.options_.max_depth));
    }
    ~DepthGuard() { --parser_.depth_; }
    // A copy would lower depth_ a second time when destroyed, so copying is disabled.
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

   private:
    Parser& parser_;
  };

  // --- names and definitions ----------------------------------------------

  Name ParseName() {
    Token token = Expect(TokenKind::kName);
    // Accepts keywords too, so a field may be called `type` or `query`. The text is copied into an
    // owned string because raw is a view into the source.
    return Name{std::string(token.raw), Location{token.start, token.end, token.line, token.column}};
  }

  // Picks the production from the first word, looking past a string description if there is one.
  // Nothing is consumed here, so the chosen function reads the description itself and its location
  // starts there.
  Definition ParseDefinition() {
    if (Peek(TokenKind::kBraceL)) return Definition{ParseOperationDefinition()};
    bool has_description = PeekDescription();
    const Token& keyword = has_description ? Lookahead() : Current();
    if (keyword.kind == TokenKind::kName) {
      std::string_view word = keyword.raw;
      if (word == "schema") return Definition{ParseSchemaDefinition()};
      if (word == "scalar") return Definition{ParseTypeDefinition(TypeDefinitionKind::kScalar)};
      if (word == "type") return Definition{ParseTypeDefinition(TypeDefinitionKind::kObject)};
      if (word == "interface") return Definition{ParseTypeDefinition(TypeDefinitionKind::kInterface)};
      if (word == "union") return Definition{ParseTypeDefinition(TypeDefinitionKind::kUnion)};
      if (word == "enum") return Definition{ParseTypeDefinition(TypeDefinitionKind::kEnum)};
      if (word == "input") return Definition{ParseTypeDefinition(TypeDefinitionKind::kInputObject)};
      if (word == "directive") return Definition{ParseDirectiveDefinition()};
      // Placed after the type-system words, which may carry a description. Whatever other name
      // follows one, such as `query`, `fragment`, `extend` or an unknown word, ends here, and the
      // error points at the description instead of the word.
      if (has_description)
        Fail(Current().start, "Unexpected description, descriptions are supported only on type definitions.");
      if (word == "query" || word == "mutation" || word == "subscription")
        return Definition{ParseOperationDefinition()};
      if (word == "fragment") return Definition{ParseFragmentDefinition()};
      if (word == "extend") return ParseTypeSystemExtension();
    } else if (has_description && keyword.kind == TokenKind::kBraceL) {
      Fail(Current().start, "Unexpected description, descriptions are supported only on type definitions.");
    }
    // Reached for an unknown word, or for a token that cannot start a definition. After a
    // description it reports the token that follows it.
    Unexpected(keyword);
  }

  // --- operations (section 2.3) -------------------------------------------

  // OperationDefinition : SelectionSet | OperationType Name? VariableDefinitions? Directives? SelectionSet
  OperationDefinition ParseOperationDefinition() {
    Mark start = Here();
    OperationDefinition operation;
    // The shorthand form `{ a }` has no operation word, so the operation type keeps its default.
    // The brace is only peeked at, since ParseSelectionSet expects to consume it.
    if (Peek(TokenKind::kBraceL)) {
      operation.selection_set = ParseSelectionSet();
      operation.loc = Loc(start);
      return operation;
    }
    operation.operation = ParseOperationType();
    if (Peek(TokenKind::kName)) operation.name = ParseName();
    operation.variables = ParseVariableDefinitions();
    operation.directives = ParseDirectives(false);
    operation.selection_set = ParseSelectionSet();
    operation.loc = Loc(start);
    return operation;
  }

  // OperationType : one of query mutation subscription
  OperationType ParseOperationType() {
    // Consumes the name before checking it. The saved copy keeps its own position, so in `schema {
    // foo: A }` the error still points at `foo`.
    Token token = Expect(TokenKind::kName);
    if (token.raw == "query") return OperationType::kQuery;
    if (token.raw == "mutation") return OperationType::kMutation;
    if (token.raw == "subscription") return OperationType::kSubscription;
    Unexpected(token);
  }

  // VariableDefinitions : ( VariableDefinition+ )
  std::vector<VariableDefinition> ParseVariableDefinitions() {
    std::vector<VariableDefinition> out;
    if (!ExpectOptional(TokenKind::kParenL)) return out;
    // Testing after the body demands at least one entry: `query Q() { a }` fails because a `$` is
    // expected where the `)` stands.
    do {
      out.push_back(ParseVariableDefinition());
    } while (!ExpectOptional(TokenKind::kParenR));
    return out;
  }

  // VariableDefinition : Variable : Type DefaultValue? Directives[Const]?
  VariableDefinition ParseVariableDefinition() {
    Mark start = Here();
    VariableDefinition definition;
    definition.variable = ParseVariableName();
    Expect(TokenKind::kColon);
    definition.type = ParseTypeReference();
    // Defaults are constant, so `$a: Int = $b` is rejected. The directives on a variable
    // definition follow the same rule.
    if (ExpectOptional(TokenKind::kEquals)) definition.default_value = ParseValueLiteral(true);
    definition.directives = ParseDirectives(true);
    definition.loc = Loc(start);
    return definition;
  }

  // Variable : $ Name (the name's location covers the "$")
  Name ParseVariableName() {
    Mark start = Here();
    Expect(TokenKind::kDollar);
    Name name = ParseName();
    // ParseName located the name alone, so the location is replaced by one starting at the `$`.
    // The stored text still lacks the `$`.
    name.loc = Loc(start);
    return name;
  }

  // SelectionSet : { Selection+ }
  SelectionSet ParseSelectionSet() {
    // Held until the set is closed, so depth counts enclosing sets and not siblings: `{ a { x } b
    // { y } }` reaches depth 2, not 3.
    DepthGuard guard(*this);
    Mark start = Here();
    SelectionSet set;
    Expect(TokenKind::kBraceL);
    do {
      set.selections.push_back(ParseSelection());
    } while (!ExpectOptional(TokenKind::kBraceR));
    set.loc = Loc(start);
    return set;
  }

  // Selection : Field | FragmentSpread | InlineFragment
  Selection ParseSelection() {
    if (Peek(TokenKind::kSpread)) return ParseFragment();
    return Selection{ParseField()};
  }

  // Field : Alias? Name Arguments? Directives? SelectionSet?
  Field ParseField() {
    Mark start = Here();
    Field field;
    // Whether this is an alias is known only from the next token. In `a: b` the colon makes `a`
    // the alias and `b` the name; in a plain `a` the name is moved into place with no need for
    // lookahead.
    Name name_or_alias = ParseName();
    if (ExpectOptional(TokenKind::kColon)) {
      field.alias = std::move(name_or_alias);
      field.name = ParseName();
    } else {
      field.name = std::move(name_or_alias);
    }
    field.arguments = ParseArguments(false);
    field.directives = ParseDirectives(false);
    // A field without braces is a leaf and keeps the default selection_set. An empty pair of
    // braces is an error, because ParseSelectionSet wants at least one selection.
    if (Peek(TokenKind::kBraceL)) field.selection_set = ParseSelectionSet();
    field.loc = Loc(start);
    return field;
  }

  // Arguments[Const] : ( Argument[?Const]+ )
  std::vector<Argument> ParseArguments(bool is_const) {
    std::vector<Argument> out;
    if (!ExpectOptional(TokenKind::kParenL)) return out;
    do {
      Mark start = Here();
      Argument argument;
      argument.name = ParseName();
      Expect(TokenKind::kColon);
      argument.value = ParseValueLiteral(is_const);
      argument.loc = Loc(start);
      out.push_back(std::move(argument));
    } while (!ExpectOptional(TokenKind::kParenR));
    return out;
  }

  // FragmentSpread : ... FragmentName Directives?
  // InlineFragment : ... TypeCondition? Directives? SelectionSet
  Selection ParseFragment() {
    Mark start = Here();
    Expect(TokenKind::kSpread);
    // The word `on` decides the form. `... on User { id }` is an inline fragment with a type,
    // `...userParts` is a spread, and `... @include(if: $x) { id }` or `... { id }` is an inline
    // fragment without a type.
    bool has_type_condition = ExpectOptionalKeyword("on");
    if (!has_type_condition && Peek(TokenKind::kName)) {
      FragmentSpread spread;
      spread.name = ParseFragmentName();
      spread.directives = ParseDirectives(false);
      spread.loc = Loc(start);
      return Selection{std::move(spread)};
    }
    InlineFragment fragment;
    if (has_type_condition) fragment.type_condition = ParseName();
    fragment.directives = ParseDirectives(false);
    fragment.selection_set = ParseSelectionSet();
    fragment.loc = Loc(start);
    return Selection{std::move(fragment)};
  }

  // FragmentDefinition : fragment FragmentName TypeCondition Directives? SelectionSet
  FragmentDefinition ParseFragmentDefinition() {
    Mark start = Here();
    ExpectKeyword("fragment");
    FragmentDefinition fragment;
    fragment.name = ParseFragmentName();
    ExpectKeyword("on");
    fragment.type_condition = ParseName();
    fragment.directives = ParseDirectives(false);
    fragment.selection_set = ParseSelectionSet();
    fragment.loc = Loc(start);
    return fragment;
  }

  // FragmentName : Name but not `on`
  Name ParseFragmentName() {
    // Matters for definitions such as `fragment on on User { id }`. When ParseFragment calls this,
    // a leading `on` has already been consumed.
    if (PeekKeyword("on")) Unexpected();
    return ParseName();
  }

  // --- values (section 2.9) -----------------------------------------------

  Value ParseValueLiteral(bool is_const) {
    // This reference follows the lexer, so each branch must copy what it needs before calling
    // Advance.
    const Token& token = Current();
    Value value;
    // The final location for single-token values. Lists, objects and variables span more than one
    // token and replace it below.
    value.loc = Location{token.start, token.end, token.line, token.column};
    switch (token.kind) {
      case TokenKind::kBracketL: {
        DepthGuard guard(*this);
        Mark start = Here();
        Advance();
        // The closing bracket is tested before each item, so `[]` gives an empty list. If the text
        // ends early, the nested call meets EOF and fails.
        value.kind = ValueKind::kList;
        while (!ExpectOptional(TokenKind::kBracketR)) value.list.push_back(ParseValueLiteral(is_const));
        value.loc = Loc(start);
        return value;
      }
      case TokenKind::kBraceL: {
        DepthGuard guard(*this);
        Mark start = Here();
        Advance();
        value.kind = ValueKind::kObject;
        // `{}` is valid here, unlike an empty selection set. Fields are kept in source order and
        // repeated names are not checked, so `{a: 1, a: 2}` yields two entries.
        while (!ExpectOptional(TokenKind::kBraceR)) {
          Mark field_start = Here();
          ObjectField field;
          field.name = ParseName();
          Expect(TokenKind::kColon);
          field.value = ParseValueLiteral(is_const);
          field.loc = Loc(field_start);
          value.fields.push_back(std::move(field));
        }
        value.loc = Loc(start);
        return value;
      }
      case TokenKind::kInt:
      case TokenKind::kFloat:
        value.kind = token.kind == TokenKind::kInt ? ValueKind::kInt : ValueKind::kFloat;
        // Numbers stay as written and are not converted, so no range check takes place here and
        // `1e3` remains the text `1e3`.
        value.text = std::string(token.raw);
        Advance();
        return value;
      case TokenKind::kString:
      case TokenKind::kBlockString:
        value.kind = ValueKind::kString;
        value.block = token.kind == TokenKind::kBlockString;
        // Uses the decoded value and not raw, so the quotes and escapes of the source are already
        // resolved.
        value.text = token.value;
        Advance();
        return value;
      case TokenKind::kName:
        if (token.raw == "true" || token.raw == "false") {
          value.kind = ValueKind::kBoolean;
          value.boolean = token.raw == "true";
        } else if (token.raw == "null") {
          value.kind = ValueKind::kNull;
        } else {
          // Any name other than true, false and null is taken as an enum value. Whether such a
          // value exists is not checked here.
          value.kind = ValueKind::kEnum;
          value.text = std::string(token.raw);
        }
        Advance();
        return value;
      case TokenKind::kDollar:
        if (is_const) {
          // Saved before moving on, because the message needs the following name while the error
          // must point at the `$`. For `$x` it reads: Unexpected variable "$x" in constant value.
          // With no name after it, the `$` itself is reported.
          Token dollar = Current();
          Advance();
          if (Peek(TokenKind::kName))
            Fail(dollar.start, fmt::format("Unexpected variable \"${}\" in constant value.", Current().raw));
          Unexpected(dollar);
        }
        value.kind = ValueKind::kVariable;
        {
          Name name = ParseVariableName();
          value.text = std::move(name.value);
          value.loc = name.loc;
        }
        return value;
      default:
        Unexpected();
    }
  }

  // --- directives (section 2.12) ------------------------------------------

  std::vector<Directive> ParseDirectives(bool is_const) {
    // Returns an empty list when there is no `@`. Repeated directives are all kept in source
    // order. is_const governs the arguments alone.
    std::vector<Directive> out;
    while (Peek(TokenKind::kAt)) {
      Mark start = Here();
      Advance();
      Directive directive;
      directive.name = ParseName();
      directive.arguments = ParseArguments(is_const);
      directive.loc = Loc(start);
      out.push_back(std::move(directive));
    }
    return out;
  }

  // --- types (section 2.11) -----------------------------------------------

  // Type : NamedType | ListType | NonNullType
  TypeRef ParseTypeReference() {
    // A named type takes a level as well as each pair of brackets, so `[[Int]]` needs three. A `!`
    // adds none, since it is handled in the same call.
    DepthGuard guard(*this);
    Mark start = Here();
    TypeRef type;
    if (ExpectOptional(TokenKind::kBracketL)) {
      TypeRef inner = ParseTypeReference();
      Expect(TokenKind::kBracketR);
      type.kind = TypeRefKind::kList;
      type.of = Box<TypeRef>(std::move(inner));
    } else {
      type.name = ParseName();
    }
    // Set before the `!` is looked for, so the inner type's location leaves it out and the
    // non-null wrapper's location includes it.
    type.loc = Loc(start);
    // Wraps whatever was just read: `[String!]!` becomes non-null of list of non-null of String.
    // One `!` is taken per call, so the second in `Int!!` is left for the caller, which has no use
    // for it and fails.
    if (ExpectOptional(TokenKind::kBang)) {
      TypeRef non_null;
      non_null.kind = TypeRefKind::kNonNull;
      non_null.of = Box<TypeRef>(std::move(type));
      non_null.loc = Loc(start);
      return non_null;
    }
    return type;
  }

  // --- type system (section 3) --------------------------------------------

  bool PeekDescription() const { return Peek(TokenKind::kString) || Peek(TokenKind::kBlockString); }

  // Description : StringValue; else the `#` comment lines directly above.
  std::optional<std::string> ParseDescription() {
    // A string wins over comments when both are present. It is consumed, while the comment route
    // below consumes nothing, so the caller finds its keyword or name current either way.
    if (PeekDescription()) {
      std::string text = Current().value;
      Advance();
      return text;
    }
    return CommentDescription(Current());
  }

  // Joins the comment lines attached to the token with newlines. For `# A`, `#` and `#  B` the
  // result is "A", an empty line and " B": one leading space is dropped per line, so deeper
  // indentation survives, and blank lines in the middle are kept.
  std::optional<std::string> CommentDescription(const Token& token) const {
    if (!options_.comment_descriptions || token.comments_count == 0) return std::nullopt;
    std::vector<std::string_view> lines;
    for (uint32_t i = 0; i < token.comments_count; ++i) {
      std::string_view line = lexer_.comments()[token.comments_begin + i].text;
      if (line.starts_with(' ')) line.remove_prefix(1);
      while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
      lines.push_back(line);
    }
    // Blank comment lines at either end are only spacing.
    while (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    // Comments made up of nothing but blank lines count as no description, not as an empty one.
    if (lines.empty()) return std::nullopt;
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) text += '\n';
      text += lines[i];
    }
    return text;
  }

  // SchemaDefinition : Description? schema Directives[Const]? { RootOperationTypeDefinition+ }
  SchemaDefinition ParseSchemaDefinition() {
    // Taken before the description, so a string description lies inside the node's location. A
    // comment description does not, as comments are not tokens the parser stops at.
    Mark start = Here();
    SchemaDefinition schema;
    schema.description = ParseDescription();
    ExpectKeyword("schema");
    schema.directives = ParseDirectives(true);
    Expect(TokenKind::kBraceL);
    // A definition must list at least one root operation, whereas an extension may leave out the
    // whole block.
    do {
      schema.operation_types.push_back(ParseRootOperationType());
    } while (!ExpectOptional(TokenKind::kBraceR));
    schema.loc = Loc(start);
    return schema;
  }

  RootOperationTypeDefinition ParseRootOperationType() {
    Mark start = Here();
    RootOperationTypeDefinition root;
    root.operation = ParseOperationType();
    Expect(TokenKind::kColon);
    root.type = ParseName();
    root.loc = Loc(start);
    return root;
  }

  TypeDefinition ParseTypeDefinition(TypeDefinitionKind kind) {
    Mark start = Here();
    TypeDefinition type;
    type.kind = kind;
    type.description = ParseDescription();
    // ParseDefinition has already seen this word, perhaps behind a description. The keyword comes
    // from TypeDefinitionKeyword, so that table and the dispatch there must agree.
    ExpectKeyword(TypeDefinitionKeyword(kind));
    type.name = ParseName();
    ParseTypeDefinitionBody(type);
    type.loc = Loc(start);
    return type;
  }

  // The part after the name, shared by definitions and extensions.
  void ParseTypeDefinitionBody(TypeDefinition& type) {
    // Every part is optional, so a bare `type Foo` parses. The order is fixed: interfaces come
    // before directives, and directives before the members. Braces, once opened, need at least one
    // entry.
    switch (type.kind) {
      case TypeDefinitionKind::kScalar:
        type.directives = ParseDirectives(true);
        break;
      case TypeDefinitionKind::kObject:
      case TypeDefinitionKind::kInterface:
        type.interfaces = ParseImplementsInterfaces();
        type.directives = ParseDirectives(true);
        type.fields = ParseFieldsDefinition();
        break;
      case TypeDefinitionKind::kUnion:
        type.directives = ParseDirectives(true);
        if (ExpectOptional(TokenKind::kEquals)) {
          // Allows a leading pipe, so `= | A | B` and `= A | B` give the same two members. After
          // the equals sign at least one name is required.
          ExpectOptional(TokenKind::kPipe);
          do {
            type.union_members.push_back(ParseName());
          } while (ExpectOptional(TokenKind::kPipe));
        }
        break;
      case TypeDefinitionKind::kEnum:
        type.directives = ParseDirectives(true);
        if (ExpectOptional(TokenKind::kBraceL)) {
          do {
            type.enum_values.push_back(ParseEnumValueDefinition());
          } while (!ExpectOptional(TokenKind::kBraceR));
        }
        break;
      case TypeDefinitionKind::kInputObject:
        type.directives = ParseDirectives(true);
        if (ExpectOptional(TokenKind::kBraceL)) {
          do {
            type.input_fields.push_back(ParseInputValueDefinition());
          } while (!ExpectOptional(TokenKind::kBraceR));
        }
        break;
    }
  }

  // ImplementsInterfaces : implements &? NamedType (& NamedType)*
  std::vector<Name> ParseImplementsInterfaces() {
    std::vector<Name> out;
    if (!ExpectOptionalKeyword("implements")) return out;
    ExpectOptional(TokenKind::kAmp);
    // Continues only across `&`. In `type T implements A B`, the `B` is left unread, the
    // definition of T ends, and ParseDefinition then rejects `B`.
    do {
      out.push_back(ParseName());
    } while (ExpectOptional(TokenKind::kAmp));
    return out;
  }

  // FieldsDefinition : { FieldDefinition+ }
  std::vector<FieldDefinition> ParseFieldsDefinition() {
    std::vector<FieldDefinition> out;
    if (!ExpectOptional(TokenKind::kBraceL)) return out;
    do {
      out.push_back(ParseFieldDefinition());
    } while (!ExpectOptional(TokenKind::kBraceR));
    return out;
  }

  // FieldDefinition : Description? Name ArgumentsDefinition? : Type Directives[Const]?
  FieldDefinition ParseFieldDefinition() {
    Mark start = Here();
    FieldDefinition field;
    // Must come before the name is read, because comments are attached to the token that is
    // current at this point.
    field.description = ParseDescription();
    field.name = ParseName();
    field.arguments = ParseArgumentDefinitions();
    Expect(TokenKind::kColon);
    field.type = ParseTypeReference();
    field.directives = ParseDirectives(true);
    field.loc = Loc(start);
    return field;
  }

  // ArgumentsDefinition : ( InputValueDefinition+ ), or `()` when allowed.
  std::vector<InputValueDefinition> ParseArgumentDefinitions() {
    std::vector<InputValueDefinition> out;
    if (!ExpectOptional(TokenKind::kParenL)) return out;
    // With the option off, the `)` is not consumed and the loop fails on it for want of a name.
    // This function serves both field and directive definitions, so the option covers both.
    if (options_.allow_empty_argument_definitions && ExpectOptional(TokenKind::kParenR)) return out;
    do {
      out.push_back(ParseInputValueDefinition());
    } while (!ExpectOptional(TokenKind::kParenR));
    return out;
  }

  // InputValueDefinition : Description? Name : Type DefaultValue? Directives[Const]?
  InputValueDefinition ParseInputValueDefinition() {
    Mark start = Here();
    InputValueDefinition input;
    input.description = ParseDescription();
    input.name = ParseName();
    Expect(TokenKind::kColon);
    input.type = ParseTypeReference();
    if (ExpectOptional(TokenKind::kEquals)) input.default_value = ParseValueLiteral(true);
    input.directives = ParseDirectives(true);
    input.loc = Loc(start);
    return input;
  }

  // EnumValueDefinition : Description? EnumValue Directives[Const]?
  EnumValueDefinition ParseEnumValueDefinition() {
    Mark start = Here();
    EnumValueDefinition value;
    value.description = ParseDescription();
    // These words lex as ordinary names, so ParseName would accept them. ParseValueLiteral reads
    // them as booleans or null, so an enum value named `true` could never be written as a value.
    if (PeekKeyword("true") || PeekKeyword("false") || PeekKeyword("null"))
      Fail(Current().start, fmt::format("{} is reserved and cannot be used for an enum value.", Current().Description()));
    value.name = ParseName();
    value.directives = ParseDirectives(true);
    value.loc = Loc(start);
    return value;
  }

  // DirectiveDefinition : Description? directive @ Name ArgumentsDefinition? repeatable? on DirectiveLocations
  DirectiveDefinition ParseDirectiveDefinition() {
    Mark start = Here();
    DirectiveDefinition directive;
    directive.description = ParseDescription();
    ExpectKeyword("directive");
    Expect(TokenKind::kAt);
    directive.name = ParseName();
    directive.arguments = ParseArgumentDefinitions();
    directive.repeatable = ExpectOptionalKeyword("repeatable");
    ExpectKeyword("on");
    ExpectOptional(TokenKind::kPipe);
    do {
      // Kept because ParseName moves past the word before it is checked. The error for an unknown
      // location then points at that word and not at the token after it.
      Token token = Current();
      Name location = ParseName();
      if (!IsDirectiveLocation(location.value)) Unexpected(token);
      directive.locations.push_back(std::move(location));
    } while (ExpectOptional(TokenKind::kPipe));
    directive.loc = Loc(start);
    return directive;
  }

  // TypeSystemExtension : SchemaExtension | TypeExtension
  Definition ParseTypeSystemExtension() {
    Mark start = Here();
    // The current token is `extend`, and the next one selects the kind. Nothing is consumed until
    // a kind matches, so the failure at the end can still use this reference.
    const Token& keyword = Lookahead();
    if (keyword.kind != TokenKind::kName) Unexpected(keyword);
    // A view into the source text, so it does not depend on the lexer's token staying put.
    std::string_view word = keyword.raw;
    if (word == "schema") {
      ExpectKeyword("extend");
      ExpectKeyword("schema");
      SchemaDefinition schema;
      schema.extension = true;
      schema.directives = ParseDirectives(true);
      if (ExpectOptional(TokenKind::kBraceL)) {
        do {
          schema.operation_types.push_back(ParseRootOperationType());
        } while (!ExpectOptional(TokenKind::kBraceR));
      }
      // An extension has to add something. A bare `extend schema` fails here, and the error names
      // the token after it.
      if (schema.directives.empty() && schema.operation_types.empty()) Unexpected();
      schema.loc = Loc(start);
      return Definition{std::move(schema)};
    }
    static constexpr std::pair<std::string_view, TypeDefinitionKind> kKinds[] = {
        {"scalar", TypeDefinitionKind::kScalar},   {"type", TypeDefinitionKind::kObject},
        {"interface", TypeDefinitionKind::kInterface}, {"union", TypeDefinitionKind::kUnion},
        {"enum", TypeDefinitionKind::kEnum},       {"input", TypeDefinitionKind::kInputObject}};
    for (const auto& [name, kind] : kKinds) {
      if (word != name) continue;
      ExpectKeyword("extend");
      // Skips the kind word, which the comparison above has already matched.
      Advance();
      TypeDefinition type;
      type.kind = kind;
      type.extension = true;
      type.name = ParseName();
      ParseTypeDefinitionBody(type);
      // Covers all the lists the shared body can fill, so `extend type Foo` alone is an error. A
      // new kind of member must be added here too, or an extension holding nothing else would be
      // refused.
      if (type.interfaces.empty() && type.directives.empty() && type.fields.empty() &&
          type.union_members.empty() && type.enum_values.empty() && type.input_fields.empty())
        Unexpected();
      type.loc = Loc(start);
      return Definition{std::move(type)};
    }
    Unexpected(keyword);
  }

  Lexer lexer_;
  // A reference, valid for the length of Run, whose caller owns the options.
  const ParseOptions& options_;
  // Leaves out EOF and comments; Advance adds the comment count when it tests the limit.
  size_t token_count_ = 0;
  // Number of DepthGuards currently alive, shared by selection sets, values and types.
  size_t depth_ = 0;
};

// The single way into Parser. UTF-8 is checked before any lexing, and the error is placed at the
// offset the check returned. The catch handles ParseFailure and nothing else, so other exceptions,
// such as std::bad_alloc, reach the caller. The result type follows from what the callback
// returns.
template <class F>
auto Run(std::string_view body, const ParseOptions& options, F&& parse)
    -> std::expected<decltype(parse(std::declval<Parser&>())), GraphQLError> {
  if (auto valid = ValidateUtf8(body); !valid)
    return std::unexpected(SyntaxError(body, valid.error(), "Invalid UTF-8 byte sequence."));
  try {
    Parser parser(body, options);
    parser.Start();
    return parse(parser);
  } catch (ParseFailure& failure) {
    return std::unexpected(std::move(failure.error));
  }
}

}  // namespace

const char* OperationTypeName(OperationType type) {
  switch (type) {
    case OperationType::kQuery: return "query";
    case OperationType::kMutation: return "mutation";
    case OperationType::kSubscription: return "subscription";
  }
  // Reached only if the value matches no enumerator, for example after a cast.
  return "query";
}

// The parser depends on these strings as well: ParseTypeDefinition requires the returned word in
// the source. Note that kObject maps to `type` and kInputObject to `input`.
const char* TypeDefinitionKeyword(TypeDefinitionKind kind) {
  switch (kind) {
    case TypeDefinitionKind::kScalar: return "scalar";
    case TypeDefinitionKind::kObject: return "type";
    case TypeDefinitionKind::kInterface: return "interface";
    case TypeDefinitionKind::kUnion: return "union";
    case TypeDefinitionKind::kEnum: return "enum";
    case TypeDefinitionKind::kInputObject: return "input";
  }
  return "type";
}

// The explicit return type makes the lambda yield a reference; without it, the location would be
// copied and the function would return a dangling reference. The result is valid while this
// Selection lives and keeps its node.
const Location& Selection::loc() const {
  return std::visit([](const auto& node) -> const Location& { return node.loc; }, node);
}

const Location& Definition::loc() const {
  return std::visit([](const auto& definition) -> const Location& { return definition.loc; }, node);
}

// The source must not be null, as its body is read at once. The pointer is moved into the document
// after parsing, because the parser's view of the body needs it until then. On failure, no
// document holds it.
std::expected<Document, GraphQLError> Parse(std::shared_ptr<const Source> source, const ParseOptions& options) {
  auto document = Run(source->body, options, [](Parser& parser) { return parser.ParseDocument(); });
  if (document) document->source = std::move(source);
  return document;
}

// Copies the text into a new Source, so the document does not depend on the caller's buffer. The
// source keeps its default name.
std::expected<Document, GraphQLError> Parse(std::string_view text, const ParseOptions& options) {
  return Parse(std::make_shared<const Source>(Source{std::string(text)}), options);
}

// Parses the caller's text directly, without creating a Source. The whole text must be one value,
// so empty input is an error.
std::expected<Value, GraphQLError> ParseValue(std::string_view text, const ParseOptions& options) {
  return Run(text, options, [](Parser& parser) { return parser.ParseStandaloneValue(); });
}

// Like ParseValue, it demands that nothing follows: `Int Int` fails at the second name.
std::expected<TypeRef, GraphQLError> ParseType(std::string_view text, const ParseOptions& options) {
  return Run(text, options, [](Parser& parser) { return parser.ParseStandaloneType(); });
}

}  // namespace graphql::language
