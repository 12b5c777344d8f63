// The command line of taldex-export.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/taldex-export/command_line.h"

namespace taldex::exporter {
namespace {

// Each test hands a list of argument views to ParseCommandLine through one short wrapper and looks
// at the Result that comes back. The accepting cases compare the format, the log identifier, the
// endpoint and the optional zone, while the refusing ones compare the kind of error and its exact
// message. The lists hold only what follows the program name.
base::Result<Command> Parse(std::vector<std::string_view> args) { return ParseCommandLine(args); }

TEST(CommandLine, AcceptsEachForm) {
  struct Case {
    const char* name;
    std::vector<std::string_view> args;
    OutputFormat format;
    std::string log;
    // Null marks a case without --tz, for which the command must carry no zone.
    const char* zone;
  };
  const Case cases[] = {
      {"text by default", {"--server", "http://h:17000", "L7"}, OutputFormat::kText, "L7", nullptr},
      {"html", {"--server", "http://h", "--format", "html", "L7"}, OutputFormat::kHtml, "L7", nullptr},
      {"json after =, the log first", {"2018-03-04_224030000_tavern", "--format=json", "--server=http://h"},
       OutputFormat::kJson, "2018-03-04_224030000_tavern", nullptr},
      {"a zone", {"--server", "http://h", "--tz", "Europe/Berlin", "L7"}, OutputFormat::kText, "L7", "Europe/Berlin"},
      {"an identifier that starts with a dash", {"--server", "http://h", "--", "-L7"}, OutputFormat::kText, "-L7", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto command = Parse(c.args);
    ASSERT_TRUE(command) << command.error().message();
    EXPECT_EQ(command->format, c.format);
    EXPECT_EQ(command->log, c.log);
    // Whatever the server is, with or without a port, the parser must have made an address that
    // ends in the GraphQL path.
    EXPECT_EQ(command->endpoint.ends_with("/graphql"), true);
    if (c.zone) {
      ASSERT_TRUE(command->zone);
      EXPECT_EQ(command->zone->name(), c.zone);
    } else {
      EXPECT_FALSE(command->zone);
    }
  }
  // Help is accepted alone, although a server and a log are required otherwise.
  auto help = Parse({"-h"});
  ASSERT_TRUE(help);
  EXPECT_TRUE(help->help);
}

TEST(CommandLine, RefusesWhatItCannotRun) {
  struct Case {
    std::vector<std::string_view> args;
    std::string message;
  };
  // The list that ends in --format names no log either, so its message shows that a missing value
  // is reported ahead of a missing log.
  const Case cases[] = {
      {{"L7"}, "name the server with --server URL"},
      {{"--server", "http://h"}, "name the log to export"},
      {{"--server", "http://h", "L7", "L8"}, "one log at a time; \"L8\" is one too many"},
      {{"--server", "http://h", ""}, "the log's identifier is empty"},
      {{"--server", "http://h", "--format", "pdf", "L7"}, "unknown format \"pdf\"; the formats are text, html, json"},
      {{"--server", "http://h", "--tz", "Nowhere", "L7"}, "unknown time zone \"Nowhere\""},
      {{"--server", "h", "L7"}, "the server URL \"h\" is not an http:// or https:// URL"},
      {{"--server", "http://h", "--format"}, "--format needs a value"},
      {{"--server", "http://h", "--user", "T", "L7"}, "unknown option \"--user\""},
  };
  for (const Case& c : cases) {
    std::string joined;
    // These cases have no name, so the joined arguments tell which one failed.
    for (std::string_view arg : c.args) joined += std::string(arg) + " ";
    SCOPED_TRACE(joined);
    auto command = Parse(c.args);
    ASSERT_FALSE(command);
    EXPECT_TRUE(command.error().Is(kBadUsage));
    EXPECT_EQ(command.error().message(), c.message);
  }
}

TEST(UsageText, NamesEveryOption) {
  const std::string usage = UsageText();
  for (const char* part : {"--server URL", "--format text", "--format html", "--format json", "--tz ZONE", "LOG_ID",
                           "Exit status"}) {
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  }
}

}  // namespace
}  // namespace taldex::exporter
