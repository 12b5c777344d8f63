// Lines of a file into UTF-8: the encodings a user can name, the ones that
// cannot be read line by line, and UTF-8's fallback for the odd Latin-1 line.
#include <gtest/gtest.h>

#include <string>

#include "irclog/encoding.h"

namespace irclog {
namespace {

// Looks up an encoding by the name a user gives, decodes single lines with it, and compares the
// UTF-8 text and the fallback flag. Lookup can fail, and the second test pins the message for
// names that are unknown and for encodings that do not suit reading by lines. Decoding gives back
// a text and a flag, with no error to check.
TEST(Encoding, DecodesEachLineIntoUTF8) {
  struct Case {
    const char* name;
    const char* encoding;
    std::string bytes;
    std::string want;
    bool fallback;
  };
  // The byte e9 is no valid UTF-8 here, so the whole line is read again and flagged. That second
  // reading turns 80 into the euro sign, as Windows-1252 does, while a user who names latin1 gets
  // the control character U+0080 and no flag.
  const Case cases[] = {
      {"UTF-8 stays as it is", "utf-8", "caf\xc3\xa9 \xe2\x98\x95", "caf\xc3\xa9 \xe2\x98\x95", false},
      {"a Latin-1 line in a UTF-8 file", "UTF8", "caf\xe9 f\xfcr 5 \x80", "caf\xc3\xa9 f\xc3\xbcr 5 \xe2\x82\xac",
       true},
      {"Latin-1", "latin1", "caf\xe9 \x80", "caf\xc3\xa9 \xc2\x80", false},
      {"ISO-8859-1 by its other name", "ISO-8859-1", "\xfc", "\xc3\xbc", false},
      {"Windows-1252", "cp1252", "\x93quoted\x94 \x96 \x85", "\xe2\x80\x9cquoted\xe2\x80\x9d \xe2\x80\x93 \xe2\x80\xa6",
       false},
      {"Windows-1252 by its other name", "windows-1252", "\x80", "\xe2\x82\xac", false},
      {"Latin-9", "iso-8859-15", "\xa4", "\xe2\x82\xac", false},
      {"ASCII is ASCII in every one", "cp1252", "[20:05] <Bram> hi\r", "[20:05] <Bram> hi\r", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto encoding = Encoding::Named(c.encoding);
    ASSERT_TRUE(encoding) << encoding.error().message();
    // The name stays as the user spelled it: "UTF8" is not turned into "utf-8".
    EXPECT_EQ(encoding->name(), c.encoding);
    const Encoding::Decoded decoded = encoding->Decode(c.bytes);
    EXPECT_EQ(decoded.text, c.want);
    EXPECT_EQ(decoded.fallback, c.fallback);
  }
  EXPECT_TRUE(Encoding::UTF8().is_utf8());
  EXPECT_EQ(Encoding::UTF8().name(), "utf-8");
}

TEST(Encoding, RefusesWhatCannotBeReadLineByLine) {
  struct Case {
    const char* name;
    const char* message;
  };
  // Lines are cut at a newline byte before they are decoded. In UTF-16 and UTF-32 that byte is
  // just a part of a wider unit, and EBCDIC has other codes for its letters and line ends.
  // ISO-2022-JP switches character sets with escape sequences, so a byte in the ASCII range need
  // not mean an ASCII character.
  const Case cases[] = {
      {"klingon", "unknown encoding \"klingon\""},
      {"", "unknown encoding \"\""},
      {"utf-16", "the encoding \"utf-16\" cannot be read line by line"},
      {"utf-32", "the encoding \"utf-32\" cannot be read line by line"},
      {"ibm037", "the encoding \"ibm037\" cannot be read line by line"},  // EBCDIC
      {"iso-2022-jp", "the encoding \"iso-2022-jp\" cannot be read line by line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto encoding = Encoding::Named(c.name);
    ASSERT_FALSE(encoding);
    EXPECT_EQ(encoding.error().message(), c.message);
  }
}

}  // namespace
}  // namespace irclog
