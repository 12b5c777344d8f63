/*
 * Tests how a Config is decoded from JSON files, how a list of candidate paths is tried, and how
 * the process-wide configuration is loaded once. The fixture's tests write their JSON into a
 * temporary folder, load it, and mostly compare the whole Config with an expected one, so a field
 * changed by accident fails too. Load merges into the object it is called on, while LoadAny goes
 * back to an empty Config after a file that fails. Global keeps what it loaded for the life of the
 * process, so its tests need a process in which it has not run yet.
 */
#include "config/config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace taldex::config {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture object for each test, so files of the same name in two tests
// never meet.
class ConfigFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so this has to be a writable array and not
    // a pointer to a literal.
    char pattern[] = "/tmp/taldex-config-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes text into a file of the test's folder and returns its path.
  std::string File(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the path is returned. An existing file of that name is truncated, which the tests that reuse
    // a name rely on.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // No test creates a file of this name, so opening the path fails.
  std::string Missing() const { return dir_ + "/missing.json"; }

  std::string dir_;
};

// Sets every key that FullConfig() lists, and the two must be changed together. The maxSize of
// 5000000000 is above 4294967295, so decoding it through a 32-bit integer would fail the
// comparison.
const char* kFull = R"({
  "space": {"host": "s3.example", "accessKey": "AK", "secretKey": "SK", "bucket": "b",
            "maxSize": 5000000000, "root": "rp", "caBundle": "/ca.pem", "region": "eu-central-1"},
  "database": {"host": "db.example", "port": 27017, "db": "archive", "username": "u",
               "password": "p", "mechanism": "SCRAM-SHA-1"},
  "wiki": {"url": "https://wiki.example/api.php"}
})";

// The values are given by position, so they depend on the order in which the sections declare
// their members.
Config FullConfig() {
  Config c;
  c.Space = {"s3.example", "AK", "SK", "b", 5000000000, "rp", "/ca.pem", "eu-central-1"};
  c.Database = {"db.example", 27017, "archive", "u", "p", "SCRAM-SHA-1"};
  c.Wiki = {"https://wiki.example/api.php"};
  return c;
}

TEST_F(ConfigFiles, LoadsEveryKey) {
  Config c;
  ASSERT_TRUE(c.Load(File("full.json", kFull)));
  EXPECT_EQ(c, FullConfig());
}

TEST_F(ConfigFiles, DecodingRules) {
  struct Case {
    const char* name;
    const char* text;
    // When this is false, expected is not compared, and the {} in those rows only fills the slot.
    bool loads;
    Config expected;
  };
  Config host_only;
  host_only.Database.Host = "h";
  Config port_only;
  port_only.Database.Port = 5;
  Config url_only;
  url_only.Wiki.URL = "u";
  Config access_log;
  access_log.Log.Access = true;
  const Case cases[] = {
      {"keys without regard to case", R"({"DATABASE": {"Host": "h"}})", true, host_only},
      {"all upper case", R"({"database": {"HOST": "h"}})", true, host_only},
      {"unknown keys ignored", R"({"database": {"host": "h", "hostname": "x"}, "extra": [1, {"a": 2}]})", true,
       host_only},
      {"null leaves a field", R"({"database": {"host": "h", "port": null}, "wiki": null})", true, host_only},
      {"a missing key stays zero", R"({"database": {"port": 5}})", true, port_only},
      {"only the first value is read", R"({"wiki": {"url": "u"}} {"database": {"host": "h"}})", true, url_only},
      {"trailing bytes are not looked at", "{\"wiki\": {\"url\": \"u\"}}\n garbage ]]]", true, url_only},
      {"wrong type for port", R"({"database": {"host": "h", "port": "27017"}})", false, {}},
      {"fraction for port", R"({"database": {"port": 1.5}})", false, {}},
      {"exponent for port", R"({"database": {"port": 1e3}})", false, {}},
      {"number for a string", R"({"wiki": {"url": 5}})", false, {}},
      {"section of the wrong type", R"({"space": "s3"})", false, {}},
      {"not an object", R"([1, 2])", false, {}},
      {"invalid JSON", R"({"database": {"host": "h",}})", false, {}},
      {"cut off", R"({"database": {"host": "h")", false, {}},
      {"empty file", "", false, {}},
      {"access log on", R"({"log": {"access": true}})", true, access_log},
      {"access log in other cases", R"({"Log": {"ACCESS": true}})", true, access_log},
      {"access log off", R"({"database": {"host": "h"}, "log": {"access": false}})", true, host_only},
      {"access log left out is off", R"({"database": {"host": "h"}, "log": {}})", true, host_only},
      {"string for the access switch", R"({"log": {"access": "yes"}})", false, {}},
      {"number for the access switch", R"({"log": {"access": 1}})", false, {}},
  };
  for (const auto& c : cases) {
    // A fresh object for each case: Load keeps what a file lacks, so a shared one would carry
    // fields from one case into the next.
    Config loaded;
    auto status = loaded.Load(File("case.json", c.text));
    EXPECT_EQ(status.has_value(), c.loads) << c.name;
    if (c.loads) {
      EXPECT_EQ(loaded, c.expected) << c.name;
    }
  }
}

