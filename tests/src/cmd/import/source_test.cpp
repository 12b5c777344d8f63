// Splitting a file into lines, and the bound on a line's length against a
// file without line ends.
#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>

#include "cmd/taldex-import/source.h"

namespace taldex::import {
namespace {

// Reports a failed read and goes on with no lines, because a function that returns a value cannot
// use ASSERT.
std::vector<SourceLine> Read(const std::string& text, size_t limit = kMaxLineBytes) {
  std::istringstream in(text);
  auto lines = ReadSource(in, limit);
  EXPECT_TRUE(lines) << lines.error().message();
  return lines ? *lines : std::vector<SourceLine>{};
}

TEST(ReadSource, SplitsAtLineFeeds) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> want;
  };
  // A line feed ends a line and does not begin another, so "a\n" is one line, not two. In the last
  // case the escape \xBF ends only because S is no hexadecimal digit; a text starting with A to F
  // would be taken into it.
  const Case cases[] = {
      {"empty", "", {}},
      {"one line", "a\n", {"a"}},
      {"no last line feed", "a\nb", {"a", "b"}},
      {"empty lines count", "\n\nc\n", {"", "", "c"}},
      {"carriage returns stay for the parsers", "a\r\nb\r\n", {"a\r", "b\r"}},
      {"byte-order mark", "\xEF\xBB\xBFSession Start\n", {"Session Start"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<SourceLine> lines = Read(c.text);
    ASSERT_EQ(lines.size(), c.want.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].number, i + 1);
      EXPECT_EQ(lines[i].text, c.want[i]);
      EXPECT_FALSE(lines[i].too_long);
    }
  }
}

TEST(ReadSource, MarksLinesAboveTheLimitAndKeepsNoneOfThem) {
  const std::string at_limit(16, 'x');
  // Against a limit of 16 the lines have 16 bytes, 17, 16 and a carriage return, 18 with the
  // carriage return inside, and 5.
  const std::vector<SourceLine> lines =
      Read(at_limit + "\n" + at_limit + "y\n" + at_limit + "\r\n" + at_limit + "\ry\n" + "after\n", 16);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_FALSE(lines[0].too_long) << "exactly at the limit";
  EXPECT_TRUE(lines[1].too_long);
  EXPECT_TRUE(lines[1].text.empty());
  EXPECT_FALSE(lines[2].too_long) << "the line end's carriage return does not count";
  EXPECT_TRUE(lines[3].too_long) << "a carriage return inside the line does";
  EXPECT_EQ(lines[4].text, "after");
  // Lines that are too long keep their place in the numbering.
  EXPECT_EQ(lines[4].number, 5u);
}

// 64 MiB of one line without a line end, made as it is read.
class Endless : public std::streambuf {
 public:
  // One block of 64 KiB serves every refill, so the test itself never holds the 64 MiB.
  explicit Endless(size_t bytes) : left_(bytes) { block_.assign(1 << 16, 'x'); }

 protected:
  // The stream calls this when its buffer is used up. Pointing it at the same block again supplies
  // the next bytes; the first is returned but not consumed.
  int_type underflow() override {
    if (left_ == 0) return traits_type::eof();
    const size_t n = std::min(left_, block_.size());
    left_ -= n;
    setg(block_.data(), block_.data(), block_.data() + n);
    return traits_type::to_int_type(block_[0]);
  }

 private:
  size_t left_;
  std::string block_;
};

TEST(ReadSource, AFileWithoutLineEndsIsOneLineTooLong) {
  Endless source(64u << 20);
  std::istream in(&source);
  auto lines = ReadSource(in);
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), 1u);
  EXPECT_TRUE((*lines)[0].too_long);
  // Capacity and not size, because a cleared string may keep its memory. The factor of two leaves
  // room for the way strings grow.
  EXPECT_EQ((*lines)[0].text.capacity() < kMaxLineBytes * 2, true) << "no more than the limit was kept";
}

}  // namespace
}  // namespace taldex::import
