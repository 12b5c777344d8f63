/*
 * Turns GraphQL source text into tokens on demand, in one forward pass. Advance and Lookahead both
 * go through ReadToken, which skips white space, commas and comments and hands numbers and strings
 * to their own readers; MakeToken then stamps the result with its line and column. These methods
 * share line_ and line_start_, which must describe the place where reading resumes, so tokens are
 * read strictly in source order. Errors come back as values, their location counted afresh from
 * the start of the body. The free functions check UTF-8 and turn byte offsets into lines and
 * UTF-16 columns.
 */
#include "graphql/language/lexer.h"

#include <fmt/format.h>

#include "graphql/language/block_string.h"
#include "graphql/language/source.h"

namespace graphql::language {
namespace {

// The character tests take int, not char, so that the readers can pass -1 for "past the end" and
// get false. They compare ASCII ranges directly and so do not depend on the locale.
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsNameStart(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsNameContinue(int c) { return IsNameStart(c) || IsDigit(c); }

// Returns -1 for anything that is not a hex digit, including the -1 that stands for the end of the
// body.
int HexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The gap between the two ranges is the surrogates D800 to DFFF, which have no UTF-8 form of their
// own.
bool IsScalarValue(uint32_t code) { return code <= 0xD7FF || (code >= 0xE000 && code <= 0x10FFFF); }

// Decodes the (already validated) UTF-8 sequence at position.
uint32_t DecodeAt(std::string_view body, size_t position, size_t* length) {
  // position must be the first byte of a character: the length is taken from that byte and the
  // following bytes are read without a bounds check. For example E2 82 AC gives 0x2000 | 0x80 |
  // 0x2C = U+20AC.
  auto byte = [&](size_t i) { return static_cast<unsigned char>(body[position + i]); };
  unsigned char first = byte(0);
  if (first < 0x80) {
    *length = 1;
    return first;
  }
  if ((first & 0xE0) == 0xC0) {
    *length = 2;
    return ((first & 0x1Fu) << 6) | (byte(1) & 0x3Fu);
  }
  if ((first & 0xF0) == 0xE0) {
    *length = 3;
    return ((first & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
  }
  *length = 4;
  return ((first & 0x07u) << 18) | ((byte(1) & 0x3Fu) << 12) | ((byte(2) & 0x3Fu) << 6) | (byte(3) & 0x3Fu);
}

// Does not check the code point; callers pass scalar values only, either tested with IsScalarValue
// or built from a surrogate pair.
void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

// Punctuators are shown in quotes and the other kinds by a bare name. The switch has no default,
// so a compiler that warns about unhandled enumerators can point out a new kind.
std::string TokenKindDescription(TokenKind kind) {
  switch (kind) {
    case TokenKind::kSOF: return "<SOF>";
    case TokenKind::kEOF: return "<EOF>";
    case TokenKind::kBang: return "\"!\"";
    case TokenKind::kDollar: return "\"$\"";
    case TokenKind::kAmp: return "\"&\"";
    case TokenKind::kParenL: return "\"(\"";
    case TokenKind::kParenR: return "\")\"";
    case TokenKind::kSpread: return "\"...\"";
    case TokenKind::kColon: return "\":\"";
    case TokenKind::kEquals: return "\"=\"";
    case TokenKind::kAt: return "\"@\"";
    case TokenKind::kBracketL: return "\"[\"";
    case TokenKind::kBracketR: return "\"]\"";
    case TokenKind::kBraceL: return "\"{\"";
    case TokenKind::kPipe: return "\"|\"";
    case TokenKind::kBraceR: return "\"}\"";
    case TokenKind::kName: return "Name";
    case TokenKind::kInt: return "Int";
    case TokenKind::kFloat: return "Float";
    case TokenKind::kString: return "String";
    case TokenKind::kBlockString: return "BlockString";
    case TokenKind::kComment: return "Comment";
  }
  return "<unknown>";
}

std::string Token::Description() const {
  std::string out = TokenKindDescription(kind);
  // Kinds whose text varies also show that text, as in Name "id"; for the rest the kind already
  // says everything.
  switch (kind) {
    case TokenKind::kName:
    case TokenKind::kInt:
    case TokenKind::kFloat:
    case TokenKind::kString:
    case TokenKind::kBlockString:
      out += " \"";
      out += Text();
      out += '"';
      break;
    default:
      break;
  }
  return out;
}

// Scans from the start of the body, so the cost grows with the offset.
SourceLocation LocationOf(std::string_view body, size_t offset) { return LocationAfter(body, 0, {1, 1}, offset); }

// Continues counting from a position already known, which saves rescanning the text before it.
// known must be the location of known_offset. An offset past the end gives the location of the
// end.
SourceLocation LocationAfter(std::string_view body, size_t known_offset, SourceLocation known, size_t offset) {
  uint32_t line = known.line;
  uint32_t column = known.column;
  for (size_t i = known_offset; i < offset && i < body.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(body[i]);
    if (c == '\n' || (c == '\r' && (i + 1 >= body.size() || body[i + 1] != '\n'))) {
      ++line;
      column = 1;
    } else if (c == '\r') {
      // first half of "\r\n": the "\n" ends the line
    } else if ((c & 0xC0) != 0x80) {
      column += (c >= 0xF0) ? 2 : 1;  // four-byte sequences are surrogate pairs in UTF-16
    }
  }
  return {line, column};
}

// The description is passed as an argument, not as the format, so braces taken from the source
// text are harmless in it.
GraphQLError SyntaxError(std::string_view body, size_t offset, std::string_view description) {
  return GraphQLError(fmt::format("Syntax Error: {}", description), {LocationOf(body, offset)});
}

std::expected<void, size_t> ValidateUtf8(std::string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    // The lead byte sets the sequence length, the smallest code point that needs this length, and
    // the first payload bits.
    size_t length = 0;
    uint32_t min = 0;
    uint32_t code = 0;
    if ((c & 0xE0) == 0xC0) {
      length = 2, min = 0x80, code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3, min = 0x800, code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4, min = 0x10000, code = c & 0x07;
    } else {
      // Reached by a stray continuation byte (80 to BF) and by F8 to FF, none of which can start a
      // sequence.
      return std::unexpected(i);
    }
    // Tested before the continuation bytes are read, so a sequence cut off at the end of the text
    // is not read past it.
    if (i + length > n) return std::unexpected(i);
    for (size_t k = 1; k < length; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      // Failures report i, the start of the sequence, even when a later byte is the wrong one.
      if ((next & 0xC0) != 0x80) return std::unexpected(i);
      code = (code << 6) | (next & 0x3F);
    }
    // min catches overlong forms: C0 AF decodes to 0x2F, below the 0x80 that two bytes require.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::unexpected(i);
    i += length;
  }
  return {};
}

// Both tokens start as kSOF, so last_token() has a defined kind before the first Advance.
Lexer::Lexer(std::string_view body, bool keep_comments) : body_(body), keep_comments_(keep_comments) {
  token_.kind = TokenKind::kSOF;
  last_ = token_;
}

GraphQLError Lexer::Error(uint32_t position, std::string description) const {
  return SyntaxError(body_, position, description);
}

// Names the character at an error position for a message: "<EOF>" at the end, printable ASCII in
// double quotes, anything else as at least four hex digits, such as U+00E9. The double quote
// itself goes in single quotes to stay readable. position must not be inside a character.
std::string Lexer::PrintCodePointAt(uint32_t position) const {
  if (position >= body_.size()) return "<EOF>";
  size_t length = 0;
  uint32_t code = DecodeAt(body_, position, &length);
  if (code >= 0x20 && code <= 0x7E) {
    if (code == '"') return "'\"'";
    return fmt::format("\"{}\"", static_cast<char>(code));
  }
  return fmt::format("U+{:04X}", code);
}

// Column of offset within the current line, in UTF-16 units like LocationAfter. offset must lie on
// the line that begins at line_start_, since line ends are not looked for here.
uint32_t Lexer::ColumnAt(uint32_t offset) {
  uint32_t from = line_start_;
  uint32_t column = 1;
  // Resumes from the last computed column if it belongs to this line and is not past offset.
  // Without this, a long document on a single line would be rescanned from its start for every
  // token.
  if (column_cache_line_start_ == line_start_ && column_cache_offset_ <= offset &&
      column_cache_offset_ >= line_start_) {
    from = column_cache_offset_;
    column = column_cache_value_;
  }
  for (uint32_t i = from; i < offset; ++i) {
    unsigned char c = static_cast<unsigned char>(body_[i]);
    if ((c & 0xC0) != 0x80) column += (c >= 0xF0) ? 2 : 1;
  }
  column_cache_line_start_ = line_start_;
  column_cache_offset_ = offset;
  column_cache_value_ = column;
  return column;
}

// Takes the line and column from line_ and line_start_, so it must be called while these still
// describe the line of start. raw is a view into the body and lives no longer than it.
Token Lexer::MakeToken(TokenKind kind, uint32_t start, uint32_t end) {
  Token token;
  token.kind = kind;
  token.start = start;
  token.end = end;
  token.line = line_;
  token.column = ColumnAt(start);
  token.raw = body_.substr(start, end - start);
  return token;
}

// Once an error is returned, last_ already holds the former current token and token_ has been
// moved from, so token() should not be used after a failure.
std::expected<void, GraphQLError> Lexer::Advance() {
  last_ = std::move(token_);
  // A token read by Lookahead must be used up first: line_, line_start_ and the comments have
  // already moved past it, and reading it again would count them twice.
  if (has_next_) {
    token_ = std::move(next_);
    has_next_ = false;
    return {};
  }
  // At the end, further calls keep yielding kEOF without reading.
  if (last_.kind == TokenKind::kEOF) {
    token_ = last_;
    return {};
  }
  auto next = ReadToken(last_.end);
  if (!next) return std::unexpected(std::move(next.error()));
  token_ = std::move(*next);
  return {};
}

// The pointer refers to a member of the lexer, and its contents change with the next Advance.
// Repeated calls read nothing new. Comments in front of the token looked at are already in
// comments() and comments_read().
std::expected<const Token*, GraphQLError> Lexer::Lookahead() {
  if (token_.kind == TokenKind::kEOF) return &token_;
  if (!has_next_) {
    auto next = ReadToken(token_.end);
    if (!next) return std::unexpected(std::move(next.error()));
    next_ = std::move(*next);
    has_next_ = true;
  }
  return &next_;
}

std::expected<Token, GraphQLError> Lexer::ReadToken(uint32_t position) {
  const uint32_t size = static_cast<uint32_t>(body_.size());
  // Comments directly above the coming token: a run of own-line comments on
  // consecutive lines, the last one on the line just above the token.
  uint32_t run_begin = static_cast<uint32_t>(comments_.size());
  uint32_t run_count = 0;
  auto finish = [&](Token token) {
    if (run_count > 0 && comments_[run_begin + run_count - 1].line + 1 == token.line) {
      token.comments_begin = run_begin;
      token.comments_count = run_count;
    }
    last_token_line_ = token.line;
    return token;
  };
  while (position < size) {
    unsigned char c = static_cast<unsigned char>(body_[position]);
    switch (c) {
      case '\t':
      case ' ':
      case ',':
        ++position;
        continue;
      case '\n':
        ++position;
        ++line_;
        line_start_ = position;
        continue;
      case '\r':
        // "\r\n" is consumed as one line end, otherwise line_ would grow by two.
        position += (position + 1 < size && body_[position + 1] == '\n') ? 2 : 1;
        ++line_;
        line_start_ = position;
        continue;
      // The mark is skipped wherever it occurs between tokens. Other characters starting with EF
      // leave the switch and end in the unexpected character error.
      case 0xEF:  // U+FEFF byte order mark
        if (position + 2 < size && static_cast<unsigned char>(body_[position + 1]) == 0xBB &&
            static_cast<unsigned char>(body_[position + 2]) == 0xBF) {
          position += 3;
          continue;
        }
        break;
      case '#': {
        uint32_t end = position + 1;
        while (end < size && body_[end] != '\n' && body_[end] != '\r') ++end;
        // Counted even when comments are not kept.
        ++comments_read_;
        if (!keep_comments_) {
          // Stops in front of the line end, so that the line end cases above do the line counting.
          position = end;
          continue;
        }
        // Commas count as white space here, since they are insignificant in GraphQL.
        bool starts_line = true;
        for (uint32_t i = line_start_; i < position; ++i)
          if (body_[i] != ' ' && body_[i] != '\t' && body_[i] != ',') starts_line = false;
        Comment comment{line_, starts_line && last_token_line_ != line_, body_.substr(position + 1, end - position - 1)};
        bool continues = run_count > 0 && comments_[run_begin + run_count - 1].line + 1 == comment.line;
        comments_.push_back(comment);
        // A comment behind other text belongs to that line, not to the token below, so it breaks
        // the run. The next run can begin only after it.
        if (!comment.starts_line) {
          run_begin = static_cast<uint32_t>(comments_.size());
          run_count = 0;
        } else if (continues) {
          ++run_count;
        } else {
          run_begin = static_cast<uint32_t>(comments_.size() - 1);
          run_count = 1;
        }
        position = end;
        continue;
      }
      case '!': return finish(MakeToken(TokenKind::kBang, position, position + 1));
      case '$': return finish(MakeToken(TokenKind::kDollar, position, position + 1));
      case '&': return finish(MakeToken(TokenKind::kAmp, position, position + 1));
      case '(': return finish(MakeToken(TokenKind::kParenL, position, position + 1));
      case ')': return finish(MakeToken(TokenKind::kParenR, position, position + 1));
      // One or two dots are no token and fall through to the unexpected character error.
      case '.':
        if (position + 2 < size && body_[position + 1] == '.' && body_[position + 2] == '.')
          return finish(MakeToken(TokenKind::kSpread, position, position + 3));
        break;
      case ':': return finish(MakeToken(TokenKind::kColon, position, position + 1));
      case '=': return finish(MakeToken(TokenKind::kEquals, position, position + 1));
      case '@': return finish(MakeToken(TokenKind::kAt, position, position + 1));
      case '[': return finish(MakeToken(TokenKind::kBracketL, position, position + 1));
      case ']': return finish(MakeToken(TokenKind::kBracketR, position, position + 1));
      case '{': return finish(MakeToken(TokenKind::kBraceL, position, position + 1));
      case '|': return finish(MakeToken(TokenKind::kPipe, position, position + 1));
      case '}': return finish(MakeToken(TokenKind::kBraceR, position, position + 1));
      case '"': {
        // Three quotes open a block string. An empty string "" without a third quote goes to
        // ReadString.
        auto token = (position + 2 < size && body_[position + 1] == '"' && body_[position + 2] == '"')
                         ? ReadBlockString(position)
                         : ReadString(position);
        if (!token) return token;
        return finish(std::move(*token));
      }
      default:
        break;
    }
    // A minus sign has no other use as a token start, so it commits to a number.
    if (IsDigit(c) || c == '-') {
      auto token = ReadNumber(position);
      if (!token) return token;
      return finish(std::move(*token));
    }
    if (IsNameStart(c)) {
      uint32_t end = position + 1;
      while (end < size && IsNameContinue(static_cast<unsigned char>(body_[end]))) ++end;
      return finish(MakeToken(TokenKind::kName, position, end));
    }
    if (c == '\'')
      return std::unexpected(
          Error(position, "Unexpected single quote character ('), did you mean to use a double quote (\")?"));
    return std::unexpected(Error(position, fmt::format("Unexpected character: {}.", PrintCodePointAt(position))));
  }
  // The end token is empty and also goes through finish, so comments directly above the end are
  // attached to it.
  return finish(MakeToken(TokenKind::kEOF, size, size));
}

std::expected<Token, GraphQLError> Lexer::ReadNumber(uint32_t start) {
  const uint32_t size = static_cast<uint32_t>(body_.size());
  // Yields -1 past the end, which matches no character test, so the steps below need no bounds
  // checks.
  auto at = [&](uint32_t i) -> int { return i < size ? static_cast<unsigned char>(body_[i]) : -1; };
  uint32_t position = start;
  bool is_float = false;
  // Requires at least one digit and returns the position after the last one. This is what rejects
  // "-", "1." and "1e".
  auto read_digits = [&](uint32_t from) -> std::expected<uint32_t, GraphQLError> {
    if (!IsDigit(at(from)))
      return std::unexpected(
          Error(from, fmt::format("Invalid number, expected digit but got: {}.", PrintCodePointAt(from))));
    ++from;
    while (IsDigit(at(from))) ++from;
    return from;
  };
  if (at(position) == '-') ++position;
  if (at(position) == '0') {
    ++position;
    // A leading zero must stand alone: "01" fails at the 1, while "0", "-0" and "0.5" pass.
    if (IsDigit(at(position)))
      return std::unexpected(
          Error(position, fmt::format("Invalid number, unexpected digit after 0: {}.", PrintCodePointAt(position))));
  } else {
    auto next = read_digits(position);
    if (!next) return std::unexpected(next.error());
    position = *next;
  }
  if (at(position) == '.') {
    is_float = true;
    auto next = read_digits(position + 1);
    if (!next) return std::unexpected(next.error());
    position = *next;
  }
  if (at(position) == 'e' || at(position) == 'E') {
    is_float = true;
    ++position;
    if (at(position) == '+' || at(position) == '-') ++position;
    auto next = read_digits(position);
    if (!next) return std::unexpected(next.error());
    position = *next;
  }
  // A number may not run into a name or another dot. Otherwise "0xF" would read as 0 followed by
  // the name xF; here it fails at the x.
  if (at(position) == '.' || IsNameStart(at(position)))
    return std::unexpected(
        Error(position, fmt::format("Invalid number, expected digit but got: {}.", PrintCodePointAt(position))));
  // Only the raw text is recorded; the number is not converted, so no range limit applies here.
  return MakeToken(is_float ? TokenKind::kFloat : TokenKind::kInt, start, position);
}

// Appends the decoded character to out and sets size to the source bytes used, backslash included.
// The caller moves on by size; on failure it is left unset.
std::expected<void, GraphQLError> Lexer::ReadEscape(uint32_t position, std::string& out, uint32_t& size) {
  const uint32_t length = static_cast<uint32_t>(body_.size());
  auto at = [&](uint32_t i) -> int { return i < length ? static_cast<unsigned char>(body_[i]) : -1; };
  // The text of the bad sequence for the message, never ending inside a
  // character: a message must stay UTF-8 however the sequence ends.
  auto slice = [&](uint32_t from, uint32_t count) {
    uint32_t end = from + std::min(count, length - from);
    while (end < length && (static_cast<unsigned char>(body_[end]) & 0xC0) == 0x80) ++end;
    return body_.substr(from, end - from);
  };
  int kind = at(position + 1);
  if (kind == 'u' && at(position + 2) == '{') {
    uint32_t point = 0;
    uint32_t n = 3;
    while (n < 12) {
      int c = at(position + n++);
      if (c == '}') {
        if (n < 5 || !IsScalarValue(point)) break;
        AppendUtf8(out, point);
        size = n;
        return {};
      }
      int digit = HexValue(c);
      // Checking point before the shift keeps it from overflowing 32 bits, however many digits
      // follow. A value that leaves the range on the last digit is caught by IsScalarValue at the
      // brace.
      if (digit < 0 || point > 0x10FFFF) break;
      point = (point << 4) | static_cast<uint32_t>(digit);
    }
    return std::unexpected(
        Error(position, fmt::format("Invalid Unicode escape sequence: \"{}\".", slice(position, n))));
  }
  if (kind == 'u') {
    // Reads exactly four hex digits, or returns -1 if one is missing or the body ends.
    auto read16 = [&](uint32_t from) -> int {
      int value = 0;
      for (uint32_t i = 0; i < 4; ++i) {
        int digit = HexValue(at(from + i));
        if (digit < 0) return -1;
        value = (value << 4) | digit;
      }
      return value;
    };
    int code = read16(position + 2);
    if (code >= 0 && IsScalarValue(static_cast<uint32_t>(code))) {
      AppendUtf8(out, static_cast<uint32_t>(code));
      size = 6;
      return {};
    }
    if (code >= 0xD800 && code <= 0xDBFF && at(position + 6) == '\\' && at(position + 7) == 'u') {
      int trailing = read16(position + 8);
      if (trailing >= 0xDC00 && trailing <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((static_cast<uint32_t>(code) - 0xD800) << 10) +
                            (static_cast<uint32_t>(trailing) - 0xDC00));
        size = 12;
        return {};
      }
    }
    return std::unexpected(
        Error(position, fmt::format("Invalid Unicode escape sequence: \"{}\".", slice(position, 6))));
  }
  char decoded = 0;
  switch (kind) {
    case '"': decoded = '"'; break;
    case '\\': decoded = '\\'; break;
    case '/': decoded = '/'; break;
    case 'b': decoded = '\b'; break;
    case 'f': decoded = '\f'; break;
    case 'n': decoded = '\n'; break;
    case 'r': decoded = '\r'; break;
    case 't': decoded = '\t'; break;
    default:
      // Also reached when the body ends right after the backslash, where kind is -1.
      return std::unexpected(
          Error(position, fmt::format("Invalid character escape sequence: \"{}\".", slice(position, 2))));
  }
  out += decoded;
  size = 2;
  return {};
}

std::expected<Token, GraphQLError> Lexer::ReadString(uint32_t start) {
  const uint32_t size = static_cast<uint32_t>(body_.size());
  uint32_t position = start + 1;
  // chunk marks the start of text not yet copied. Plain text is appended in one piece when an
  // escape or the closing quote is met.
  uint32_t chunk = position;
  std::string value;
  while (position < size) {
    unsigned char c = static_cast<unsigned char>(body_[position]);
    if (c == '"') {
      value.append(body_.substr(chunk, position - chunk));
      Token token = MakeToken(TokenKind::kString, start, position + 1);
      token.value = std::move(value);
      return token;
    }
    if (c == '\\') {
      value.append(body_.substr(chunk, position - chunk));
      uint32_t escape_size = 0;
      if (auto escaped = ReadEscape(position, value, escape_size); !escaped) return std::unexpected(escaped.error());
      position += escape_size;
      // The escape's source text must not be copied as well, so the next chunk starts behind it.
      chunk = position;
      continue;
    }
    // A plain string cannot span lines; the error is located at the line end, or at the end of the
    // body if that comes first.
    if (c == '\n' || c == '\r') break;
    ++position;
  }
  return std::unexpected(Error(position, "Unterminated string."));
}

std::expected<Token, GraphQLError> Lexer::ReadBlockString(uint32_t start) {
  const uint32_t size = static_cast<uint32_t>(body_.size());
  // Line starts are tracked in a local variable, because line_start_ must keep pointing at the
  // opening line until MakeToken has run.
  uint32_t line_start = line_start_;
  uint32_t position = start + 3;
  uint32_t chunk = position;
  std::string current;
  std::vector<std::string> lines;
  auto at = [&](uint32_t i) -> int { return i < size ? static_cast<unsigned char>(body_[i]) : -1; };
  while (position < size) {
    int c = at(position);
    if (c == '"' && at(position + 1) == '"' && at(position + 2) == '"') {
      current.append(body_.substr(chunk, position - chunk));
      lines.push_back(std::move(current));
      // Made before line_ and line_start_ move on, so the token gets the position of its opening
      // quotes, not of the closing ones.
      Token token = MakeToken(TokenKind::kBlockString, start, position + 3);
      token.value = DedentBlockStringLines(lines);
      // There is one line end fewer than there are lines. After this, reading resumes on the line
      // of the closing quotes with correct columns.
      line_ += static_cast<uint32_t>(lines.size() - 1);
      line_start_ = line_start;
      return token;
    }
    if (c == '\\' && at(position + 1) == '"' && at(position + 2) == '"' && at(position + 3) == '"') {
      current.append(body_.substr(chunk, position - chunk));
      // Drops the backslash but keeps the three quotes as the start of the next chunk; skipping
      // all four bytes keeps them from closing the string. Other backslashes are plain text here.
      chunk = position + 1;
      position += 4;
      continue;
    }
    if (c == '\n' || c == '\r') {
      current.append(body_.substr(chunk, position - chunk));
      lines.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is cleared before the next line is
      // collected.
      current.clear();
      // Line ends are left out of the collected lines, so the value does not depend on which kind
      // the source uses.
      position += (c == '\r' && at(position + 1) == '\n') ? 2 : 1;
      chunk = position;
      line_start = position;
      continue;
    }
    ++position;
  }
  return std::unexpected(Error(position, "Unterminated string."));
}

}  // namespace graphql::language
