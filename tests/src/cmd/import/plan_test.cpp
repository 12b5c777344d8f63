// From each fixture to the posts an import adds: one evening in #tavern,
// read in each client's format, dated across midnight and placed in
// Europe/Berlin, with events and the client's own lines counted and left out.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "cmd/taldex-import/plan.h"

namespace taldex::import {
namespace {

// Reads a recorded log whole, opened in binary so that line ends and bytes reach ReadSource as
// they are stored. The checks are EXPECT and not ASSERT because gtest's ASSERT macros return
// without a value, which a function returning a vector cannot do.
std::vector<SourceLine> Fixture(const std::string& path) {
  // TALDEX_FIXTURES_DIR is a macro this file does not define, so the build has to supply it.
  std::ifstream in(std::string(TALDEX_FIXTURES_DIR) + "/irclogs/" + path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  auto lines = ReadSource(in);
  EXPECT_TRUE(lines);
  return *lines;
}

std::vector<SourceLine> Lines(std::vector<std::string> texts) {
  std::vector<SourceLine> lines;
  // The number is taken before the push, so the first line is 1 and not 0.
  for (std::string& text : texts) lines.push_back({.number = lines.size() + 1, .text = std::move(text)});
  return lines;
}

// The zone the expected stamps are written in: +01:00 in winter, as in March 2018, and +02:00 in
// summer time, as on 25 October 2025 or in June 2019.
irclog::Zone Berlin() { return *irclog::Zone::Named("Europe/Berlin"); }

// "line 5: 2018-03-04T23:40:00+01:00 text Bram: Welcome."
std::vector<std::string> Shown(const Plan& plan) {
  // One string per post lets a whole plan be compared with a single EXPECT_EQ, whose failure then
  // prints the posts in readable form.
  std::vector<std::string> out;
  for (const PlannedPost& planned : plan.posts) {
    // The time is printed with its offset, so a post placed in the wrong zone fails even when its
    // clock time is right.
    out.push_back("line " + std::to_string(planned.line) + ": " + base::FormatRFC3339(planned.post.time) + " " +
                  planned.post.kind + " " + planned.post.nick + ": " + planned.post.text);
  }
  return out;
}

// The texts as a plan must hold them, shared by all six fixtures of the evening. An action's text
// starts after the nick, and the ellipsis and the cup are there to go through every format as
// UTF-8.
const char* const kWelcome = "Welcome to the Prancing Pony, traveller.";
const char* const kShakes = "shakes the rain from her cloak.";
const char* const kRoom = "A room for the night, if you have one.";
const char* const kDrink = "And something warm to drink. Unterwegs since dawn…";
const char* const kCider = "slides a mug of mulled cider across the bar ☕";
const char* const kLate = "(ooc: sorry I'm late!)";
const char* const kYoung = "The night is young.";
const char* const kPipe = "lights his pipe.";
const char* const kLastCall = "Last call!";
const char* const kClosing = "Closing up.";

// The evening's ten posts, with the times and lines of one file.
std::vector<std::string> Evening(const std::vector<std::string>& lines, const std::vector<std::string>& times) {
  // The three arrays run in step with each other and with lines and times: index 1 is "action",
  // "Alice" and kShakes. Inserting a post means changing all of them, the loop's bound, and the
  // lists of each case.
  const char* const kinds[] = {"text", "action", "text", "text", "action", "text", "text", "action", "text", "text"};
  const char* const nicks[] = {"Bram", "Alice", "Alice", "Alice", "Bram", "Corin", "Corin", "Corin", "Bram", "Bram"};
  const char* const texts[] = {kWelcome, kShakes, kRoom, kDrink, kCider, kLate, kYoung, kPipe, kLastCall, kClosing};
  std::vector<std::string> out;
  // The bound is fixed at ten and the indexing is unchecked, so lines and times must each have ten
  // entries.
  for (size_t i = 0; i < 10; ++i) {
    out.push_back("line " + lines[i] + ": " + times[i] + " " + kinds[i] + " " + nicks[i] + ": " + texts[i]);
  }
  return out;
}

// Compares the six formats against one expected evening, so that a difference between cases comes
// down to line numbers, the stamps' precision and the counts of lines left out.
TEST(MakePlan, EachFixtureGivesTheEveningsPosts) {
  // For irssi and mIRC, whose stamps here carry no seconds: the second and third posts both fall
  // on 23:41:00 and only their order in the file separates them. The date turns at the eighth
  // post.
  const std::vector<std::string> minutes = {
      "2018-03-04T23:40:00+01:00", "2018-03-04T23:41:00+01:00", "2018-03-04T23:41:00+01:00",
      "2018-03-04T23:43:00+01:00", "2018-03-04T23:44:00+01:00", "2018-03-04T23:51:00+01:00",
      "2018-03-04T23:59:00+01:00", "2018-03-05T00:00:00+01:00", "2018-03-05T00:02:00+01:00",
      "2018-03-05T00:04:00+01:00"};
  // For WeeChat and HexChat, whose stamps carry seconds.
  const std::vector<std::string> seconds = {
      "2018-03-04T23:40:30+01:00", "2018-03-04T23:41:02+01:00", "2018-03-04T23:41:40+01:00",
      "2018-03-04T23:43:00+01:00", "2018-03-04T23:44:15+01:00", "2018-03-04T23:51:12+01:00",
      "2018-03-04T23:59:58+01:00", "2018-03-05T00:00:30+01:00", "2018-03-05T00:02:30+01:00",
      "2018-03-05T00:04:00+01:00"};
  // The same as seconds but for the first post, which is at 23:40:00 here and not at 23:40:30.
  const std::vector<std::string> plain = {
      "2018-03-04T23:40:00+01:00", "2018-03-04T23:41:02+01:00", "2018-03-04T23:41:40+01:00",
      "2018-03-04T23:43:00+01:00", "2018-03-04T23:44:15+01:00", "2018-03-04T23:51:12+01:00",
      "2018-03-04T23:59:58+01:00", "2018-03-05T00:00:30+01:00", "2018-03-05T00:02:30+01:00",
      "2018-03-05T00:04:00+01:00"};
  // The same evening three hours earlier, 23:40:30 becoming 20:40:30, so that all ten posts stay
  // on the one day that the ZNC file's name gives.
  const std::vector<std::string> znc = {
      "2018-03-04T20:40:30+01:00", "2018-03-04T20:41:02+01:00", "2018-03-04T20:41:40+01:00",
      "2018-03-04T20:43:00+01:00", "2018-03-04T20:44:15+01:00", "2018-03-04T20:51:12+01:00",
      "2018-03-04T20:59:58+01:00", "2018-03-04T21:00:30+01:00", "2018-03-04T21:02:30+01:00",
      "2018-03-04T21:04:00+01:00"};
  struct Case {
    const char* path;
    // Set for the plain session alone; the other five cases have to yield their date without the
    // option.
    std::optional<irclog::Date> date;
    irclog::Format format;
    std::string channel;
    // Events and notes are counted apart: events are lines such as joins and mode changes, which
    // the events option can turn into posts, while notes are the client's own lines.
    size_t events;
    size_t notes;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"irssi/#tavern.log", std::nullopt, irclog::Format::kIrssi, "#tavern", 10, 4,
       Evening({"5", "6", "7", "9", "10", "15", "16", "18", "21", "24"}, minutes)},
      {"weechat/irc.libera.#tavern.weechatlog", std::nullopt, irclog::Format::kWeeChat, "#tavern", 10, 2,
       Evening({"4", "5", "6", "8", "9", "12", "13", "14", "17", "20"}, seconds)},
      {"hexchat/libera-#tavern.log", std::nullopt, irclog::Format::kHexChat, "#tavern", 9, 2,
       Evening({"5", "6", "7", "9", "10", "13", "14", "15", "18", "21"}, seconds)},
      {"mirc/#tavern.Libera.log", std::nullopt, irclog::Format::kMirc, "#tavern", 9, 4,
       Evening({"8", "9", "10", "12", "13", "16", "17", "18", "21", "24"}, minutes)},
      {"znc/#tavern/2018-03-04.log", std::nullopt, irclog::Format::kZnc, "#tavern", 9, 0,
       Evening({"3", "4", "5", "7", "8", "10", "11", "12", "15", "18"}, znc)},
      {"plain/session.txt", irclog::Date{2018, 3, 4}, irclog::Format::kPlain, "", 0, 0,
       Evening({"1", "2", "3", "4", "5", "7", "8", "9", "10", "11"}, plain)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::vector<SourceLine> lines = Fixture(c.path);
    // MakePlan gets the lines and the name separately, so the name can be a path that is never
    // opened. The format is left empty to make each case go through detection.
    auto plan = MakePlan(lines, {.format = std::nullopt,
                                 .first_date = c.date,
                                 .zone = Berlin(),
                                 .events = false,
                                 .file_name = std::string("fixtures/") + c.path});
    ASSERT_TRUE(plan) << plan.error().message();
    // Compared by name so that a failure prints "irssi" or "mirc" instead of an enum's number.
    EXPECT_EQ(irclog::FormatName(plan->format), irclog::FormatName(c.format));
    EXPECT_TRUE(plan->detected);
    EXPECT_EQ(plan->channel, c.channel);
    EXPECT_EQ(plan->events_left_out, c.events);
    EXPECT_EQ(plan->notes, c.notes);
    // Every line has to be understood, even those left out: an event the parser fails to recognise
    // would show up here.
    EXPECT_TRUE(plan->unreadable.empty());
    EXPECT_EQ(plan->lines, lines.size());
    EXPECT_EQ(Shown(*plan), c.want);
  }
}

// Takes the irssi fixture that gave ten posts and ten left-out events above, now with events on,
// and expects all twenty as posts in the file's order.
TEST(MakePlan, EventsBecomePostsWhenAskedFor) {
  const std::vector<SourceLine> lines = Fixture("irssi/#tavern.log");
  auto plan = MakePlan(lines, {.format = irclog::Format::kIrssi, .first_date = std::nullopt, .zone = Berlin(),
                               .events = true, .file_name = "#tavern.log"});
  ASSERT_TRUE(plan) << plan.error().message();
  // Naming the format skips detection, which the plan records.
  EXPECT_FALSE(plan->detected);
  EXPECT_EQ(plan->events_left_out, 0u);
  const std::vector<std::string> shown = Shown(*plan);
  // An ASSERT, because the checks below index up to shown[19].
  ASSERT_EQ(shown.size(), 20u);
  // An event's post has the acting nick in its nick field and the rest of the wording as text, so
  // the nick is not repeated there.
  EXPECT_EQ(shown[0], "line 2: 2018-03-04T23:39:00+01:00 join Bram: has joined #tavern");
  EXPECT_EQ(shown[5], "line 8: 2018-03-04T23:42:00+01:00 mode ChanServ: sets mode +v Alice");
  // A nick change is filed under the old nick, and the new one is in the text.
  EXPECT_EQ(shown[13], "line 19: 2018-03-05T00:01:00+01:00 nick Corin: is now known as Corin_away");
  EXPECT_EQ(shown[14],
            "line 20: 2018-03-05T00:02:00+01:00 topic Bram: changed the topic to: The Prancing Pony - closed for the night");
  EXPECT_EQ(shown[16], "line 22: 2018-03-05T00:03:00+01:00 quit Dara: has quit (Quit: Leaving)");
  // A notice counts as an event, so without the option it is left out together with joins and
  // quits.
  EXPECT_EQ(shown[17], "line 23: 2018-03-05T00:03:00+01:00 notice Bram: Lights out in five minutes.");
  EXPECT_EQ(shown[19], "line 25: 2018-03-05T00:05:00+01:00 part Alice: has left #tavern (Good night)");
}

// Role-play actions that read like events stay posts; the events, in their
// client's default wording, carry no host mask and no IP address.
TEST(MakePlan, DefaultWordingOfHexChatAndMirc) {
  // Each fixture is planned twice, once without and once with events, and both results are checked
  // against the same case.
  struct Case {
    const char* path;
    size_t events;
    size_t notes;
    std::vector<std::string> posts;   // without --events
    std::vector<std::string> events_shown;  // with --events, the events only, without their times
  };
  // The actions are worded to look like events: "has kicked the door open" beside a real kick,
  // "has quit (the Guild)" beside a real quit. The mIRC stamps have no seconds, so what HexChat
  // dates 20:02:40 is 20:02:00 there.
  const Case cases[] = {
      {"hexchat/libera-#harbour.log", 14, 9,
       {"line 8: 2025-10-25T20:01:30+02:00 text Bram: The tide is turning.",
        "line 9: 2025-10-25T20:02:00+02:00 action Thorne: has kicked the door open",
        "line 10: 2025-10-25T20:02:40+02:00 action Mira: was kicked by her horse",
        "line 11: 2025-10-25T20:03:00+02:00 text Ren: I bring news from the Guild.",
        "line 12: 2025-10-25T20:03:30+02:00 action Ren: has quit (the Guild) and joined the watch.",
        "line 19: 2025-10-25T20:05:00+02:00 action Mira: has left the stable door open",
        "line 30: 2025-10-25T20:07:20+02:00 action Mira_away: stretches."},
       {"line 7 join Ren: has joined", "line 13 mode Bram: sets quiet on Dara!*@*",
        "line 14 mode Bram: removes quiet on Dara!*@*", "line 15 mode Bram: sets channel limit to 10",
        "line 16 mode Bram: removes user limit", "line 17 mode Bram: sets channel keyword to anchor",
        "line 18 mode Bram: removes channel keyword", "line 20 join Dara: has joined",
        "line 21 kick Bram: kicked Dara (Spam)", "line 22 nick Mira_away: is now known as Mira_away",
        "line 23 nick Thorne: is now known as Thorne_", "line 24 part Ren: has left (Good night)",
        "line 25 quit Corin: has quit (Ping timeout: 240 seconds)", "line 31 part Thorne_: has left"}},
      {"mirc/#harbour.Libera.log", 8, 4,
       {"line 8: 2025-10-25T20:01:00+02:00 text Bram: The tide is turning.",
        "line 9: 2025-10-25T20:02:00+02:00 action Thorne: has kicked the door open",
        "line 10: 2025-10-25T20:02:00+02:00 action Mira: was kicked by her horse",
        "line 11: 2025-10-25T20:03:00+02:00 text Ren: I bring news from the Guild.",
        "line 12: 2025-10-25T20:03:00+02:00 action Ren: has quit (the Guild) and joined the watch.",
        "line 14: 2025-10-25T20:05:00+02:00 action Mira: has left the stable door open",
        "line 21: 2025-10-25T20:07:00+02:00 action Mira_away: stretches."},
       {"line 7 join Ren: has joined #harbour", "line 13 mode Bram: sets mode +l 10", "line 15 join Dara: has joined #harbour",
        "line 16 kick Bram: kicked Dara (Spam)", "line 17 nick Mira_away: is now known as Mira_away",
        "line 18 nick Thorne: is now known as Thorne_", "line 19 part Ren: has left #harbour",
        "line 20 quit Corin: has quit (Ping timeout: 240 seconds)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::vector<SourceLine> lines = Fixture(c.path);
    // No date and no format are given: both have to come from the file itself.
    const PlanOptions options{.format = std::nullopt, .first_date = std::nullopt, .zone = Berlin(), .events = false,
                              .file_name = c.path};
    auto plan = MakePlan(lines, options);
    ASSERT_TRUE(plan) << plan.error().message();
    EXPECT_TRUE(plan->unreadable.empty());
    EXPECT_EQ(plan->events_left_out, c.events);
    EXPECT_EQ(plan->notes, c.notes);
    EXPECT_EQ(Shown(*plan), c.posts);

    // A copy that differs in the events flag alone, run over the same lines, so that any other
    // difference between the two plans is the flag's doing.
    PlanOptions with_events = options;
    with_events.events = true;
    auto evented = MakePlan(lines, with_events);
    ASSERT_TRUE(evented) << evented.error().message();
    std::vector<std::string> events;
    for (const PlannedPost& planned : evented->posts) {
      const std::string& text = planned.post.text;
      // These two checks come before the skip below and so cover spoken posts as well as events. A
      // tilde is what commonly marks the user part of a host mask.
      EXPECT_EQ(text.find('~'), std::string::npos) << text;
      for (const char* address : {"198.51.100.7", "203.0.113.9", "192.0.2.44", "hills.example"}) {
        EXPECT_EQ(text.find(address), std::string::npos) << text;
      }
      // Spoken posts were compared in full in the first plan; from here on only the events are
      // collected.
      if (planned.post.kind == "text" || planned.post.kind == "action") continue;
      events.push_back("line " + std::to_string(planned.line) + " " + planned.post.kind + " " + planned.post.nick +
                       ": " + text);
    }
    EXPECT_EQ(events, c.events_shown);
  }
}

// With keep_skipped, every line that gave no post is kept, in order, so that
// posts and skipped lines together account for each non-blank line.
TEST(MakePlan, KeepsTheLinesItLeavesOut) {
  // Of the seven lines the fifth is the post, and 2, 3, 6 and 7 are skipped. The opening header,
  // which gives the date here, and the blank fourth line are in neither list.
  auto plan = MakePlan(Lines({"--- Log opened Sun Mar 04 23:39:51 2018", "23:39 -!- Bram [~bram@pony.example] has joined #tavern",
                              "garbage\x1b[2J", "", "23:40 <@Bram> hi", "23:50 [Users #tavern]",
                              "23:51 -!- You're now known as Bram_"}),
                       {.format = irclog::Format::kIrssi, .first_date = std::nullopt, .zone = Berlin(), .events = false,
                        .file_name = "", .keep_skipped = true});
  ASSERT_TRUE(plan) << plan.error().message();
  // An ASSERT, because the calls below index up to skipped[3].
  ASSERT_EQ(plan->skipped.size(), 4u);
  // Takes the expected values of one skipped line; the number is streamed into the kind's check so
  // that a failure there tells which line it was.
  const auto expect = [](const SkippedLine& line, size_t number, SkipKind kind, std::string reason, std::string text) {
    EXPECT_EQ(line.line, number);
    EXPECT_EQ(static_cast<int>(line.kind), static_cast<int>(kind)) << number;
    EXPECT_EQ(line.reason, reason);
    EXPECT_EQ(line.text, text);
  };
  // The kept text is the whole line as logged, host mask included, unlike the text of an event
  // post. Only unreadable lines carry a reason.
  expect(plan->skipped[0], 2, SkipKind::kEvent, "", "23:39 -!- Bram [~bram@pony.example] has joined #tavern");
  // The escape byte comes back as the four characters \x1b, so the kept line can be printed on a
  // terminal without acting on it.
  expect(plan->skipped[1], 3, SkipKind::kUnreadable, "no time stamp at the start", "garbage\\x1b[2J");
  expect(plan->skipped[2], 6, SkipKind::kClientLine, "", "23:50 [Users #tavern]");
  // A line about the user's own nick is still an event, not one of the client's own lines.
  expect(plan->skipped[3], 7, SkipKind::kEvent, "", "23:51 -!- You're now known as Bram_");
  EXPECT_EQ(plan->posts.size(), 1u);

  // The same call without keep_skipped: the client's line is counted in notes, but its text is not
  // kept.
  auto unkept = MakePlan(Lines({"23:40 <@Bram> hi", "23:50 [Users #tavern]"}),
                         {.format = irclog::Format::kIrssi, .first_date = irclog::Date{2018, 3, 4}, .zone = Berlin(),
                          .events = false, .file_name = ""});
  ASSERT_TRUE(unkept);
  EXPECT_TRUE(unkept->skipped.empty()) << "kept only when asked for";
  EXPECT_EQ(unkept->notes, 1u);
}

TEST(MakePlan, UnreadableLinesAreListedWithTheirReason) {
  // Two of four lines read: too few to tell the format by, so it is named.
  auto plan = MakePlan(Lines({"20:40 <Bram> hi", "garbage \x01here", "20:41 <Alice>", "20:42 <Bram> bye"}),
                       {.format = irclog::Format::kIrssi, .first_date = irclog::Date{2018, 3, 4}, .zone = Berlin(),
                        .events = false, .file_name = ""});
  ASSERT_TRUE(plan) << plan.error().message();
  EXPECT_EQ(plan->format, irclog::Format::kIrssi);
  // An ASSERT, because both entries are indexed below.
  ASSERT_EQ(plan->unreadable.size(), 2u);
  EXPECT_EQ(plan->unreadable[0].line, 2u);
  EXPECT_EQ(plan->unreadable[0].reason, "no time stamp at the start");
  EXPECT_EQ(plan->unreadable[0].excerpt, "garbage \\x01here");
  EXPECT_EQ(plan->unreadable[1].line, 3u);
  EXPECT_EQ(plan->unreadable[1].reason, "the message has no text");
  // Unreadable lines do not fail the plan. The two good lines are planned, and it is left to the
  // caller to refuse or go on, as Run does depending on --lenient.
  EXPECT_EQ(plan->posts.size(), 2u);
}

// MakePlan has to fail with a message that tells the user which option helps, be it --date or
// --format.
TEST(MakePlan, FailsWhenTheDateCannotBeTold) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::optional<irclog::Format> format;
    std::string message;
  };
  // HexChat's stamps name month and day but no year, so without the banner the year is open. In
  // the last case three lines fit no single format well: plain reads one of three, about 33%, far
  // below the 90% asked for.
  const Case cases[] = {
      {"plain without a date", {"[20:40] <Bram> hi"}, std::nullopt,
       "the file states no date; give the date of its first line with --date YYYY-MM-DD"},
      {"HexChat without its banner", {"Mar 04 20:40:00 <Bram>\thi"}, std::nullopt,
       "line 1: the time stamp names no year, and no earlier line or option does; give the date of the first line "
       "with --date YYYY-MM-DD"},
      {"nothing reads", {"hello", "world"}, std::nullopt,
       "no line of the file reads as any of the formats irssi, weechat, hexchat, mirc, znc, plain"},
      {"no clear majority", {"[20:40:30] <Bram> hi", "[20:41:02] -*- Alice waves", "[20:41:10] <-> Bram is now known as B"},
       std::nullopt,
       "no format reads 90% of the file's lines (at best plain reads 1 of 3); the formats known are irssi, weechat, "
       "hexchat, mirc, znc, plain: name one with --format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The name "log.txt" holds neither a date nor a channel, so it cannot supply what the lines
    // lack.
    auto plan = MakePlan(Lines(c.lines), {.format = c.format, .first_date = std::nullopt, .zone = Berlin(),
                                          .events = false, .file_name = "log.txt"});
    ASSERT_FALSE(plan);
    // The message does not name the file; in a whole run it appears behind "session.txt: ", as the
    // tests of Run show.
    EXPECT_EQ(plan.error().message(), c.message);
  }
}

// The limit counts characters, and the ellipsis comes on top of it: 61 letters give 60 and the
// mark.
TEST(Excerpt, CutsAtSixtyCharactersAndEscapesControls) {
  EXPECT_EQ(Excerpt("short"), "short");
  EXPECT_EQ(Excerpt(std::string(61, 'x')), std::string(60, 'x') + "…");
  // The cup takes three bytes in UTF-8, so 61 of them are 183 bytes. A cut after 60 bytes would
  // leave only 20 cups, and a cut at other byte counts could split one.
  std::string wide;
  for (int i = 0; i < 61; ++i) wide += "☕";
  std::string cut;
  for (int i = 0; i < 60; ++i) cut += "☕";
  EXPECT_EQ(Excerpt(wide), cut + "…") << "whole characters";
  // Escape and DEL are both written out, while the printable "[2J" after the escape stays as it
  // is.
  EXPECT_EQ(Excerpt("a\x1b[2Jb\x7f"), "a\\x1b[2Jb\\x7f");
}

}  // namespace
// The night the clocks go back in Berlin, as each client logs it by default:
// the hour from 02:00 to 03:00 comes twice, and its posts keep their order.
TEST(MakePlan, TheHourTheClocksRepeatKeepsItsOrder) {
  // The name is also the format: it goes through FormatNamed below, so it has to be one of the
  // known format names.
  struct Case {
    const char* name;
    std::vector<std::string> lines;
  };
  // No stamp says which pass of the hour it belongs to. The step back from 02:50 to 02:05 is the
  // only sign that the second pass has begun.
  const Case cases[] = {
      {"irssi",
       {"--- Log opened Sun Oct 26 01:50:12 2025", "01:50 <Bram> one", "02:10 <Bram> two", "02:50  * Alice three",
        "02:05 <Bram> four", "02:40 <Alice> five", "03:05 <Bram> six"}},
      {"weechat",
       {"2025-10-26 01:50:00\tBram\tone", "2025-10-26 02:10:00\tBram\ttwo", "2025-10-26 02:50:00\t *\tAlice three",
        "2025-10-26 02:05:00\tBram\tfour", "2025-10-26 02:40:00\tAlice\tfive", "2025-10-26 03:05:00\tBram\tsix"}},
      {"mirc",
       {"Session Start: Sun Oct 26 01:50:00 2025", "Session Ident: #tavern", "[01:50] <Bram> one", "[02:10] <Bram> two",
        "[02:50] * Alice three", "[02:05] <Bram> four", "[02:40] <Alice> five", "[03:05] <Bram> six",
        "Session Close: Sun Oct 26 03:06:00 2025"}},
  };
  // In UTC the six run 23:50, 00:10, 00:50, 01:05, 01:40 and 02:05, always forward. If 02:05 were
  // placed at +02:00 it would be 00:05 and land before the two posts ahead of it.
  const std::vector<std::string> want = {"2025-10-26T01:50:00+02:00 one",  "2025-10-26T02:10:00+02:00 two",
                                         "2025-10-26T02:50:00+02:00 three", "2025-10-26T02:05:00+01:00 four",
                                         "2025-10-26T02:40:00+01:00 five", "2025-10-26T03:05:00+01:00 six"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto plan = MakePlan(Lines(c.lines), {.format = irclog::FormatNamed(c.name), .first_date = std::nullopt,
                                        .zone = Berlin(), .events = false, .file_name = ""});
    ASSERT_TRUE(plan) << plan.error().message();
    std::vector<std::string> shown;
    for (const PlannedPost& planned : plan->posts) {
      shown.push_back(base::FormatRFC3339(planned.post.time) + " " + planned.post.text);
    }
    EXPECT_EQ(shown, want);
  }
}

// The date given sets the first session's day, and the same distance is added to later ones: 4
// March 2018 to 1 June 2019 is 454 days, which takes 11 March 2018 to 8 June 2019.
TEST(MakePlan, TheDateGivenMovesEveryHexChatSessionByAsMuch) {
  // The year stands only in the banners, so both sessions need theirs for the week between them to
  // be known.
  const std::vector<SourceLine> lines = Lines({
      "**** BEGIN LOGGING AT Sun Mar  4 23:39:50 2018",
      "Mar 04 23:40:30 <Bram>\tWelcome.",
      "**** ENDING LOGGING AT Sun Mar  4 23:45:00 2018",
      "",
      "**** BEGIN LOGGING AT Sun Mar 11 20:00:00 2018",
      "Mar 11 20:00:10 <Bram>\tBack again.",
      "**** ENDING LOGGING AT Sun Mar 11 20:05:00 2018",
  });
  auto plan = MakePlan(lines, {.format = std::nullopt, .first_date = irclog::Date{2019, 6, 1}, .zone = Berlin(),
                               .events = false, .file_name = "libera-#tavern.log"});
  ASSERT_TRUE(plan) << plan.error().message();
  // The clock times stay as logged, but the offset becomes +02:00, since the new dates lie in
  // Berlin's summer time.
  EXPECT_EQ(Shown(*plan), (std::vector<std::string>{"line 2: 2019-06-01T23:40:30+02:00 text Bram: Welcome.",
                                                    "line 6: 2019-06-08T20:00:10+02:00 text Bram: Back again."}));
}

}  // namespace taldex::import
