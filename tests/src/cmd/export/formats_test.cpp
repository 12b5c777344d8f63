// The three printed forms of a log: irssi-like text, one HTML page, JSON.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <set>

#include "cmd/taldex-export/formats.h"

namespace taldex::exporter {
namespace {

// Builds one evening in memory that crosses midnight in Berlin and compares what the text, HTML
// and JSON formatters make of it. The times are instants parsed from UTC text, and the zone passed
// to a formatter decides the printed clock and where a day changes. Tests that need another log
// alter their own copy. The others pin the colour given to a nick and check which server answers
// are refused. Text given to the time helper must be valid RFC 3339, as its result is dereferenced
// unchecked.
base::Time At(const char* text) { return *base::ParseRFC3339(text); }

// The first post (22:39:00Z) is earlier than the log's own date (22:40:30Z), which shows which of
// the two the opening line uses. The posts at 22:59:59Z and 23:00:30Z lie on either side of
// midnight in Berlin, one hour ahead of UTC in early March. The last post holds a newline and an
// escape byte, for the escaping.
ExportedLog Evening() {
  ExportedLog log;
  log.id = "2018-03-04_224030000_tavern";
  log.short_id = "L7";
  log.date = At("2018-03-04T22:40:30Z");
  log.channel = "#tavern";
  log.title = "A wet night at the Pony";
  log.event = "Winter Tales";
  log.description = "Alice arrives.";
  log.characters = {{"C1", "Bram Butterbur"}, {"C2", "Alice Brightwater"}};
  log.posts = {
      {At("2018-03-04T22:39:00Z"), "join", "Alice", "has joined #tavern"},
      {At("2018-03-04T22:40:30Z"), "text", "Bram", "Welcome to the Prancing Pony, traveller."},
      {At("2018-03-04T22:41:02Z"), "action", "Alice", "shakes the rain from her cloak."},
      {At("2018-03-04T22:59:59Z"), "scene", "Narrator", "The fire burns low."},
      {At("2018-03-04T23:00:30Z"), "action", "Corin", "lights his pipe."},
      {At("2018-03-04T23:03:45Z"), "notice", "Bram", "Lights out in five minutes."},
      {At("2018-03-04T23:04:00Z"), "text", "Bram", "Two lines\nand \x1b[31mred"},
  };
  return log;
}

irclog::Zone Berlin() { return *irclog::Zone::Named("Europe/Berlin"); }

TEST(FormatText, IrssiLikeLinesInTheZoneWithDayChanges) {
  // Seconds are dropped and not rounded: 23:59:59 prints as 23:59, and the day line comes only
  // before the next post. A scene keeps its kind in brackets. The newline inside the last post
  // prints as \x0a, so that one post stays on one line.
  EXPECT_EQ(FormatText(Evening(), Berlin()),
            "--- Log opened Sun Mar 04 23:40:30 2018\n"
            "23:39 -!- Alice has joined #tavern\n"
            "23:40 <Bram> Welcome to the Prancing Pony, traveller.\n"
            "23:41  * Alice shakes the rain from her cloak.\n"
            "23:59 -!- [scene] Narrator: The fire burns low.\n"
            "--- Day changed Mon Mar 05 2018\n"
            "00:00  * Corin lights his pipe.\n"
            "00:03 -Bram- Lights out in five minutes.\n"
            "00:04 <Bram> Two lines\\x0aand \\x1b[31mred\n");
  // The same instants an hour earlier on the clock; only the start of the text is compared.
  EXPECT_TRUE(FormatText(Evening(), *irclog::Zone::Named("UTC"))
                  .starts_with("--- Log opened Sun Mar 04 22:40:30 2018\n"
                               "22:39 -!- Alice has joined #tavern\n"
                               "22:40 <Bram> "));
}

TEST(FormatText, AnEmptyLogIsItsHeaderLine) {
  // The opening line is made from log.date, so it is there even when no post is.
  ExportedLog log = Evening();
  log.posts.clear();
  EXPECT_EQ(FormatText(log, Berlin()), "--- Log opened Sun Mar 04 23:40:30 2018\n");
}

TEST(FormatHtml, OneSelfContainedPageWithTheLogsHeader) {
  const std::string page = FormatHtml(Evening(), Berlin());
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">"));
  EXPECT_TRUE(page.ends_with("</ol>\n</body>\n</html>\n"));
  // The heading date carries its offset, 22:40Z being 23:40 (UTC+01:00), and the day entry stands
  // for the change at midnight.
  for (const char* part : {"<title>A wet night at the Pony</title>", "<h1>A wet night at the Pony</h1>",
                           "<dt>Channel</dt><dd>#tavern</dd>", "<dt>Date</dt><dd>Sunday, 4 March 2018, 23:40 (UTC+01:00)</dd>",
                           "<dt>Event</dt><dd>Winter Tales</dd>",
                           "<dt>Characters</dt><dd>Bram Butterbur, Alice Brightwater</dd>",
                           "<dt>Log</dt><dd>L7 (2018-03-04_224030000_tavern)</dd>", "<p>Alice arrives.</p>",
                           "<li class=\"day\">Monday, 5 March 2018</li>", ".action .body{font-style:italic}"}) {
    EXPECT_NE(page.find(part), std::string::npos) << part;
  }
  // These are plain searches over the whole page, so the sample log must not contain such text
  // itself.
  for (const char* outside : {"http://", "https://", "src=", "<script", "<link", "@import", "url("}) {
    EXPECT_EQ(page.find(outside), std::string::npos) << "needs nothing from elsewhere: " << outside;
  }
}

