// Each fixture is told as the format its client writes, and a file of spoken
// lines alone as plain.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "irclog/detect.h"

namespace irclog {
namespace {

// Runs format detection over whole fixture files and over short lists of lines, and checks both
// the format chosen and the counts behind it. Files are opened in binary mode and split at the
// newline, so a carriage return before it stays in the line as the parser would meet it. A
// detection can name a best format that still reads too few lines, which is why IsClearMajority is
// tested as a separate step.
std::vector<std::string> LinesOf(const std::string& path) {
  std::ifstream in(std::string(TALDEX_FIXTURES_DIR) + "/irclogs/" + path, std::ios::binary);
  // ASSERT_TRUE cannot be used in a function that returns a value. A file that fails to open is
  // reported here and then yields no lines.
  EXPECT_TRUE(in) << path;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(DetectFormat, TellsEachClientsFile) {
  struct Case {
    const char* path;
    Format want;
  };
  const Case cases[] = {
      {"irssi/#tavern.log", Format::kIrssi},
      {"weechat/irc.libera.#tavern.weechatlog", Format::kWeeChat},
      {"hexchat/libera-#tavern.log", Format::kHexChat},
      {"mirc/#tavern.Libera.log", Format::kMirc},
      {"znc/#tavern/2018-03-04.log", Format::kZnc},
      {"plain/session.txt", Format::kPlain},
      {"hexchat/libera-#harbour.log", Format::kHexChat},
      {"mirc/#harbour.Libera.log", Format::kMirc},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::vector<std::string> lines = LinesOf(c.path);
    auto detection = DetectFormat(lines);
    ASSERT_TRUE(detection);
    // The names are compared, not the enum values, so that a failure prints which format was
    // taken.
    EXPECT_EQ(FormatName(detection->format), FormatName(c.want));
    EXPECT_EQ(detection->readable, detection->lines) << "every line of a fixture reads";
  }
}

TEST(DetectFormat, TiesAndMisses) {
  {
    // Several formats read both lines, and plain wins that tie.
    const std::vector<std::string> lines = {"[20:40:30] <Bram> hi", "[20:41:02] * Alice waves"};
    auto detection = DetectFormat(lines);
    ASSERT_TRUE(detection);
    EXPECT_EQ(detection->format, Format::kPlain) << "ZNC and mIRC read these as well";
  }
  {
    // Plain reads both of these too, the join as an action by Alice, so the number of readable
    // lines cannot settle it alone.
    const std::vector<std::string> lines = {"[20:40] <Bram> hi", "[20:41] * Alice (~a@host) has joined #tavern"};
    auto detection = DetectFormat(lines);
    ASSERT_TRUE(detection);
    EXPECT_EQ(detection->format, Format::kMirc) << "mIRC knows the join that plain takes for an action";
  }
  {
    // The bracketed stamp fits irssi's format no better than the bare ones fit plain. Irssi wins
    // with two lines against one, and the misfit still counts in the total.
    const std::vector<std::string> lines = {"20:40 <Bram> hi", "[20:41] <Alice> hi", "20:42 <Bram> bye"};
    auto detection = DetectFormat(lines);
    ASSERT_TRUE(detection);
    EXPECT_EQ(detection->format, Format::kIrssi);
    EXPECT_EQ(detection->readable, 2u);
    EXPECT_EQ(detection->lines, 3u);
  }
  // With no readable line the result is empty and does not fall back to some default format.
  EXPECT_FALSE(DetectFormat(std::vector<std::string>{"hello", "world"}));
  EXPECT_FALSE(DetectFormat(std::vector<std::string>{"", "  "})) << "blank lines read as nothing";
  EXPECT_FALSE(DetectFormat(std::vector<std::string>{}));
}

// A file of another client is not half read as the nearest format: ZNC
// reads a Quassel export's spoken lines but not its "-*-", "<->", "-->" lines.
TEST(DetectFormat, NeedsAClearMajority) {
  auto quassel = DetectFormat(LinesOf("quassel/#tavern.txt"));
  ASSERT_TRUE(quassel);
  // Eight of 17 is about 47 percent, far below the nine tenths that the table below asks for.
  EXPECT_EQ(quassel->lines, 17u);
  EXPECT_EQ(quassel->readable, 8u) << "the seven spoken lines and the \"***\" mode line";
  EXPECT_FALSE(IsClearMajority(*quassel));

  struct Case {
    size_t readable;
    size_t lines;
    bool clear;
  };
  // The bound is nine tenths and includes the exact value: 9 of 10 and 90 of 100 pass, 89 of 100
  // does not.
  const Case cases[] = {{9, 10, true}, {8, 10, false}, {90, 100, true}, {89, 100, false}, {1, 1, true}, {0, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.readable) + " of " + std::to_string(c.lines));
    EXPECT_EQ(IsClearMajority({.format = Format::kZnc, .readable = c.readable, .lines = c.lines}), c.clear);
  }
}

TEST(FormatNamed, NamesAndXChat) {
  // Every format's name must lead back to that format. The lines after it add another name for
  // HexChat's and a spelling in capitals.
  for (Format format : kAllFormats) EXPECT_EQ(FormatNamed(FormatName(format)), format);
  EXPECT_EQ(FormatNamed("XChat"), Format::kHexChat);
  EXPECT_EQ(FormatNamed("IRSSI"), Format::kIrssi);
  EXPECT_EQ(FormatNamed("textual"), std::nullopt);
}

}  // namespace
}  // namespace irclog
