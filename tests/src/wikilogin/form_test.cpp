/*
 * Checks FormEncode by comparing its output for each row of a table with the exact string
 * expected. Every row runs as a test of its own, so a failure names the row.
 */
#include "wikilogin/form.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace taldex::wikilogin {
namespace {

struct FormCase {
  const char* name;
  std::vector<FormField> fields;
  std::string encoded;
};

// The case's name, for the test lists.
void PrintTo(const FormCase& c, std::ostream* out) { *out << c.name; }

class WikiFormEncodeTest : public ::testing::TestWithParam<FormCase> {};

TEST_P(WikiFormEncodeTest, EncodesEveryReservedByte) {
  EXPECT_EQ(FormEncode(GetParam().fields), GetParam().encoded);
}

// The row's name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores. A space is expected as %20, not as a plus, and ö as its two UTF-8 bytes,
// %C3%B6. The explicit length 3 keeps the NUL byte, which would otherwise end the literal.
INSTANTIATE_TEST_SUITE_P(
    WikiForms, WikiFormEncodeTest,
    ::testing::Values(
        FormCase{"empty", {}, ""},
        FormCase{"plain", {{"action", "login"}, {"format", "json"}}, "action=login&format=json"},
        FormCase{"unreserved_kept", {{"lgname", "Az09-._~"}}, "lgname=Az09-._~"},
        FormCase{"separators_escaped", {{"lgpassword", "a&b=c+d%e"}}, "lgpassword=a%26b%3Dc%2Bd%25e"},
        FormCase{"space_and_utf8", {{"lgname", "Jörg Ü"}}, "lgname=J%C3%B6rg%20%C3%9C"},
        FormCase{"token_backslash", {{"lgtoken", "abc+\\"}}, "lgtoken=abc%2B%5C"},
        FormCase{"empty_value", {{"lgtoken", ""}}, "lgtoken="},
        FormCase{"name_escaped", {{"a b", "1"}}, "a%20b=1"},
        FormCase{"control_bytes", {{"x", std::string_view("\n\0\x7f", 3)}}, "x=%0A%00%7F"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace taldex::wikilogin