TEST_F(ConfigFiles, LoadKeepsFieldsTheFileLacks) {
  Config c = FullConfig();
  // Only the port changes, from 27017 to 1; the host stays "db.example" and the other sections
  // stay as they were.
  ASSERT_TRUE(c.Load(File("part.json", R"({"database": {"port": 1}})")));
  Config expected = FullConfig();
  expected.Database.Port = 1;
  EXPECT_EQ(c, expected);
  EXPECT_FALSE(c.Load(Missing()));
}

TEST_F(ConfigFiles, LoadAnyTriesPathsInOrderAndResetsAfterFailures) {
  const std::string full = File("full.json", kFull);
  const std::string second = File("second.json", R"({"database": {"host": "second", "port": 2}})");
  // Decoded fields before (and after) the type error: none of them may survive.
  const std::string wrong_type =
      File("wrong.json", R"({"wiki": {"url": "first"}, "database": {"port": "x"}, "space": {"root": "r"}})");
  // The text ends after a complete "wiki" section, so a decoder that stores fields as it goes
  // could leave "first" behind.
  const std::string invalid = File("invalid.json", R"({"wiki": {"url": "first"}, )");
  Config second_only;
  second_only.Database = {"second", 2, "", "", "", ""};
  struct Case {
    const char* name;
    std::vector<std::string> paths;
    Config expected;
  };
  const Case cases[] = {
      {"only the second exists", {Missing(), second}, second_only},
      {"first holds a wrong type", {wrong_type, second}, second_only},
      {"first is invalid JSON", {invalid, second}, second_only},
      {"first loads, second is not read", {full, wrong_type}, FullConfig()},
  };
  for (const auto& c : cases) {
    Config loaded = FullConfig();  // whatever was there before
    // Differs from the URL in kFull, so the last case shows that the file was really read. In the
    // other cases neither "before" nor "first" may remain: after wrong_type fails on its port,
    // second.json yields host "second", port 2 and an empty URL.
    loaded.Wiki.URL = "before";
    ASSERT_TRUE(loaded.LoadAny(c.paths)) << c.name;
    EXPECT_EQ(loaded, c.expected) << c.name;
  }
}

TEST_F(ConfigFiles, LoadAnyFailsWhenNothingLoads) {
  struct Case {
    std::vector<std::string> paths;
    Config left;
  };
  const Case cases[] = {
      {{Missing(), File("invalid.json", "{")}, Config()},  // reset after each failed file
      {{}, FullConfig()},                                   // no file read, nothing reset
  };
  for (const auto& c : cases) {
    Config loaded = FullConfig();
    auto status = loaded.LoadAny(c.paths);
    // Has to be an ASSERT, because the next lines read the error, which exists only on failure.
    ASSERT_FALSE(status);
    EXPECT_TRUE(status.error().Is(kLoadFailed));
    EXPECT_EQ(status.error().message(), "Failed to load configuration files");
    EXPECT_EQ(loaded, c.left) << c.paths.size();
  }
}

TEST(ConfigGlobal, DefaultPathsInOrder) {
  EXPECT_EQ(DefaultPaths(), (std::vector<std::string>{"/etc/orvane/taldex.json", "./config.json"}));
}

TEST_F(ConfigFiles, GlobalLoadsOnceAndHandsOutCopies) {
  const std::string path = File("global.json", kFull);
  // Must come before the first call of Global() in this process, since later calls return what the
  // first one loaded.
  SetGlobalPathsForTesting({Missing(), path});
  Config first = Global();
  EXPECT_EQ(first, FullConfig());
  first.Database.Host = "changed";
  // Replaces the file on disk, so a second read would show up as host "reloaded".
  File("global.json", R"({"database": {"host": "reloaded"}})");
  Config second = Global();
  EXPECT_EQ(second, FullConfig()) << "a copy changed nothing, and nothing is reloaded";
}

TEST_F(ConfigFiles, GlobalEndsTheProcessWhenNothingLoads) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: Global not loaded yet
  const std::string invalid = File("invalid.json", "not json");
  // In the "threadsafe" style the child process runs this test again from its start, with its own
  // SetUp and folder, and the paths set inside the block do not reach the parent. The pattern
  // wants a date, a time of eight characters such as 12:34:56, and the message as the whole of
  // stderr.
  EXPECT_EXIT(
      {
        SetGlobalPathsForTesting({Missing(), invalid});
        Global();
      },
      ::testing::ExitedWithCode(1), "^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9:]{8} Failed to load configuration files\n$");
}

}  // namespace
}  // namespace taldex::config
