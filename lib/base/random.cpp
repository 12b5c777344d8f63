/*
 * Draws random bytes from OpenSSL and turns bytes or numbers into text. RandomBase36 builds on
 * SecureRandomBytes and passes its error on, so a failed draw never yields a partial text.
 */
#include "base/random.h"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <algorithm>

namespace base {

Result<std::string> SecureRandomBytes(size_t n) {
  std::string bytes(n, '\0');
  if (n > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(n)) != 1) {
    char text[256];
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    return Fail(std::string("secure random source: ") + text);
  }
  return bytes;
}

std::string HexLower(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // unsigned char keeps bytes from 0x80 up from becoming negative indexes; 0xaf splits into 10 and
  // 15, giving "af".
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 0xf]);
  }
  return out;
}

std::string Base36(uint64_t value) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  if (value == 0) return "0";
  std::string out;
  while (value > 0) {
    out.push_back(kDigits[value % 36]);
    value /= 36;
  }
  // Digits come out lowest first: 71 gives 'z' (71 % 36 = 35), then '1', and reversing makes "1z".
  std::reverse(out.begin(), out.end());
  return out;
}

Result<std::string> RandomBase36(size_t n) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string out;
  out.reserve(n);
  while (out.size() < n) {
    // Eight spare bytes make up for rejected ones; if too many are rejected, another round draws
    // the rest.
    auto bytes = SecureRandomBytes(n - out.size() + 8);
    if (!bytes) return Fail(bytes.error());
    for (unsigned char c : *bytes) {
      if (c >= 252) continue;  // 252 = 7 * 36: reject the remainder so every digit is equally likely
      out.push_back(kDigits[c % 36]);
      if (out.size() == n) break;
    }
  }
  return out;
}

}  // namespace base
