// The lexer: token kinds and values, string escapes and block strings,
// locations in UTF-16 columns, comments kept for descriptions, and its errors
// with graphql-js's texts and positions.
#include "graphql/language/lexer.h"
#include "graphql/language/source.h"

#include <gtest/gtest.h>

namespace graphql::language {
namespace {

// Runs source text through the lexer and compares tokens, locations, comments and errors with
// literal expectations. Most tests go through LexAll, which advances until the end of input or the
// first error and returns what it gathered in this struct. Tests about comments drive the lexer
// themselves, because they need its comment list and counter as well as the tokens. The location
// helpers and the UTF-8 check are called directly on byte strings.
struct Lexed {
  std::vector<Token> tokens;
  std::optional<GraphQLError> error;
};

// Tokens read before an error are kept beside it. The end-of-input token is never stored, so a
// body with one token gives a vector of size one.
Lexed LexAll(std::string_view body) {
  Lexed out;
  Lexer lexer(body);
  while (true) {
    auto advanced = lexer.Advance();
    if (!advanced) {
      out.error = advanced.error();
      return out;
    }
    // This test comes before the push so that the end marker stays out of the result. Without it
    // the loop would not stop on good input.
    if (lexer.token().kind == TokenKind::kEOF) return out;
    out.tokens.push_back(lexer.token());
  }
}

TEST(LexerTest, TokenKindsAndValues) {
  struct Case {
    std::string_view body;
    TokenKind kind;
    std::string_view text;
  };
  const Case cases[] = {
      {"name_1", TokenKind::kName, "name_1"},
      {"_", TokenKind::kName, "_"},
      {"0", TokenKind::kInt, "0"},
      {"-12", TokenKind::kInt, "-12"},
      {"4.5", TokenKind::kFloat, "4.5"},
      {"-1e10", TokenKind::kFloat, "-1e10"},
      {"6.0E-3", TokenKind::kFloat, "6.0E-3"},
      {"123456789012345678901234567890", TokenKind::kInt, "123456789012345678901234567890"},
      {R"("simple")", TokenKind::kString, "simple"},
      {R"("")", TokenKind::kString, ""},
      {R"("quote \" slash \\ \/ \b\f\n\r\t")", TokenKind::kString, "quote \" slash \\ / \b\f\n\r\t"},
      {R"("\u00e9\u{1F600}")", TokenKind::kString, "\xC3\xA9\xF0\x9F\x98\x80"},
      {R"("\uD83D\uDE00")", TokenKind::kString, "\xF0\x9F\x98\x80"},
      {"\"\"\"  block \"\"\"", TokenKind::kBlockString, "  block "},
      {"\"\"\"\n    first\n      second\n    third\n\"\"\"", TokenKind::kBlockString, "first\n  second\nthird"},
      {"\"\"\"escaped \\\"\"\" quotes\"\"\"", TokenKind::kBlockString, "escaped \"\"\" quotes"},
      {"...", TokenKind::kSpread, "..."},
      {"\xEF\xBB\xBF  !", TokenKind::kBang, "!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    Lexed lexed = LexAll(c.body);
    ASSERT_FALSE(lexed.error) << lexed.error->message;
    ASSERT_EQ(lexed.tokens.size(), 1u);
    EXPECT_EQ(lexed.tokens[0].kind, c.kind);
    EXPECT_EQ(lexed.tokens[0].Text(), c.text);
  }
}

TEST(LexerTest, PunctuatorsAndIgnoredCharacters) {
  // Commas, tabs, line ends and the comment produce no tokens, and the three dots produce a single
  // one, so fourteen kinds are expected.
  Lexed lexed = LexAll("! $ & ( ) ... : = @ [ ] { | } ,,, \t\r\n # comment\n");
  std::vector<TokenKind> kinds;
  for (const Token& token : lexed.tokens) kinds.push_back(token.kind);
  EXPECT_EQ(kinds, (std::vector<TokenKind>{TokenKind::kBang, TokenKind::kDollar, TokenKind::kAmp, TokenKind::kParenL,
                                           TokenKind::kParenR, TokenKind::kSpread, TokenKind::kColon,
                                           TokenKind::kEquals, TokenKind::kAt, TokenKind::kBracketL,
                                           TokenKind::kBracketR, TokenKind::kBraceL, TokenKind::kPipe,
                                           TokenKind::kBraceR}));
}

TEST(LexerTest, LinesAndUtf16Columns) {
  Lexed lexed = LexAll("a\r\n  b\rc\n\"\xC3\xA9\xF0\x9F\x98\x80\" d\n\"\"\"x\ny\"\"\" e");
  ASSERT_FALSE(lexed.error);
  std::vector<std::pair<uint32_t, uint32_t>> where;
  for (const Token& token : lexed.tokens) where.emplace_back(token.line, token.column);
  // é is one UTF-16 unit, the emoji two.
  EXPECT_EQ(where, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}, {2, 3}, {3, 1}, {4, 1}, {4, 7}, {5, 1}, {6, 6}}));
}

