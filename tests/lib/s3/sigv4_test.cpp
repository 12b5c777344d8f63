#include "s3/sigv4.h"

#include <gtest/gtest.h>

namespace s3 {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

const Credentials kSuiteKeys{"AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"};
constexpr const char* kSuiteDate = "20150830T123600Z";
const Pairs kSuiteHeaders{{"Host", "example.amazonaws.com"}, {"X-Amz-Date", kSuiteDate}};
const std::string kEmpty(kEmptyPayloadHash);

Signature SignSuite(const SigningInput& input) { return Sign(input, kSuiteKeys, "us-east-1", "service", kSuiteDate); }

// The published test-suite requests, with their canonical request, string to sign
// and signature reproduced in full.
struct FullVector {
  const char* name;
  SigningInput input;
  std::string canonical_request;
  std::string string_to_sign;
  std::string signature;
};

void PrintTo(const FullVector& vector, std::ostream* out) { *out << vector.name; }

class SuiteVector : public ::testing::TestWithParam<FullVector> {};

TEST_P(SuiteVector, ReproducesEveryStep) {
  const FullVector& vector = GetParam();
  const Signature signature = SignSuite(vector.input);
  EXPECT_EQ(signature.canonical_request, vector.canonical_request);
  EXPECT_EQ(signature.string_to_sign, vector.string_to_sign);
  EXPECT_EQ(signature.signature, vector.signature);
}

INSTANTIATE_TEST_SUITE_P(
    Published, SuiteVector,
    ::testing::Values(
        FullVector{"get_vanilla",
                   {"GET", "/", {}, kSuiteHeaders, kEmpty},
                   "GET\n/\n\nhost:example.amazonaws.com\nx-amz-date:20150830T123600Z\n\nhost;x-amz-date\n" + kEmpty,
                   "AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/service/aws4_request\n"
                   "bb579772317eb040ac9ed261061d46c1f17a8133879d6129b6e1c25292927e63",
                   "5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31"},
        FullVector{"get_vanilla_query_order_key_case",
                   {"GET", "/", {{"Param2", "value2"}, {"Param1", "value1"}}, kSuiteHeaders, kEmpty},
                   "GET\n/\nParam1=value1&Param2=value2\nhost:example.amazonaws.com\nx-amz-date:20150830T123600Z\n\n"
                   "host;x-amz-date\n" + kEmpty,
                   "AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/service/aws4_request\n"
                   "816cd5b414d056048ba4f7c5386d6e0533120fb1fcfa93762cf0fc39e2cf19e0",
                   "b97d918cfa904a5beff61c982a1b6f458b799221646efd99d3219ec94cdf2500"},
        FullVector{"post_x_www_form_urlencoded",
                   {"POST", "/", {},
                    {{"Content-Type", "application/x-www-form-urlencoded"}, kSuiteHeaders[0], kSuiteHeaders[1]},
                    Sha256Hex("Param1=value1")},
                   "POST\n/\n\ncontent-type:application/x-www-form-urlencoded\nhost:example.amazonaws.com\n"
                   "x-amz-date:20150830T123600Z\n\ncontent-type;host;x-amz-date\n"
                   "9095672bbd1f56dfc5b65f3e153adc8731a4a654192329106275f4c7b24d0b6e",
                   "AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/service/aws4_request\n"
                   "42a5e5bb34198acb3e84da4f085bb7927f2bc277ca766e6d19c73c2154021281",
                   "ff11897932ad3f4e8b18135d722051e5ac45fc38421b1da7b9d196a0fe09473a"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SuiteVector, AuthorizationHeaderOfGetVanilla) {
  EXPECT_EQ(SignSuite({"GET", "/", {}, kSuiteHeaders, kEmpty}).authorization,
            "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
            "SignedHeaders=host;x-amz-date, "
            "Signature=5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31");
}

// More published requests, checked by their signatures: each covers one rule of
// canonicalisation (encoding of paths and queries, header order, methods).
struct SignatureVector {
  const char* name;
  SigningInput input;
  const char* signature;
};

TEST(SuiteVector, SignaturesOfFurtherRequests) {
  const std::string unreserved = "-._~0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  const SignatureVector vectors[] = {
      {"post-vanilla", {"POST", "/", {}, kSuiteHeaders, kEmpty},
       "5da7c1a2acd57cee7505fc6676e4e544621c30862966e37dddb68e92efbe5d6b"},
      {"post-vanilla-query", {"POST", "/", {{"Param1", "value1"}}, kSuiteHeaders, kEmpty},
       "28038455d6de14eafc1f9222cf5aa6f1a96197d7deb8263271d420d138af7f11"},
      {"get-vanilla-empty-query-key", {"GET", "/", {{"Param1", "value1"}}, kSuiteHeaders, kEmpty},
       "a67d582fa61cc504c4bae71f336f98b97f1ea3c7a6bfe1b6e45aec72011b9aeb"},
      {"get-vanilla-query-unreserved", {"GET", "/", {{unreserved, unreserved}}, kSuiteHeaders, kEmpty},
       "9c3e54bfcdf0b19771a7f523ee5669cdf59bc7cc0884027167c21bb143a40197"},
      {"get-vanilla-utf8-query", {"GET", "/", {{"\xe1\x88\xb4", "bar"}}, kSuiteHeaders, kEmpty},
       "2cdec8eed098649ff3a119c94853b13c643bcf08f8b0a1d91e12c9027818dd04"},
      {"get-utf8", {"GET", EncodePath("/\xe1\x88\xb4"), {}, kSuiteHeaders, kEmpty},
       "8318018e0b0f223aa2bbf98705b62bb787dc9c0e678f255a891fd03141be5d85"},
      {"get-space", {"GET", EncodePath("/example space/"), {}, kSuiteHeaders, kEmpty},
       "652487583200325589f1fba4c7e578f72c47cb61beeca81406b39ddec1366741"},
      {"post-header-key-sort",
       {"POST", "/", {}, {kSuiteHeaders[0], {"My-Header1", "value1"}, kSuiteHeaders[1]}, kEmpty},
       "c5410059b04c1ee005303aed430f6e6645f61f4dc9e1461ec8f8916fdf18852c"},
  };
  for (const SignatureVector& vector : vectors)
    EXPECT_EQ(SignSuite(vector.input).signature, vector.signature) << vector.name;
}

// The worked S3 examples: the signed payload hash header, a Range header, an
// encoded "$" in the key, and sub-resource and listing queries.
TEST(S3Examples, Signatures) {
  const Credentials keys{"AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"};
  const std::string host = "examplebucket.s3.amazonaws.com";
  const std::string date = "20130524T000000Z";
  const std::string put_hash = Sha256Hex("Welcome to Amazon S3.");
  const Pairs bucket_headers{{"Host", host}, {"x-amz-date", date}, {"x-amz-content-sha256", kEmpty}};
  const SignatureVector vectors[] = {
      {"get object",
       {"GET", "/test.txt", {},
        {{"Host", host}, {"Range", "bytes=0-9"}, {"x-amz-content-sha256", kEmpty}, {"x-amz-date", date}}, kEmpty},
       "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41"},
      {"put object",
       {"PUT", EncodePath("/test$file.text"), {},
        {{"Host", host}, {"Date", "Fri, 24 May 2013 00:00:00 GMT"}, {"x-amz-date", date},
         {"x-amz-storage-class", "REDUCED_REDUNDANCY"}, {"x-amz-content-sha256", put_hash}},
        put_hash},
       "98ad721746da40c64f1a55b78f14c238d841ea1380cd77a1b5971af0ece108bd"},
      {"get bucket lifecycle", {"GET", "/", {{"lifecycle", ""}}, bucket_headers, kEmpty},
       "fea454ca298b7da1c68078a5d1bdbfbbe0d65c699e0f91ac7a200a0136783543"},
      {"list objects", {"GET", "/", {{"max-keys", "2"}, {"prefix", "J"}}, bucket_headers, kEmpty},
       "34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7"},
  };
  EXPECT_EQ(put_hash, "44ce7dd67c959e0d3524ffac1771dfbba87d2b6b4b4e99e42034a8b803f8b072");
  for (const SignatureVector& vector : vectors)
    EXPECT_EQ(Sign(vector.input, keys, "us-east-1", "s3", date).signature, vector.signature) << vector.name;
}

TEST(Canonical, HeadersAreLoweredTrimmedSortedAndJoined) {
  const Signature signature = SignSuite(
      {"GET", "/", {},
       {{"X-Amz-Date", kSuiteDate}, {"My-Header", "  a   b \t c  "}, {"host", "example.amazonaws.com"},
        {"my-header", "second"}},
       kEmpty});
  EXPECT_EQ(signature.canonical_request,
            "GET\n/\n\nhost:example.amazonaws.com\nmy-header:a b c,second\nx-amz-date:20150830T123600Z\n\n"
            "host;my-header;x-amz-date\n" + kEmpty);
}

TEST(Canonical, UriEncoding) {
  struct Case {
    std::string text;
    bool keep_slash;
    std::string encoded;
  };
  const Case cases[] = {
      {"rp/files/F1", true, "rp/files/F1"},
      {"/files/F1", true, "/files/F1"},
      {"a b+c=d&e?f#g%h", true, "a%20b%2Bc%3Dd%26e%3Ff%23g%25h"},
      {"a/b", false, "a%2Fb"},
      {"-._~AZaz09", false, "-._~AZaz09"},
      {"x/../y/./z", true, "x/../y/./z"},
      {"\xc3\xa9*!'()", true, "%C3%A9%2A%21%27%28%29"},
      {std::string("\x00\xff", 2), false, "%00%FF"},
  };
  for (const Case& c : cases) EXPECT_EQ(UriEncode(c.text, c.keep_slash), c.encoded) << c.text;
}

TEST(Canonical, QuerySortsByEncodedNameThenValue) {
  EXPECT_EQ(CanonicalQuery({{"b", "2"}, {"a", "z"}, {"a", "y"}, {"acl", ""}, {"x y", "1/2"}}),
            "a=y&a=z&acl=&b=2&x%20y=1%2F2");
  EXPECT_EQ(CanonicalQuery({}), "");
}

}  // namespace
}  // namespace s3