TEST(FormatHtml, NicksKeepTheirColourAndActionsAreItalic) {
  const std::string page = FormatHtml(Evening(), Berlin());
  // The class is worked out with NickColour and not written as a number, so this test holds for
  // whatever size the palette has.
  const std::string bram = "<span class=\"nick n" + std::to_string(NickColour("Bram")) + "\">";
  const std::string alice = "<span class=\"nick n" + std::to_string(NickColour("Alice")) + "\">";
  // The visible time has minutes only; the datetime attribute keeps the seconds and the offset.
  // Angle brackets around the nick are escaped, and they lie inside the coloured span.
  EXPECT_NE(page.find("<li class=\"text\"><time datetime=\"2018-03-04T23:40:30+01:00\">23:40</time>" + bram +
                      "&lt;Bram&gt;</span> Welcome to the Prancing Pony, traveller.</li>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<li class=\"action\"><time datetime=\"2018-03-04T23:41:02+01:00\">23:41</time><span "
                      "class=\"body\">* " +
                      alice + "Alice</span> shakes the rain from her cloak.</span></li>"),
            std::string::npos);
  EXPECT_NE(page.find("<li class=\"event notice\">"), std::string::npos);
  EXPECT_NE(page.find("<li class=\"other\">"), std::string::npos) << "a scene";
  // Bram has two texts and one notice, which makes three. The search is for the colour class and
  // not the nick, so the count also needs no other coloured nick of this log to fall on Bram's
  // colour.
  size_t count = 0;
  for (size_t at = page.find(bram); at != std::string::npos; at = page.find(bram, at + 1)) ++count;
  EXPECT_EQ(count, 3u) << "all of Bram's posts in one colour";
  // Class numbers run from 0 to kNickColours - 1, and the page must hold a rule for each, even for
  // colours that no nick here uses.
  for (size_t i = 0; i < kNickColours; ++i) {
    EXPECT_NE(page.find(".n" + std::to_string(i) + "{color:#"), std::string::npos) << i;
  }
}

TEST(FormatHtml, EscapesEveryStoredText) {
  // Markup is put into the title, channel, character name, nick, text and even the kind, because a
  // kind the page has no form for is printed in brackets.
  ExportedLog log = Evening();
  log.title = "<script>alert(1)</script>";
  log.channel = "#a&b";
  log.characters = {{"C9", "\"Quoted\" 'name'"}};
  log.posts = {{At("2018-03-04T22:40:30Z"), "text", "<img src=x>", "a < b && \"c\" > 'd'"},
               {At("2018-03-04T22:41:30Z"), "<kind>", "n", "line\nbreak\x07"}};
  const std::string page = FormatHtml(log, Berlin());
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<img"), std::string::npos);
  EXPECT_EQ(page.find("<kind>"), std::string::npos);
  // A newline becomes a line break here, where the text form prints \x0a; another control byte
  // such as 0x07 is still shown as an escape.
  for (const char* part : {"<h1>&lt;script&gt;alert(1)&lt;/script&gt;</h1>", "<dd>#a&amp;b</dd>",
                           "<dd>&quot;Quoted&quot; &#39;name&#39;</dd>", "&lt;&lt;img src=x&gt;&gt;",
                           "a &lt; b &amp;&amp; &quot;c&quot; &gt; &#39;d&#39;", "[&lt;kind&gt;]", "line<br>break\\x07"}) {
    EXPECT_NE(page.find(part), std::string::npos) << part;
  }
}

