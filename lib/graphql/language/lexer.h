// The GraphQL lexer (GraphQL specification, October 2021, section 2.1).
//
// Reads one token at a time from a source that must outlive the lexer. `#`
// comments are not returned by Advance but counted; when asked, they are kept
// so that the parser can take the comment lines right above a definition as
// its description. Errors are
// returned as values with graphql-js's texts ("Syntax Error: ..." and the
// location of the offending character).
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "graphql/error/graphql_error.h"
#include "graphql/language/token.h"

namespace graphql::language {

struct Comment {
  uint32_t line;        // 1-based
  bool starts_line;     // nothing but white space before it on its line
  std::string_view text;  // after the "#"
};

class Lexer {
 public:
  // body must outlive the lexer. It must be valid UTF-8 (see ValidateUtf8).
  explicit Lexer(std::string_view body, bool keep_comments = true);

  // The current token (kSOF before the first Advance).
  const Token& token() const { return token_; }
  // The token before the current one.
  const Token& last_token() const { return last_; }
  // Moves to the next non-comment token.
  std::expected<void, GraphQLError> Advance();
  // The token after the current one, without moving.
  std::expected<const Token*, GraphQLError> Lookahead();

  // The comments kept (none unless keep_comments), and how many were read.
  const std::vector<Comment>& comments() const { return comments_; }
  size_t comments_read() const { return comments_read_; }
  std::string_view body() const { return body_; }

 private:
  std::expected<Token, GraphQLError> ReadToken(uint32_t position);
  Token MakeToken(TokenKind kind, uint32_t start, uint32_t end);
  uint32_t ColumnAt(uint32_t offset);
  GraphQLError Error(uint32_t position, std::string description) const;
  std::expected<Token, GraphQLError> ReadNumber(uint32_t start);
  std::expected<Token, GraphQLError> ReadString(uint32_t start);
  std::expected<Token, GraphQLError> ReadBlockString(uint32_t start);
  std::expected<void, GraphQLError> ReadEscape(uint32_t position, std::string& out, uint32_t& size);
  std::string PrintCodePointAt(uint32_t position) const;

  std::string_view body_;
  Token token_;
  Token last_;
  Token next_;
  bool has_next_ = false;
  uint32_t line_ = 1;
  uint32_t line_start_ = 0;
  uint32_t column_cache_offset_ = 0;
  uint32_t column_cache_value_ = 1;
  uint32_t column_cache_line_start_ = 0;
  uint32_t last_token_line_ = 0;  // line on which the last non-comment token ended
  std::vector<Comment> comments_;
  bool keep_comments_ = true;
  size_t comments_read_ = 0;
};

// Checks that text is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF). On failure returns the offset of the first bad byte.
std::expected<void, size_t> ValidateUtf8(std::string_view text);

// A syntax error: "Syntax Error: " + description, located at the offset.
GraphQLError SyntaxError(std::string_view body, size_t offset, std::string_view description);

}  // namespace graphql::language
