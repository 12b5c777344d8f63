// What the default file names of the clients say about a log.
#include <gtest/gtest.h>

#include "irclog/file_name.h"

namespace irclog {
namespace {

// The date and the channel are found independently, so a name may give both, one or neither.
TEST(ReadFileName, DefaultNamesOfEachClient) {
  struct Case {
    const char* path;
    std::optional<Date> date;
    const char* channel;
  };
  // A channel can come from the directory above a dated file as well as from the name itself. A
  // lone "#" is no channel, "alice" has no channel mark, and February 30 gives no date. The
  // WeeChat name keeps the dot in "#tavern.ooc", while "#tavern.Libera.log" yields no channel at
  // all.
  const Case cases[] = {
      {"moddata/log/alice/libera/#tavern/2018-03-04.log", Date{2018, 3, 4}, "#tavern"},
      {"libera_#tavern_20180304.log", Date{2018, 3, 4}, "#tavern"},
      {"/home/a/libera_alice_20180304.log", Date{2018, 3, 4}, ""},
      {"logs/2018-03-04.log", Date{2018, 3, 4}, ""},
      {"20180304.txt", Date{2018, 3, 4}, ""},
      {"~/.local/share/weechat/logs/irc.libera.#tavern.weechatlog", std::nullopt, "#tavern"},
      {"irc.libera.#tavern.ooc.weechatlog", std::nullopt, "#tavern.ooc"},
      {"irc.server.libera.weechatlog", std::nullopt, ""},
      {"irclogs/libera/#tavern.log", std::nullopt, "#tavern"},
      {"&local.log", std::nullopt, "&local"},
      {"hexchat/logs/libera-#tavern.log", std::nullopt, "#tavern"},
      {"#tavern.Libera.log", std::nullopt, ""},
      {"session.txt", std::nullopt, ""},
      {"2018-02-30.log", std::nullopt, ""},
      {"#/2018-03-04.log", Date{2018, 3, 4}, ""},
      {"", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const FileNameFacts facts = ReadFileName(c.path);
    // Comparing optionals also catches a date found where none is expected.
    EXPECT_EQ(facts.date, c.date);
    EXPECT_EQ(facts.channel, c.channel);
  }
}

}  // namespace
}  // namespace irclog