// Counting on from a known location gives what counting from the start gives.
TEST(LexerTest, LocationsCountedOnFromAKnownOne) {
  const std::string body = "a\r\n  b\rc\n\"\xC3\xA9\xF0\x9F\x98\x80\" d\n# \xC3\xA9\r\n\xEF\xBB\xBF e";
  for (size_t known = 0; known <= body.size(); ++known) {
    // Bytes of the form 10xxxxxx continue a character. A known location has to be at the start of
    // one, so these are skipped as starting points.
    if (known < body.size() && (static_cast<unsigned char>(body[known]) & 0xC0) == 0x80) continue;
    // \r\n is one line end, so the point between its two bytes is no valid place to start counting
    // from either.
    if (known > 0 && body[known - 1] == '\r' && known < body.size() && body[known] == '\n') continue;
    // Offsets are not filtered as starting points are: they also fall inside characters and
    // between \r and \n. The range begins at the known point itself, where nothing is left to
    // count, and includes the end of the body.
    for (size_t offset = known; offset <= body.size(); ++offset)
      EXPECT_EQ(LocationAfter(body, known, LocationOf(body, known), offset), LocationOf(body, offset))
          << known << " " << offset;
  }
}

// Without descriptions to take, comments are read past and only counted.
TEST(LexerTest, CommentsAreCountedAndKeptOnlyWhenAsked) {
  const std::string body = "# one\n# two\nfirst # trailing\n";
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    Lexer lexer(body, keep);
    // The loop body is empty because Advance does the work. Running on to the end of input
    // matters: the trailing comment is read only when advancing past "first".
    while (lexer.Advance() && lexer.token().kind != TokenKind::kEOF) {
    }
    EXPECT_EQ(lexer.comments_read(), 3u);
    EXPECT_EQ(lexer.comments().size(), keep ? 3u : 0u);
  }
}

TEST(LexerTest, CommentsDirectlyAboveATokenAreAttached) {
  // "first" gets the two lines above it. "second" gets none, since "# trailing" shares a line with
  // a token and "# apart" is cut off by a blank line. Indentation does not matter for "third".
  Lexer lexer("# one\n# two\nfirst # trailing\n\n# apart\n\nsecond\n  # three\nthird");
  std::vector<std::vector<std::string>> attached;
  while (lexer.Advance() && lexer.token().kind != TokenKind::kEOF) {
    std::vector<std::string> lines;
    // A token holds no comment text, only a start index and a count into the lexer's own list. The
    // text drops the # but keeps the space after it.
    for (uint32_t i = 0; i < lexer.token().comments_count; ++i)
      lines.emplace_back(lexer.comments()[lexer.token().comments_begin + i].text);
    attached.push_back(lines);
  }
  EXPECT_EQ(attached, (std::vector<std::vector<std::string>>{{" one", " two"}, {}, {" three"}}));
}

