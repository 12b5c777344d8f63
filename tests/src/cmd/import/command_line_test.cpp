// The command line of taldex-import: what it accepts, and each refusal with
// its message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/taldex-import/command_line.h"
#include "cmd/taldex-import/run.h"
#include "cmd/taldex-import/source.h"

namespace taldex::import {
namespace {

// Takes the arguments without a program name, so an empty list stands for a call with no arguments
// at all.
base::Result<Command> Parse(std::vector<std::string_view> args) { return ParseCommandLine(args); }

TEST(CommandLine, ReadsEveryOption) {
  // Gives each value option a value and turns on each switch, so an option that is read but not
  // stored shows up below. "WeeChat" also proves that format names ignore case, as the refusal
  // message spells it "weechat".
  auto command = Parse({"--server", "http://localhost:17000", "--user", "Tester", "--channel", "#tavern", "--log", "L7",
                        "--format", "WeeChat", "--date", "2018-03-04", "--tz", "Europe/Berlin", "--events", "--dry-run",
                        "--lenient", "--show-skipped", "--encoding", "latin1", "irc.libera.#tavern.weechatlog"});
  ASSERT_TRUE(command) << command.error().message();
  EXPECT_FALSE(command->help);
  // The command holds the address to send to, not the value as typed: "/graphql" is appended to
  // the server URL.
  EXPECT_EQ(command->endpoint, "http://localhost:17000/graphql");
  EXPECT_EQ(command->user, "Tester");
  EXPECT_EQ(command->channel, "#tavern");
  EXPECT_EQ(command->log, "L7");
  EXPECT_EQ(command->format, irclog::Format::kWeeChat);
  EXPECT_EQ(command->date, (irclog::Date{2018, 3, 4}));
  // The zone is optional, so its presence has to be settled before name() is read through it.
  ASSERT_TRUE(command->zone);
  EXPECT_EQ(command->zone->name(), "Europe/Berlin");
  EXPECT_TRUE(command->events);
  EXPECT_TRUE(command->dry_run);
  EXPECT_TRUE(command->lenient);
  EXPECT_TRUE(command->show_skipped);
  EXPECT_EQ(command->encoding.name(), "latin1");
  EXPECT_EQ(command->file, "irc.libera.#tavern.weechatlog");
}

TEST(CommandLine, AcceptsEachForm) {
  struct Case {
    const char* name;
    std::vector<std::string_view> args;
    std::string file;
    std::string user;
    bool dry_run;
  };
  // A lone "-" is taken as the file, while other words with a leading dash are options until "--"
  // ends them; that is how "--odd.log" can be named. With --dry-run both the server and the user
  // may be left out, and the user then stays empty.
  const Case cases[] = {
      {"the least", {"--server", "http://h", "--user", "Tester", "log.txt"}, "log.txt", "Tester", false},
      {"values after =", {"--server=http://h", "--user=Tester", "--tz=UTC", "log.txt"}, "log.txt", "Tester", false},
      {"the file first", {"log.txt", "--server", "http://h", "--user", "Tester"}, "log.txt", "Tester", false},
      {"standard input", {"--server", "http://h", "--user", "Tester", "-"}, "-", "Tester", false},
      {"a file that starts with a dash", {"--server", "http://h", "--user", "Tester", "--", "--odd.log"}, "--odd.log",
       "Tester", false},
      {"a dry run needs no user", {"--server", "http://h", "--dry-run", "log.txt"}, "log.txt", "", true},
      {"a dry run needs no server", {"--dry-run", "log.txt"}, "log.txt", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto command = Parse(c.args);
    ASSERT_TRUE(command) << command.error().message();
    EXPECT_EQ(command->file, c.file);
    EXPECT_EQ(command->user, c.user);
    EXPECT_EQ(command->dry_run, c.dry_run);
  }
  // Shows that --help is settled before the demands for a server, a user and a file, which would
  // otherwise refuse this call.
  auto help = Parse({"--help"});
  ASSERT_TRUE(help);
  EXPECT_TRUE(help->help) << "help needs nothing else";
}

TEST(CommandLine, RefusesWhatItCannotRun) {
  struct Case {
    std::vector<std::string_view> args;
    std::string message;
  };
  // The first rows fix the order of the checks: with nothing given, the server is asked for first,
  // then the user, then the file. "2018-02-29" has the right form but is no day, as 2018 is not a
  // leap year, so the calendar is checked as well as the pattern. UTF-16 is a known encoding with
  // a message of its own: its line feed takes two bytes, and the byte 0A also occurs inside other
  // characters.
  const Case cases[] = {
      {{}, "name the server with --server URL"},
      {{"--user", "Tester", "log.txt"}, "name the server with --server URL"},
      {{"--server", "http://h", "log.txt"}, "name the wiki user with --user NAME"},
      {{"--server", "http://h", "--user", "Tester"}, "name the log file to import"},
      {{"--server", "http://h", "--user", "Tester", "a.log", "b.log"}, "one log file at a time; \"b.log\" is one too many"},
      {{"--server", "localhost:17000", "--user", "Tester", "a.log"},
       "the server URL \"localhost:17000\" is not an http:// or https:// URL"},
      {{"--server"}, "--server needs a value"},
      {{"--server", "http://h", "--user", "", "a.log"}, "--user needs a value"},
      {{"--server", "http://h", "--user", "T", "--channel=", "a.log"}, "--channel needs a value"},
      {{"--server", "http://h", "--user", "T", "--format", "textual", "a.log"},
       "unknown format \"textual\"; the formats are irssi, weechat, hexchat, mirc, znc, plain"},
      {{"--server", "http://h", "--user", "T", "--date", "04.03.2018", "a.log"},
       "--date \"04.03.2018\" is not a date YYYY-MM-DD"},
      {{"--server", "http://h", "--user", "T", "--date", "2018-02-29", "a.log"},
       "--date \"2018-02-29\" is not a date YYYY-MM-DD"},
      {{"--server", "http://h", "--user", "T", "--tz", "Mars/Base", "a.log"}, "unknown time zone \"Mars/Base\""},
      {{"--server", "http://h", "--user", "T", "--encoding", "klingon", "a.log"}, "unknown encoding \"klingon\""},
      {{"--server", "http://h", "--user", "T", "--encoding", "utf-16", "a.log"},
       "the encoding \"utf-16\" cannot be read line by line"},
      {{"--server", "http://h", "--user", "T", "--dry-run=yes", "a.log"}, "--dry-run takes no value"},
      {{"--server", "http://h", "--user", "T", "--password", "x", "a.log"}, "unknown option \"--password\""},
      {{"--server", "http://h", "--user", "T", "-p", "a.log"}, "unknown option \"-p\""},
  };
  for (const Case& c : cases) {
    // Names the row in a failure report by its arguments; the row without arguments gets an empty
    // label.
    std::string joined;
    for (std::string_view arg : c.args) joined += std::string(arg) + " ";
    SCOPED_TRACE(joined);
    auto command = Parse(c.args);
    // Has to stop the test when a row is accepted, because error() is read next.
    ASSERT_FALSE(command);
    EXPECT_TRUE(command.error().Is(kBadUsage));
    EXPECT_EQ(command.error().message(), c.message);
  }
}

TEST(UsageText, NamesEveryOptionAndLimit) {
  const std::string usage = UsageText();
  // A new option has to be added to this list by hand, as nothing here derives it from the parser.
  for (const char* part : {"--server URL", "--user NAME", "--channel NAME", "--log ID", "--format F",
                           "--date YYYY-MM-DD", "--tz ZONE", "--encoding E", "--events", "--dry-run", "--lenient",
                           "--show-skipped", "TALDEX_PASSWORD", "irssi, weechat, hexchat, mirc, znc, plain", "post.add",
                           "log.add", "Exit status"}) {
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  }
  // The limits are built from the constants the program uses, so changing a constant while the
  // usage text keeps an old number fails here.
  EXPECT_NE(usage.find(std::to_string(kPostsPerBatch) + " to a request"), std::string::npos);
  EXPECT_NE(usage.find(std::to_string(kMaxLineBytes) + " bytes"), std::string::npos);
  // The division drops any remainder: a gap of 90 seconds would be looked for as "1 minutes
  // after". The gap is therefore best kept at whole minutes.
  EXPECT_NE(usage.find(std::to_string(kContinuationGapSeconds / 60) + " minutes after"), std::string::npos);
  // The final line feed keeps the shell prompt from landing on the last line of the text.
  EXPECT_TRUE(usage.ends_with("\n"));
}

}  // namespace
}  // namespace taldex::import
