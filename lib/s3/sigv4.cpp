/*
 * Builds the texts that a Version 4 signature is computed over and chains hashes over them into
 * one Authorization value. Sign brings the headers into canonical form with CanonicalizeHeaders
 * and the query with CanonicalQuery, joins them with the method, path and payload hash, and hashes
 * the result. That hash goes into the string to sign, which is signed with a key derived from the
 * secret in four HMAC steps. No state is kept between calls.
 */
#include "s3/sigv4.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <boost/url/encode.hpp>
#include <boost/url/grammar/lut_chars.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>

#include <algorithm>
#include <cctype>

#include "base/random.h"

namespace s3 {
namespace {

// Returns the raw digest bytes, not hexadecimal, because Sign feeds each result back in as the
// next key. The explicit length keeps zero bytes inside the digest.
std::string Hmac(std::string_view key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), out, &length);
  return std::string(reinterpret_cast<char*>(out), length);
}

std::string Lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char matters: std::tolower is undefined for negative values, which a
  // plain char above 0x7F may be.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Header values lose leading and trailing spaces, and runs of spaces inside become one.
std::string TrimAll(std::string_view value) {
  std::string out;
  bool space = false;
  for (char c : value) {
    if (c == ' ' || c == '\t') {
      space = true;
      continue;
    }
    // A gap is written only once a later character follows it, so trailing blanks vanish, and the
    // empty check drops leading ones: "  a \t b " becomes "a b".
    if (space && !out.empty()) out.push_back(' ');
    space = false;
    out.push_back(c);
  }
  return out;
}

// Both texts are filled in one pass, so they list the same names in the same order.
struct CanonicalHeaders {
  std::string block;   // "name:value\n" lines
  std::string signed_names;  // "name;name"
};

CanonicalHeaders CanonicalizeHeaders(const std::vector<std::pair<std::string, std::string>>& headers) {
  std::vector<std::pair<std::string, std::string>> lowered;
  lowered.reserve(headers.size());
  for (const auto& [name, value] : headers) lowered.emplace_back(Lower(name), TrimAll(value));
  // Stable: repeated headers keep their order and are joined with commas.
  std::stable_sort(lowered.begin(), lowered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  CanonicalHeaders out;
  for (size_t i = 0; i < lowered.size(); ++i) {
    if (i > 0 && lowered[i].first == lowered[i - 1].first) {
      // The line before ends in a newline, which becomes the comma: "x-a:1\n" followed by a second
      // x-a of 2 gives "x-a:1,2\n". The name is not added to signed_names again.
      out.block.back() = ',';
      out.block += lowered[i].second + "\n";
      continue;
    }
    if (!out.signed_names.empty()) out.signed_names += ";";
    out.signed_names += lowered[i].first;
    out.block += lowered[i].first + ":" + lowered[i].second + "\n";
  }
  return out;
}

}  // namespace

std::string UriEncode(std::string_view text, bool keep_slash) {
  // Boost.URL writes upper-case hexadecimal unless told otherwise, as SigV4 wants.
  static constexpr boost::urls::grammar::lut_chars kPathChars = boost::urls::unreserved_chars + '/';
  return keep_slash ? boost::urls::encode(text, kPathChars) : boost::urls::encode(text, boost::urls::unreserved_chars);
}

std::string CanonicalQuery(const std::vector<std::pair<std::string, std::string>>& query) {
  std::vector<std::pair<std::string, std::string>> encoded;
  encoded.reserve(query.size());
  for (const auto& [name, value] : query) encoded.emplace_back(UriEncode(name, false), UriEncode(value, false));
  // Sorting comes after encoding, since the order is that of the encoded bytes: "é" becomes
  // "%C3%A9" and sorts before "a", though its raw bytes would sort after it.
  std::sort(encoded.begin(), encoded.end());
  std::string out;
  for (const auto& [name, value] : encoded) {
    if (!out.empty()) out += "&";
    out += name + "=" + value;
  }
  return out;
}

std::string Sha256Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
  return base::HexLower(std::string_view(reinterpret_cast<char*>(digest), length));
}

Signature Sign(const SigningInput& input, const Credentials& credentials, std::string_view region,
               std::string_view service, std::string_view amz_date) {
  const CanonicalHeaders headers = CanonicalizeHeaders(input.headers);
  Signature out;
  // headers.block already ends in a newline, so the "\n" after it makes the empty line between the
  // headers and the list of their names.
  out.canonical_request = input.method + "\n" + input.path + "\n" + CanonicalQuery(input.query) + "\n" +
                          headers.block + "\n" + headers.signed_names + "\n" + input.payload_hash;

  // The day alone scopes the key: "20150830T123600Z" gives "20150830", and the scope starts with
  // "20150830/".
  const std::string date(amz_date.substr(0, 8));
  const std::string scope = date + "/" + std::string(region) + "/" + std::string(service) + "/aws4_request";
  out.string_to_sign =
      "AWS4-HMAC-SHA256\n" + std::string(amz_date) + "\n" + scope + "\n" + Sha256Hex(out.canonical_request);

  // The steps take the parts of the scope in the same order: date, region, service, then the fixed
  // ending. Changing one without the other gives a signature that does not match its scope.
  std::string key = Hmac("AWS4" + credentials.secret_key, date);
  key = Hmac(key, region);
  key = Hmac(key, service);
  key = Hmac(key, "aws4_request");
  out.signature = base::HexLower(Hmac(key, out.string_to_sign));
  out.authorization = "AWS4-HMAC-SHA256 Credential=" + credentials.access_key + "/" + scope +
                      ", SignedHeaders=" + headers.signed_names + ", Signature=" + out.signature;
  return out;
}

}  // namespace s3
