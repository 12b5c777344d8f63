// AWS Signature Version 4: the request signing that S3 stores check.
//
// Sign builds the canonical request, the string to sign and the signature of
// one request and the Authorization header that carries them. The caller adds
// the headers it signs (at least Host and X-Amz-Date) and sends exactly those
// values; the path is the URI path as sent, already encoded with EncodePath.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace s3 {

struct Credentials {
  std::string access_key;
  std::string secret_key;
};

// One request as the signer sees it.
struct SigningInput {
  std::string method;
  // The URI path exactly as it goes on the wire (see EncodePath).
  std::string path;
  // Query parameters as decoded names and values, in any order; the signer encodes them.
  std::vector<std::pair<std::string, std::string>> query;
  // Headers to sign, names in any letter case, values as sent.
  std::vector<std::pair<std::string, std::string>> headers;
  // Lower-case hexadecimal SHA-256 of the body, or "UNSIGNED-PAYLOAD".
  std::string payload_hash;
};

struct Signature {
  std::string canonical_request;
  std::string string_to_sign;
  std::string signature;
  // The value of the Authorization header.
  std::string authorization;
};

// Signs input for the region and service at amz_date (the X-Amz-Date value, "20150830T123600Z").
Signature Sign(const SigningInput& input, const Credentials& credentials, std::string_view region,
               std::string_view service, std::string_view amz_date);

// Percent-encodes every byte but the unreserved ones (A-Z a-z 0-9 - . _ ~) in
// upper-case hexadecimal; keeps "/" when keep_slash is set.
std::string UriEncode(std::string_view text, bool keep_slash);
// The URI path of an object path ("/bucket/key"): each byte encoded, "/" kept.
inline std::string EncodePath(std::string_view path) { return UriEncode(path, true); }
// The query string as it goes on the wire and into the canonical request:
// encoded "name=value" pairs sorted by name, then value, joined by "&".
std::string CanonicalQuery(const std::vector<std::pair<std::string, std::string>>& query);

// Lower-case hexadecimal SHA-256 of data.
std::string Sha256Hex(std::string_view data);
// The SHA-256 of an empty body, the payload hash of requests without one.
inline constexpr std::string_view kEmptyPayloadHash =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
inline constexpr std::string_view kUnsignedPayload = "UNSIGNED-PAYLOAD";

}  // namespace s3
