// Exporting a log of the stand-in archive in each form, and the failures.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <sstream>

#include "cmd/taldex-export/run.h"
#include "fake_archive.h"

namespace taldex::exporter {
namespace {

// Runs the exporter from its argument list to its output stream against a fake archive in place of
// a server. The fixture stores one log with two posts, and a helper parses the arguments, calls
// Run and returns the status together with everything printed. The tests then compare the output
// for both identifiers and for the other formats, and check that a failed run prints nothing.
base::Time At(const char* text) { return *base::ParseRFC3339(text); }

// The status and the output are kept together because a failure is judged by both: the message,
// and an output that stays empty.
struct Exported {
  base::Status status;
  std::string out;
};

// The server and the zone are put ahead of the arguments of the test, which names only what it is
// about. Those arguments must parse, because the command is dereferenced for the run.
Exported Export(testing::FakeArchive& archive, std::vector<std::string_view> args) {
  std::vector<std::string_view> all = {"--server", "http://archive.test", "--tz", "Europe/Berlin"};
  all.insert(all.end(), args.begin(), args.end());
  auto command = ParseCommandLine(all);
  EXPECT_TRUE(command) << command.error().message();
  std::ostringstream out;
  base::Status status = exporter::Run(*command, archive, out);
  // Checked here so that every export made through this helper also shows that the archive counted
  // no invalid document.
  EXPECT_EQ(archive.invalid_documents, 0u);
  return {std::move(status), out.str()};
}

class RunExport : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string log = archive_.AddLog("#tavern", At("2018-03-04T22:40:30Z"));
    // Both posts are handed over with position 0, but the JSON test reads position 2 from the
    // second: the archive numbers them itself.
    archive_.AddPost(log, {.id = "", .time = At("2018-03-04T22:40:30Z"), .kind = "text", .nick = "Bram",
                           .text = "Welcome.", .position = 0});
    archive_.AddPost(log, {.id = "", .time = At("2018-03-04T23:00:30Z"), .kind = "action", .nick = "Corin",
                           .text = "lights his pipe.", .position = 0});
  }
  testing::FakeArchive archive_;
};

TEST_F(RunExport, PrintsTheLogByEitherIdentifier) {
  const std::string want =
      "--- Log opened Sun Mar 04 23:40:30 2018\n"
      "23:40 <Bram> Welcome.\n"
      "--- Day changed Mon Mar 05 2018\n"
      "00:00  * Corin lights his pipe.\n";
  // The fixture's log answers to its short identifier and to its long one, and both must print the
  // same text.
  for (const char* id : {"L1", "2018-03-04_224030000_tavern"}) {
    SCOPED_TRACE(id);
    Exported exported = Export(archive_, {id});
    ASSERT_TRUE(exported.status) << exported.status.error().message();
    EXPECT_EQ(exported.out, want);
  }
  EXPECT_EQ(archive_.logins, 0u) << "reading needs no login";
}

TEST_F(RunExport, HtmlAndJson) {
  Exported html = Export(archive_, {"--format", "html", "L1"});
  ASSERT_TRUE(html.status) << html.status.error().message();
  // The fixture gives only the nick Bram, so the full name must come with the archive's answer.
  EXPECT_NE(html.out.find("<dt>Characters</dt><dd>Bram Butterbur</dd>"), std::string::npos);
  EXPECT_NE(html.out.find("lights his pipe."), std::string::npos);

  Exported json = Export(archive_, {"--format", "json", "L1"});
  ASSERT_TRUE(json.status) << json.status.error().message();
  const boost::json::value log = boost::json::parse(json.out);
  EXPECT_EQ(log.at("shortId").as_string(), "L1");
  EXPECT_EQ(log.at("channelName").as_string(), "#tavern");
  ASSERT_EQ(log.at("posts").as_array().size(), 2u);
  EXPECT_EQ(log.at("posts").as_array()[1].at("text").as_string(), "lights his pipe.");
  EXPECT_EQ(log.at("posts").as_array()[1].at("position").as_int64(), 2);
}

TEST_F(RunExport, AnUnknownLogOrAnUnreachableServerPrintsNothing) {
  Exported unknown = Export(archive_, {"L9"});
  ASSERT_FALSE(unknown.status);
  EXPECT_EQ(unknown.status.error().message(), "there is no log \"L9\" on the server");
  EXPECT_EQ(unknown.out, "");

  // Fails before there is any answer, as a refused connection does. Run has to put the log's
  // identifier in front of this message.
  struct Down final : client::Transport {
    base::Result<client::HttpAnswer> Post(std::string_view) override {
      return base::Fail("Failed to connect to archive.test port 80: Connection refused");
    }
  } down;
  // Export takes a FakeArchive and cannot carry this transport, so the command is parsed and run
  // by hand.
  auto command = ParseCommandLine(std::vector<std::string_view>{"--server", "http://archive.test", "L1"});
  ASSERT_TRUE(command);
  std::ostringstream out;
  auto status = exporter::Run(*command, down, out);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "cannot read the log L1: Failed to connect to archive.test port 80: Connection refused");
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace taldex::exporter
