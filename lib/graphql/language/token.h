// Lexical tokens of GraphQL (GraphQL specification, October 2021, section 2.1).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace graphql::language {

enum class TokenKind {
  kSOF,
  kEOF,
  kBang,
  kDollar,
  kAmp,
  kParenL,
  kParenR,
  kSpread,
  kColon,
  kEquals,
  kAt,
  kBracketL,
  kBracketR,
  kBraceL,
  kPipe,
  kBraceR,
  kName,
  kInt,
  kFloat,
  kString,
  kBlockString,
  kComment,
};

// How error messages name a kind: "<EOF>", "Name", "\"{\"" and so on, as graphql-js does.
std::string TokenKindDescription(TokenKind kind);

struct Token {
  TokenKind kind = TokenKind::kSOF;
  uint32_t start = 0;   // byte offset
  uint32_t end = 0;     // byte offset just after the token
  uint32_t line = 1;    // 1-based
  uint32_t column = 1;  // 1-based, in UTF-16 code units
  // Name, Int, Float: the text as written (a view into the source).
  // Comment: the text after "#". String, BlockString: see `value`.
  std::string_view raw;
  // String and BlockString only: the decoded value.
  std::string value;
  // The `#` comment lines directly above this token (no blank line between
  // them and the token, nothing else on their lines), as indices into the
  // lexer's comment list.
  uint32_t comments_begin = 0;
  uint32_t comments_count = 0;

  // The text used in messages: raw for names and numbers, value for strings.
  std::string_view Text() const {
    return kind == TokenKind::kString || kind == TokenKind::kBlockString ? std::string_view(value) : raw;
  }
  // "Name \"foo\"", "\"}\"", "<EOF>" as graphql-js describes tokens in messages.
  std::string Description() const;
};

}  // namespace graphql::language
