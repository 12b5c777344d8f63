/*
 * Turns the bytes of one line into UTF-8 through ICU converters. Named opens a converter and
 * accepts it only once ReadsLineByLine has probed it; without a converter, Decode passes valid
 * UTF-8 through and hands the rest to the fallback. Copies of an Encoding share their ICU handles,
 * which even the const Decode changes.
 */
#include "irclog/encoding.h"

#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <cctype>

#include "irclog/text.h"

namespace irclog {

struct Encoding::Converter {
  UConverter* handle = nullptr;
  ~Converter() {
    if (handle != nullptr) ucnv_close(handle);
  }
};

namespace {

std::shared_ptr<Encoding::Converter> Open(const std::string& name) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* handle = ucnv_open(name.c_str(), &status);
  if (U_FAILURE(status) || handle == nullptr) return nullptr;
  auto converter = std::make_shared<Encoding::Converter>();
  converter->handle = handle;
  return converter;
}

std::string DecodeWith(const Encoding::Converter& converter, std::string_view bytes) {
  UErrorCode status = U_ZERO_ERROR;
  // Drops what an earlier call may have left in the shared handle, so that each line decodes on
  // its own.
  ucnv_reset(converter.handle);
  const icu::UnicodeString text(bytes.data(), static_cast<int32_t>(bytes.size()), converter.handle, status);
  std::string out;
  text.toUTF8String(out);
  return out;
}

// Whether the encoding can be split at line feeds and decoded line by line:
// one without state whose ASCII bytes stand for themselves.
bool ReadsLineByLine(const Encoding::Converter& converter) {
  // The type is checked first because the probe below cannot reveal state: ISO-2022-JP starts in
  // ASCII and would pass it.
  switch (ucnv_getType(converter.handle)) {
    case UCNV_SBCS:
    case UCNV_DBCS:
    case UCNV_MBCS:
    case UCNV_LATIN_1:
    case UCNV_US_ASCII:
      break;
    default:
      return false;
  }
  std::string ascii = "\t\n\r";
  // Together with tab, line feed and carriage return this covers 0x20 to 0x7e; a single-byte
  // EBCDIC encoding passes the type check but fails here.
  for (char c = 0x20; c < 0x7f; ++c) ascii += c;
  return DecodeWith(converter, ascii) == ascii;
}

std::string Lower(std::string_view text) {
  std::string lower;
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace

Encoding::Encoding(std::string name, std::shared_ptr<Converter> converter)
    : name_(std::move(name)), converter_(std::move(converter)) {}

Encoding Encoding::UTF8() {
  Encoding encoding("utf-8", nullptr);
  // When ICU cannot open it, fallback_ stays null and Decode returns invalid lines unchanged, with
  // the flag false.
  encoding.fallback_ = Open("windows-1252");
  return encoding;
}

base::Result<Encoding> Encoding::Named(std::string_view name) {
  const std::string lower = Lower(name);
  if (lower == "utf-8" || lower == "utf8") {
    Encoding encoding = UTF8();
    encoding.name_ = std::string(name);
    return encoding;
  }
  // An empty name never reaches ICU and is reported as unknown.
  auto converter = lower.empty() ? nullptr : Open(lower);
  if (!converter) return base::Fail("unknown encoding \"" + std::string(name) + "\"");
  if (!ReadsLineByLine(*converter)) {
    return base::Fail("the encoding \"" + std::string(name) + "\" cannot be read line by line");
  }
  return Encoding(std::string(name), std::move(converter));
}

Encoding::Decoded Encoding::Decode(std::string_view bytes) const {
  if (converter_) return {DecodeWith(*converter_, bytes), false};
  if (IsValidUTF8(bytes) || !fallback_) return {std::string(bytes), false};
  return {DecodeWith(*fallback_, bytes), true};
}

}  // namespace irclog
