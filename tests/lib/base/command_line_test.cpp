// Splitting command lines as the tools read them: accepted forms with what
// they give, refused ones with their exact message.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/command_line.h"

namespace base {
namespace {

// One option with a value, one plain switch and one switch with an alias; both tests split against
// this table.
constexpr OptionSpec kSpecs[] = {
    {.name = "server", .takes_value = true},
    {.name = "force"},
    {.name = "help", .alias = 'h'},
};

// The options as "name" or "name=value", then "|", then the operands.
std::string Shown(const SplitArguments& split) {
  std::string out;
  // Each option is followed by a space and each operand preceded by one, so a single empty operand
  // shows as "| " and no operands as "|". An option without a value prints no "=".
  for (const GivenOption& option : split.options) out += option.name + (option.value ? "=" + *option.value : "") + " ";
  out += "|";
  for (const std::string& operand : split.operands) out += " " + operand;
  return out;
}

// Comparing the text from Shown checks the order within options and within operands, but not how
// the two were mixed: L1 --force L2 gives "force | L1 L2".
TEST(SplitCommandLine, AcceptedForms) {
  struct Case {
    const char* name;
    // The views point at string literals, which outlive the loop.
    std::vector<std::string_view> args;
    std::string want;
  };
  const Case cases[] = {
      {"nothing", {}, "|"},
      {"value as the next argument", {"--server", "http://h"}, "server=http://h |"},
      {"value after =", {"--server=http://h"}, "server=http://h |"},
      {"a value holding =", {"--server=http://h/?a=b"}, "server=http://h/?a=b |"},
      {"the next argument is the value, dash or not (an offset -05:00)", {"--server", "-05:00"}, "server=-05:00 |"},
      {"options among operands, order kept", {"L1", "--force", "L2", "--server", "s"}, "force server=s | L1 L2"},
      {"repeats kept for the tool to judge", {"--server", "a", "--server", "b"}, "server=a server=b |"},
      {"the alias gives the long name", {"-h"}, "help |"},
      {"-- ends the options", {"--", "--force", "-h", "--"}, "| --force -h --"},
      {"a lone dash is an operand", {"-"}, "| -"},
      {"an empty operand", {""}, "| "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto split = SplitCommandLine(c.args, kSpecs);
    // Leaves the whole test at the first refused case, because the next line dereferences split;
    // later cases then do not run.
    ASSERT_TRUE(split) << split.error().message();
    EXPECT_EQ(Shown(*split), c.want);
  }
}

TEST(SplitCommandLine, RefusedForms) {
  struct Case {
    const char* name;
    std::vector<std::string_view> args;
    // Compared in full, so a change of wording fails the test. An option given by its alias is
    // reported under its long name: -h=1 is refused as --help.
    std::string message;
  };
  const Case cases[] = {
      {"unknown long option", {"--user", "T"}, "unknown option \"--user\""},
      {"no abbreviations", {"--serv", "x"}, "unknown option \"--serv\""},
      {"unknown short option", {"-x"}, "unknown option \"-x\""},
      {"three dashes", {"---force"}, "unknown option \"---force\""},
      {"value missing at the end", {"L1", "--server"}, "--server needs a value"},
      {"empty value after =", {"--server="}, "--server needs a value"},
      {"a switch with a value", {"--force=yes"}, "--force takes no value"},
      {"an alias with a value", {"-h=1"}, "--help takes no value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto split = SplitCommandLine(c.args, kSpecs);
    // The streamed text is evaluated only when the assertion fails, which is when split holds a
    // value that Shown can print.
    ASSERT_FALSE(split) << Shown(*split);
    EXPECT_EQ(split.error().message(), c.message);
  }
}

}  // namespace
}  // namespace base