TEST(FormatHtml, AnUntitledLogIsHeadedByChannelAndDate) {
  ExportedLog log = Evening();
  // Without a title the heading falls back to the channel and the date, and an empty character
  // list is stated as "none known". In UTC the offset is printed as plain "(UTC)".
  log.title.clear();
  log.characters.clear();
  const std::string page = FormatHtml(log, *irclog::Zone::Named("UTC"));
  EXPECT_NE(page.find("<h1>#tavern, Sunday, 4 March 2018</h1>"), std::string::npos);
  EXPECT_NE(page.find("<dd>Sunday, 4 March 2018, 22:40 (UTC)</dd>"), std::string::npos);
  EXPECT_NE(page.find("<dt>Characters</dt><dd>none known</dd>"), std::string::npos);
}

TEST(NickColour, StaysTheSameForANickAndSpreadsNicksOverThePalette) {
  // Pinned, so that pages made by another version colour a nick the same way.
  EXPECT_EQ(NickColour(""), 0xab3e7c0bu % kNickColours);
  // Both sides are reduced by kNickColours, so these checks hold the hash in place but not the
  // palette: another palette size would still pass while nicks move to other colours.
  EXPECT_EQ(NickColour("a"), 0x1a80b1b3u % kNickColours);
  // The set drops repeats, so its size is the number of different colours; at least six from eight
  // nicks leaves room for two collisions.
  std::set<size_t> colours;
  for (const char* nick : {"Alice", "Bram", "Corin", "Dara", "Narrator", "Tester", "Gandalf", "Zoë"}) {
    colours.insert(NickColour(nick));
  }
  EXPECT_GE(colours.size(), 6u) << "eight nicks in at least six colours";
}

TEST(ReadExportedLog, RefusesAnAnswerWithoutItsFields) {
  auto ok = ReadExportedLog(boost::json::parse(
      R"({"id":"x","shortId":"L1","date":"2018-03-04T22:40:30Z","channelName":"#t","title":"","event":"",
          "description":"","open":true,"characters":[{"id":"C1","name":"Bram"}],
          "posts":[{"time":"2018-03-04T22:40:30Z","kind":"text","nick":"Bram","text":"hi"}]})"));
  ASSERT_TRUE(ok) << ok.error().message();
  EXPECT_TRUE(ok->open);
  ASSERT_EQ(ok->posts.size(), 1u);
  EXPECT_EQ(ok->characters[0].name, "Bram");
  // This answer lacks "open" and "characters" too, yet the message must name the posts.
  auto no_posts = ReadExportedLog(boost::json::parse(
      R"({"id":"x","shortId":"L1","date":"2018-03-04T22:40:30Z","channelName":"#t","title":"","event":"","description":""})"));
  ASSERT_FALSE(no_posts);
  EXPECT_EQ(no_posts.error().message(), "the server sent no posts");
  // An empty list of posts is present here, so the unreadable date is what the message has to
  // report.
  auto bad_time = ReadExportedLog(boost::json::parse(
      R"({"id":"x","shortId":"L1","date":"soon","channelName":"#t","title":"","event":"","description":"","posts":[]})"));
  ASSERT_FALSE(bad_time);
  EXPECT_TRUE(bad_time.error().message().starts_with("the server sent a date that is no time")) << bad_time.error().message();
}

TEST(FormatJson, TheAnswerAsItCame) {
  // FormatJson takes the parsed value and not an ExportedLog, so the answer need not have a log's
  // full set of fields. The output is compact, keeps the order of the keys, escapes the quotes
  // again and ends with a newline.
  const boost::json::value log = boost::json::parse(R"({"id":"x","posts":[{"text":"a \"b\""}]})");
  EXPECT_EQ(FormatJson(log), "{\"id\":\"x\",\"posts\":[{\"text\":\"a \\\"b\\\"\"}]}\n");
}

}  // namespace
}  // namespace taldex::exporter