TEST(LexerTest, ErrorsWithPositions) {
  struct Case {
    std::string_view body;
    std::string_view message;
    uint32_t line, column;
  };
  // Unterminated strings are reported where reading stopped: "open with its quote is five
  // characters, so the error is at column 6. Bad escapes are reported at their backslash, and bad
  // numbers at the offending character, such as the second dot of 1.2.3 in column 4. A lone
  // surrogate and a code point above U+10FFFF are both invalid escapes.
  const Case cases[] = {
      {"?", "Syntax Error: Unexpected character: \"?\".", 1, 1},
      {"  \x07", "Syntax Error: Unexpected character: U+0007.", 1, 3},
      {"\xC3\xA9", "Syntax Error: Unexpected character: U+00E9.", 1, 1},
      {"'a'", "Syntax Error: Unexpected single quote character ('), did you mean to use a double quote (\")?", 1, 1},
      {"..", "Syntax Error: Unexpected character: \".\".", 1, 1},
      {"\"open", "Syntax Error: Unterminated string.", 1, 6},
      {"\"line\nbreak\"", "Syntax Error: Unterminated string.", 1, 6},
      {"\"\"\"open", "Syntax Error: Unterminated string.", 1, 8},
      {R"("\x")", "Syntax Error: Invalid character escape sequence: \"\\x\".", 1, 2},
      {R"("\u12G4")", "Syntax Error: Invalid Unicode escape sequence: \"\\u12G4\".", 1, 2},
      {R"("\uD800")", "Syntax Error: Invalid Unicode escape sequence: \"\\uD800\".", 1, 2},
      {R"("\u{110000}")", "Syntax Error: Invalid Unicode escape sequence: \"\\u{110000}\".", 1, 2},
      // A bad sequence ending in a character of several bytes is quoted with the whole character.
      {"\"\\\xC3\xA9\"", "Syntax Error: Invalid character escape sequence: \"\\\xC3\xA9\".", 1, 2},
      {"\"\\u{1\xC3\xA9}\"", "Syntax Error: Invalid Unicode escape sequence: \"\\u{1\xC3\xA9\".", 1, 2},
      {"\"\\u1\xC3\xA9\xC3\xA9\"", "Syntax Error: Invalid Unicode escape sequence: \"\\u1\xC3\xA9\xC3\xA9\".", 1, 2},
      {"01", "Syntax Error: Invalid number, unexpected digit after 0: \"1\".", 1, 2},
      {"1.", "Syntax Error: Invalid number, expected digit but got: <EOF>.", 1, 3},
      {"1.a", "Syntax Error: Invalid number, expected digit but got: \"a\".", 1, 3},
      {"1e", "Syntax Error: Invalid number, expected digit but got: <EOF>.", 1, 3},
      {"12x", "Syntax Error: Invalid number, expected digit but got: \"x\".", 1, 3},
      {"1.2.3", "Syntax Error: Invalid number, expected digit but got: \".\".", 1, 4},
      {"-", "Syntax Error: Invalid number, expected digit but got: <EOF>.", 1, 2},
      {"\n\n   \"\"", "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    Lexed lexed = LexAll(c.body);
    // An empty message marks a row that must lex without error; its line and column are not used.
    if (c.message.empty()) {
      EXPECT_FALSE(lexed.error);
      continue;
    }
    ASSERT_TRUE(lexed.error);
    EXPECT_EQ(lexed.error->message, c.message);
    ASSERT_EQ(lexed.error->locations.size(), 1u);
    EXPECT_EQ(lexed.error->locations[0], (SourceLocation{c.line, c.column}));
  }
}

TEST(LexerTest, Utf8Validation) {
  EXPECT_TRUE(ValidateUtf8("plain \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"));
  // The number is the byte offset where the malformed sequence starts, not where it was found to
  // be broken: "ab" followed by a cut-off character gives 2.
  const std::pair<std::string_view, size_t> bad[] = {
      {"\xFF", 0},          {"ab\xC3", 2},           {"\xC0\xAF", 0} /* overlong */,
      {"\xED\xA0\x80", 0} /* surrogate */, {"\xF4\x90\x80\x80", 0} /* above U+10FFFF */, {"a\x80", 1},
  };
  for (const auto& [text, offset] : bad) {
    auto valid = ValidateUtf8(text);
    ASSERT_FALSE(valid);
    EXPECT_EQ(valid.error(), offset);
  }
}

}  // namespace
}  // namespace graphql::language
