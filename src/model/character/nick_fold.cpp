#include "model/character/nick_fold.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace taldex::character {
namespace {

// The next code point of text at pos, simply case-folded. An ill-formed
// sequence yields its first byte, negated and offset, so it matches only
// itself and never a folded code point.
int32_t NextFolded(std::string_view text, int32_t& pos) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  const int32_t start = pos;
  UChar32 c = 0;
  U8_NEXT(bytes, pos, length, c);
  if (c < 0) {
    pos = start + 1;
    return -1 - static_cast<int32_t>(bytes[start]);
  }
  return u_foldCase(c, U_FOLD_CASE_DEFAULT);
}

}  // namespace

bool SameNickIgnoringCase(std::string_view a, std::string_view b) {
  if (a == b) return true;
  int32_t i = 0;
  int32_t j = 0;
  const auto a_size = static_cast<int32_t>(a.size());
  const auto b_size = static_cast<int32_t>(b.size());
  while (i < a_size && j < b_size) {
    if (NextFolded(a, i) != NextFolded(b, j)) return false;
  }
  return i == a_size && j == b_size;
}

}  // namespace taldex::character
