#include "model/story/quote.h"

#include <gtest/gtest.h>

namespace taldex::story::internal {
namespace {

TEST(QuoteGoTest, EscapesLikeAGoStringLiteral) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"line\nbreak\r", R"("line\nbreak\r")"},
      {"\a\b\f\t\v", R"("\a\b\f\t\v")"},
      {std::string("nul\0byte", 8), R"("nul\x00byte")"},
      {"\x1b[31m\x7f", R"("\x1b[31m\x7f")"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},  // printable
      {"\xc2\xa0", R"("\u00a0")"},              // no-break space is not printable
      {"\xc2\x85", R"("\u0085")"},              // a C1 control
      {"\xe2\x80\xa8", R"("\u2028")"},          // line separator
      {"\xf3\xa0\x80\x81", R"("\U000e0001")"},  // a format character above the BMP
      {"bad\xff\xfe", R"("bad\xff\xfe")"},      // not UTF-8: byte by byte
      {"\xe2\x82", R"("\xe2\x82")"},            // a cut sequence
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},    // an encoded surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(QuoteGo(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace taldex::story::internal
