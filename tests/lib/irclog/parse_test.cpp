// Each format's lines as its client writes them: spoken lines, actions,
// events in each client's wording, notices, the client's own notes and the
// lines that state dates; and the lines each format refuses, with the reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "irclog/parse.h"

namespace irclog {
namespace {

// Gives ParseLine one line of text and a format at a time, and compares the resulting Line field
// by field, or the error's message, with tables. Each table entry holds a Want, which LineOf turns
// into a Line and ExpectRead checks. The last test has a loop of its own because it looks at
// errors. The tables fill Want by position and stop after the last field they need, so the order
// of its fields cannot change without changing the tables.
struct Want {
  LineKind kind = LineKind::kBlank;
  std::string nick{};
  std::string text{};
  // Unset differs from midnight: irssi's "Day changed" line expects no time at all, mIRC's
  // "Session Time" line at 00:00:00 expects a time of zero.
  std::optional<ClockTime> time{};
  std::optional<Date> date{};
  // For stamps that give a month and a day but no year. Such entries pass {} for the date in front
  // of it.
  std::optional<MonthDay> month_day{};
  // Set by mIRC's "Session Ident" line for a channel. Joins and parts keep their channel inside
  // the text instead.
  std::string channel{};
};

Line LineOf(const Want& want) {
  // Designated initializers have to follow the order in which Line declares its fields, which is
  // not the order of Want: here the time and dates come before the nick.
  return Line{.kind = want.kind,
              .time = want.time,
              .date = want.date,
              .month_day = want.month_day,
              .nick = want.nick,
              .text = want.text,
              .channel = want.channel};
}

struct Case {
  const char* name;
  // Held by each entry, so that one table can mix clients. Names such as "spoken" may then repeat,
  // and the trace puts the format in front to tell them apart.
  Format format;
  std::string text;
  Want want;
};

// Seconds default to zero, which is also what a stamp without seconds must give: "23:40" is read
// as 23:40:00.
constexpr ClockTime At(int hour, int minute, int second = 0) { return {hour, minute, second}; }

void ExpectRead(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(FormatName(c.format)) + ": " + c.name);
    auto line = ParseLine(c.format, c.text);
    // A line that cannot be read ends this function and skips the rest of its table, because the
    // checks below need a value. A wrong field is merely noted, so one run shows all the
    // differences of a line.
    ASSERT_TRUE(line) << line.error().message();
    const Line want = LineOf(c.want);
    // The kinds are compared as numbers, and a failure prints those numbers. They follow the order
    // in which LineKind declares its values.
    EXPECT_EQ(static_cast<int>(line->kind), static_cast<int>(want.kind));
    EXPECT_EQ(line->nick, want.nick);
    EXPECT_EQ(line->text, want.text);
    // Optional values are compared whole, so a time or date that turns up where none is expected
    // fails as well as a missing one.
    EXPECT_EQ(line->time, want.time);
    EXPECT_EQ(line->date, want.date);
    EXPECT_EQ(line->month_day, want.month_day);
    EXPECT_EQ(line->channel, want.channel);
  }
}

using K = LineKind;

// A nick and a text that several clients' entries share, for a change that each of them words in
// its own way.
struct NickChange {
  std::string nick;
  std::string text;
};

// Events are brought to a common form. The host mask goes, a reason in square brackets moves into
// parentheses, and an empty "[]" leaves nothing: "has left #tavern [Good night]" becomes "has left
// #tavern (Good night)". The nick is whoever acts, wherever the line puts that name. "Carol was
// kicked from #tavern by Bram [spam]" therefore gives Bram as the nick and "kicked Carol (spam)"
// as the text, and a mode line takes its nick from after "by".
TEST(ParseLine, Irssi) {
  const Format f = Format::kIrssi;
  // The nick ends at the first ">", so later ones stay in the text, and a mode sign or blank
  // before the nick is dropped. Notes and nick lists keep their time but not their text. "Log
  // closed" is mere status: its date is not passed on, unlike that of "Log opened". Colour codes
  // go together with their digits, so \x03 followed by "04,01red" leaves "red". The literal is
  // split after \x02 because a hex escape would otherwise swallow the "b" of "bold" as one more
  // digit.
  ExpectRead({
      {"spoken by an operator", f, "23:40 <@Bram> Welcome to the Prancing Pony, traveller.",
       {K::kMessage, "Bram", "Welcome to the Prancing Pony, traveller.", At(23, 40)}},
      {"blank mode slot", f, "23:41 < Alice> A room for the night.", {K::kMessage, "Alice", "A room for the night.", At(23, 41)}},
      {"stamp with seconds", f, "23:41:40 <+Alice> hi", {K::kMessage, "Alice", "hi", At(23, 41, 40)}},
      {"a > in the text", f, "23:41 <Alice> a > b <c>", {K::kMessage, "Alice", "a > b <c>", At(23, 41)}},
      {"action", f, "23:41  * Alice shakes the rain from her cloak.",
       {K::kAction, "Alice", "shakes the rain from her cloak.", At(23, 41)}},
      {"join", f, "23:40 -!- Alice [~alice@travel.example] has joined #tavern",
       {K::kJoin, "Alice", "has joined #tavern", At(23, 40)}},
      {"part with reason", f, "00:05 -!- Alice [~alice@travel.example] has left #tavern [Good night]",
       {K::kPart, "Alice", "has left #tavern (Good night)", At(0, 5)}},
      {"part without reason", f, "00:05 -!- Alice [~alice@travel.example] has left #tavern []",
       {K::kPart, "Alice", "has left #tavern", At(0, 5)}},
      {"quit", f, "00:03 -!- Dara [~dara@elsewhere.example] has quit [Quit: Leaving]",
       {K::kQuit, "Dara", "has quit (Quit: Leaving)", At(0, 3)}},
      {"nick change", f, "00:01 -!- Corin is now known as Corin_away",
       {K::kNickChange, "Corin", "is now known as Corin_away", At(0, 1)}},
      {"mode", f, "23:42 -!- mode/#tavern [+v Alice] by ChanServ", {K::kMode, "ChanServ", "sets mode +v Alice", At(23, 42)}},
      {"server mode", f, "23:42 -!- ServerMode/#tavern [+nt] by irc.example.net",
       {K::kMode, "irc.example.net", "sets mode +nt", At(23, 42)}},
      {"topic", f, "00:02 -!- Bram changed the topic of #tavern to: Closed for the night",
       {K::kTopic, "Bram", "changed the topic to: Closed for the night", At(0, 2)}},
      {"kick", f, "00:06 -!- Carol was kicked from #tavern by Bram [spam]",
       {K::kKick, "Bram", "kicked Carol (spam)", At(0, 6)}},
      {"channel notice", f, "00:03 -Bram:#tavern- Lights out in five minutes.",
       {K::kNotice, "Bram", "Lights out in five minutes.", At(0, 3)}},
      {"private notice with host", f, "00:03 -NickServ(NickServ@services.)- You are identified.",
       {K::kNotice, "NickServ", "You are identified.", At(0, 3)}},
      {"irssi's own note", f, "23:39 -!- Irssi: Join to #tavern was synced in 0 secs", {K::kStatus, "", "", At(23, 39)}},
      {"nick list head", f, "23:50 [Users #tavern]", {K::kStatus, "", "", At(23, 50)}},
      {"nick list", f, "23:50 [@Bram] [%Corin] [ Alice]", {K::kStatus, "", "", At(23, 50)}},
      {"log opened", f, "--- Log opened Sun Mar 04 23:39:51 2018",
       {.kind = K::kDate, .time = At(23, 39, 51), .date = Date{2018, 3, 4}}},
      {"day changed", f, "--- Day changed Mon Mar 05 2018", {.kind = K::kDate, .date = Date{2018, 3, 5}}},
      {"log closed", f, "--- Log closed Mon Mar 05 00:05:40 2018", {K::kStatus}},
      {"formatting codes", f, "23:40 <Bram> \x02" "bold\x02 and \x03" "04,01red\x03 \x1dit\x1d\x0f.",
       {K::kMessage, "Bram", "bold and red it.", At(23, 40)}},
      {"windows line end", f, "23:40 <Bram> hi\r", {K::kMessage, "Bram", "hi", At(23, 40)}},
      {"blank", f, "   \t", {K::kBlank}},
  });
}

// The line is a stamp, a prefix and a text, cut at the first two tabs; a third tab belongs to the
// text, as in "A room\tplease". The prefix alone does not settle the kind. "<--" stands before
// quits, parts and kicks, and "--" before nick changes, modes, topics, notices and the network's
// notes, so the wording after it has to decide.
TEST(ParseLine, WeeChat) {
  const Format f = Format::kWeeChat;
  // Each stamp carries its full date, so the expected lines all have one, the status lines too.
  const Date day{2018, 3, 4};
  // A topic line may quote both the old and the new topic. The old one is dropped and the quotes
  // go: from "Open" to "Closed for the night" gives "changed the topic to: Closed for the night".
  // With no new topic the text is "unset the topic". The logger's own line has an empty prefix
  // between its two tabs and is still read, as status, instead of being refused for want of a
  // nick.
  ExpectRead({
      {"spoken", f, "2018-03-04 23:40:30\t@Bram\tWelcome, traveller.",
       {K::kMessage, "Bram", "Welcome, traveller.", At(23, 40, 30), day}},
      {"spoken without mode", f, "2018-03-04 23:41:40\tAlice\tA room\tplease",
       {K::kMessage, "Alice", "A room\tplease", At(23, 41, 40), day}},
      {"nick in angle brackets", f, "2018-03-04 23:41:40\t<Alice>\thi", {K::kMessage, "Alice", "hi", At(23, 41, 40), day}},
      {"action", f, "2018-03-04 23:41:02\t *\tAlice shakes the rain.",
       {K::kAction, "Alice", "shakes the rain.", At(23, 41, 2), day}},
      {"join", f, "2018-03-04 23:40:05\t-->\tAlice (~alice@travel.example) has joined #tavern",
       {K::kJoin, "Alice", "has joined #tavern", At(23, 40, 5), day}},
      {"quit", f, "2018-03-04 23:40:05\t<--\tDara (~dara@elsewhere.example) has quit (Quit: Leaving)",
       {K::kQuit, "Dara", "has quit (Quit: Leaving)", At(23, 40, 5), day}},
      {"part", f, "2018-03-04 23:40:05\t<--\tAlice (~alice@travel.example) has left #tavern (Good night)",
       {K::kPart, "Alice", "has left #tavern (Good night)", At(23, 40, 5), day}},
      {"kick", f, "2018-03-04 23:40:05\t<--\tBram has kicked Carol (spam)",
       {K::kKick, "Bram", "kicked Carol (spam)", At(23, 40, 5), day}},
      {"nick change", f, "2018-03-04 23:40:05\t--\tCorin is now known as Corin_away",
       {K::kNickChange, "Corin", "is now known as Corin_away", At(23, 40, 5), day}},
      {"mode", f, "2018-03-04 23:42:10\t--\tMode #tavern [+v Alice] by ChanServ",
       {K::kMode, "ChanServ", "sets mode +v Alice", At(23, 42, 10), day}},
      {"topic from and to", f,
       "2018-03-04 23:42:10\t--\tBram has changed topic for #tavern from \"Open\" to \"Closed for the night\"",
       {K::kTopic, "Bram", "changed the topic to: Closed for the night", At(23, 42, 10), day}},
      {"topic to", f, "2018-03-04 23:42:10\t--\tBram has changed topic for #tavern to \"Open\"",
       {K::kTopic, "Bram", "changed the topic to: Open", At(23, 42, 10), day}},
      {"topic unset", f, "2018-03-04 23:42:10\t--\tBram has unset topic for #tavern",
       {K::kTopic, "Bram", "unset the topic", At(23, 42, 10), day}},
      {"notice", f, "2018-03-04 23:42:10\t--\tNotice(Bram) -> #tavern: Lights out.",
       {K::kNotice, "Bram", "Lights out.", At(23, 42, 10), day}},
      {"network note", f, "2018-03-04 23:42:10\t--\tirc: connected to irc.example.net", {K::kStatus, "", "", At(23, 42, 10), day}},
      {"logger's own line", f, "2018-03-04 23:39:50\t\t****  Beginning of log  ****", {K::kStatus, "", "", At(23, 39, 50), day}},
      {"error line", f, "2018-03-04 23:39:50\t=!=\tirc: cannot join", {K::kStatus, "", "", At(23, 39, 50), day}},
  });
}

TEST(ParseLine, HexChat) {
  const Format f = Format::kHexChat;
  // The stamp has no year, so the day goes into month_day and the date stays empty. Finding the
  // year is left to whoever reads the lines in sequence.
  const MonthDay march4{3, 4};
  // "BEGIN LOGGING" does state a year and fills the date instead, and its day may be padded with a
  // blank, as in "Mar  4". The "ENDING" line gives no date, only status. February 29 has to be
  // accepted without knowing the year, since some year has it. The older "-->" marker is read as a
  // join just like "*".
  ExpectRead({
      {"spoken", f, "Mar 04 23:40:30 <@Bram>\tWelcome, traveller.",
       {K::kMessage, "Bram", "Welcome, traveller.", At(23, 40, 30), {}, march4}},
      {"action", f, "Mar 04 23:41:02 *\tAlice shakes the rain.",
       {K::kAction, "Alice", "shakes the rain.", At(23, 41, 2), {}, march4}},
      {"an action that mentions joining", f, "Mar 04 23:41:02 *\tAlice has joined the dance",
       {K::kAction, "Alice", "has joined the dance", At(23, 41, 2), {}, march4}},
      {"an action that gives voice to many", f, "Mar 04 23:41:02 *\tGandalf gives voice to the choir",
       {K::kAction, "Gandalf", "gives voice to the choir", At(23, 41, 2), {}, march4}},
      {"join", f, "Mar 04 23:40:05 *\tAlice (~alice@travel.example) has joined #tavern",
       {K::kJoin, "Alice", "has joined #tavern", At(23, 40, 5), {}, march4}},
      {"XChat's join marker", f, "Mar 04 23:40:05 -->\tAlice (~alice@travel.example) has joined #tavern",
       {K::kJoin, "Alice", "has joined #tavern", At(23, 40, 5), {}, march4}},
      {"part with reason", f, "Mar 04 23:40:05 *\tAlice (~alice@travel.example) has left #tavern (Good night)",
       {K::kPart, "Alice", "has left #tavern (Good night)", At(23, 40, 5), {}, march4}},
      {"quit", f, "Mar 04 23:40:05 *\tDara has quit (Quit: Leaving)",
       {K::kQuit, "Dara", "has quit (Quit: Leaving)", At(23, 40, 5), {}, march4}},
      {"voice", f, "Mar 04 23:42:10 *\tChanServ gives voice to Alice",
       {K::kMode, "ChanServ", "gives voice to Alice", At(23, 42, 10), {}, march4}},
      {"half-operator", f, "Mar 04 23:42:10 *\tBram gives channel half-operator status to Corin",
       {K::kMode, "Bram", "gives channel half-operator status to Corin", At(23, 42, 10), {}, march4}},
      {"modes", f, "Mar 04 23:42:10 *\tBram sets mode +nt #tavern",
       {K::kMode, "Bram", "sets mode +nt #tavern", At(23, 42, 10), {}, march4}},
      {"topic", f, "Mar 04 23:42:10 *\tBram has changed the topic to: Closed",
       {K::kTopic, "Bram", "changed the topic to: Closed", At(23, 42, 10), {}, march4}},
      {"kick", f, "Mar 04 23:42:10 *\tBram has kicked Carol from #tavern (spam)",
       {K::kKick, "Bram", "kicked Carol (spam)", At(23, 42, 10), {}, march4}},
      {"nick change", f, "Mar 04 23:42:10 *\tCorin is now known as Corin_away",
       {K::kNickChange, "Corin", "is now known as Corin_away", At(23, 42, 10), {}, march4}},
      {"notice", f, "Mar 04 23:42:10 -Bram/#tavern-\tLights out.",
       {K::kNotice, "Bram", "Lights out.", At(23, 42, 10), {}, march4}},
      {"HexChat's note", f, "Mar 04 23:39:51 *\tNow talking on #tavern", {K::kStatus, "", "", At(23, 39, 51), {}, march4}},
      {"begin logging", f, "**** BEGIN LOGGING AT Sun Mar  4 23:39:50 2018",
       {.kind = K::kDate, .time = At(23, 39, 50), .date = Date{2018, 3, 4}}},
      {"ending logging", f, "**** ENDING LOGGING AT Mon Mar  5 00:05:40 2018", {K::kStatus}},
      {"leap day", f, "Feb 29 10:00:00 <Bram>\thi", {K::kMessage, "Bram", "hi", At(10, 0), {}, MonthDay{2, 29}}},
  });
}

// mIRC marks events and actions with the same "*", ZNC marks events with "***". So "* Alice has
// joined the dance" needs no closer look in a ZNC log, and a "***" line with unknown words is
// status, not an error. Plain text knows no events at all: "* Alice (~a@b) has joined #tavern"
// becomes an action, with the host still in its text.
TEST(ParseLine, MircZncAndPlain) {
  // "Session Start" and "Session Time" both state a date. An ident gives a channel if it begins
  // with "#"; that of a query, "Bram", is just status. The short "Joins:" form names no channel,
  // so its text ends at "has joined". A mode needs a sign, which makes "+v Alice" a mode and
  // "dreamy" an action, and a new nick is a single word, so "the queen" is not one.
  ExpectRead({
      {"session start", Format::kMirc, "Session Start: Sun Mar 04 23:39:50 2018",
       {.kind = K::kDate, .time = At(23, 39, 50), .date = Date{2018, 3, 4}}},
      {"session time", Format::kMirc, "Session Time: Mon Mar 05 00:00:00 2018",
       {.kind = K::kDate, .time = At(0, 0), .date = Date{2018, 3, 5}}},
      {"session ident", Format::kMirc, "Session Ident: #tavern", {.kind = K::kChannel, .channel = "#tavern"}},
      {"a query's ident", Format::kMirc, "Session Ident: Bram", {K::kStatus}},
      {"session close", Format::kMirc, "Session Close: Mon Mar 05 00:05:40 2018", {K::kStatus}},
      {"spoken", Format::kMirc, "[23:40] <@Bram> Welcome.", {K::kMessage, "Bram", "Welcome.", At(23, 40)}},
      {"action", Format::kMirc, "[23:41] * Alice shakes the rain.", {K::kAction, "Alice", "shakes the rain.", At(23, 41)}},
      {"join", Format::kMirc, "[23:40] * Alice (~alice@travel.example) has joined #tavern",
       {K::kJoin, "Alice", "has joined #tavern", At(23, 40)}},
      {"short join", Format::kMirc, "[23:40] * Joins: Alice (~alice@travel.example)", {K::kJoin, "Alice", "has joined", At(23, 40)}},
      {"quit", Format::kMirc, "[00:03] * Dara (~dara@elsewhere.example) Quit (Quit: Leaving)",
       {K::kQuit, "Dara", "has quit (Quit: Leaving)", At(0, 3)}},
      {"mode", Format::kMirc, "[23:42] * ChanServ sets mode: +v Alice", {K::kMode, "ChanServ", "sets mode +v Alice", At(23, 42)}},
      {"an action that sets a mood", Format::kMirc, "[23:42] * Alice sets mode: dreamy",
       {K::kAction, "Alice", "sets mode: dreamy", At(23, 42)}},
      {"topic", Format::kMirc, "[00:02] * Bram changes topic to 'Closed'", {K::kTopic, "Bram", "changed the topic to: Closed", At(0, 2)}},
      {"kick", Format::kMirc, "[00:06] * Carol was kicked by Bram (spam)", {K::kKick, "Bram", "kicked Carol (spam)", At(0, 6)}},
      {"an action that says who is known as what", Format::kMirc, "[00:06] * Alice is now known as the queen",
       {K::kAction, "Alice", "is now known as the queen", At(0, 6)}},
      {"note", Format::kMirc, "[23:39] * Now talking in #tavern", {K::kStatus, "", "", At(23, 39)}},
      {"notice", Format::kMirc, "[00:03] -Bram:#tavern- Lights out.", {K::kNotice, "Bram", "Lights out.", At(0, 3)}},
      {"spoken", Format::kZnc, "[20:40:30] <Bram> Welcome.", {K::kMessage, "Bram", "Welcome.", At(20, 40, 30)}},
      {"action", Format::kZnc, "[20:41:02] * Alice has joined the dance",
       {K::kAction, "Alice", "has joined the dance", At(20, 41, 2)}},
      {"join", Format::kZnc, "[20:40:05] *** Joins: Alice (~alice@travel.example)", {K::kJoin, "Alice", "has joined", At(20, 40, 5)}},
      {"part", Format::kZnc, "[21:05:10] *** Parts: Alice (~alice@travel.example) (Good night)",
       {K::kPart, "Alice", "has left (Good night)", At(21, 5, 10)}},
      {"quit", Format::kZnc, "[21:03:30] *** Quits: Dara (~dara@elsewhere.example) (Quit: Leaving)",
       {K::kQuit, "Dara", "has quit (Quit: Leaving)", At(21, 3, 30)}},
      {"nick change", Format::kZnc, "[21:01:10] *** Corin is now known as Corin_away",
       {K::kNickChange, "Corin", "is now known as Corin_away", At(21, 1, 10)}},
      {"unknown event", Format::kZnc, "[21:01:10] *** Something happened", {K::kStatus, "", "", At(21, 1, 10)}},
      {"notice", Format::kZnc, "[21:03:45] -Bram- Lights out.", {K::kNotice, "Bram", "Lights out.", At(21, 3, 45)}},
      {"spoken, minutes", Format::kPlain, "[23:40] <Bram> Welcome.", {K::kMessage, "Bram", "Welcome.", At(23, 40)}},
      {"action, seconds", Format::kPlain, "[23:41:02] * Alice (~a@b) has joined #tavern",
       {K::kAction, "Alice", "(~a@b) has joined #tavern", At(23, 41, 2)}},
  });
}

// Under the "*" that HexChat and mIRC share with actions, an event is only
// what the client writes in its whole default wording; the rest is played.
TEST(ParseLine, ActionsThatReadLikeEventsStayActions) {
  const Format h = Format::kHexChat;
  // mIRC's entries fail in their own places. "Her horse" is two words where one nick belongs,
  // "(playfully) and fell" goes on after the reason, and "has left #harbour behind" names a
  // channel but shows no host after the nick.
  const Format m = Format::kMirc;
  // Expected for the HexChat entries alone; mIRC's "[20:02]" holds no day.
  const MonthDay day{10, 25};
  // Each line begins like an event and departs from it later, so a match on the opening words
  // would take it wrongly. "From the tavern" is not a channel with its "#", "(the Guild) and
  // joined the watch." runs on after the parenthesis, and "ten mugs" is no number. Read as events
  // they would be reworded or cut, whereas an action must keep all that follows the nick, down to
  // the final full stop.
  ExpectRead({
      {"kicks a door", h, "Oct 25 20:02:00 *\tThorne has kicked the door open",
       {K::kAction, "Thorne", "has kicked the door open", At(20, 2), {}, day}},
      {"kicks from no channel", h, "Oct 25 20:02:00 *\tThorne has kicked Ren from the tavern (gently)",
       {K::kAction, "Thorne", "has kicked Ren from the tavern (gently)", At(20, 2), {}, day}},
      {"kicked by a horse", h, "Oct 25 20:02:40 *\tMira was kicked by her horse",
       {K::kAction, "Mira", "was kicked by her horse", At(20, 2, 40), {}, day}},
      {"quits the guild", h, "Oct 25 20:03:30 *\tRen has quit (the Guild) and joined the watch.",
       {K::kAction, "Ren", "has quit (the Guild) and joined the watch.", At(20, 3, 30), {}, day}},
      {"leaves a door open", h, "Oct 25 20:05:00 *\tMira has left the stable door open",
       {K::kAction, "Mira", "has left the stable door open", At(20, 5), {}, day}},
      {"joins a crew", h, "Oct 25 20:05:00 *\tMira has joined the crew (reluctantly)",
       {K::kAction, "Mira", "has joined the crew (reluctantly)", At(20, 5), {}, day}},
      {"sets a price", h, "Oct 25 20:05:00 *\tBram sets channel limit to ten mugs",
       {K::kAction, "Bram", "sets channel limit to ten mugs", At(20, 5), {}, day}},
      {"kicks a door", m, "[20:02] * Thorne has kicked the door open",
       {K::kAction, "Thorne", "has kicked the door open", At(20, 2)}},
      {"kicked by a horse", m, "[20:02] * Mira was kicked by her horse",
       {K::kAction, "Mira", "was kicked by her horse", At(20, 2)}},
      {"kicked, and more", m, "[20:02] * Mira was kicked by Thorne (playfully) and fell",
       {K::kAction, "Mira", "was kicked by Thorne (playfully) and fell", At(20, 2)}},
      {"quits the guild", m, "[20:03] * Ren has quit (the Guild) and joined the watch.",
       {K::kAction, "Ren", "has quit (the Guild) and joined the watch.", At(20, 3)}},
      {"leaves without a host", m, "[20:05] * Mira has left #harbour behind",
       {K::kAction, "Mira", "has left #harbour behind", At(20, 5)}},
  });
}

// HexChat's default text events: joins and parts without the channel, quits
// without the host, and the mode events and notes that share the "*".
TEST(ParseLine, HexChatDefaultTextEvents) {
  // With the channel gone from the line, the host in parentheses is what marks a join or a part,
  // and the text ends at "has joined" or "has left". A quit shows no host either, so it is known
  // by a reason in parentheses that closes the line.
  const Format f = Format::kHexChat;
  const MonthDay day{10, 25};
  // Mode events keep HexChat's wording, while a kick loses its channel: "has kicked Dara from
  // #harbour (Spam)" becomes "kicked Dara (Spam)". A limit must be a number, so "to 10" is a mode
  // where "to ten mugs" was an action. Notes are matched by more than their first words: "Looking
  // up irc.libera.chat" is status, but "Looking up at the stars" is an action whose nick, being
  // the first word, is "Looking".
  ExpectRead({
      {"join", f, "Oct 25 20:01:10 *\tRen (~ren@198.51.100.7) has joined",
       {K::kJoin, "Ren", "has joined", At(20, 1, 10), {}, day}},
      {"part", f, "Oct 25 20:07:30 *\tThorne_ (~thorne@192.0.2.44) has left",
       {K::kPart, "Thorne_", "has left", At(20, 7, 30), {}, day}},
      {"part with reason", f, "Oct 25 20:06:30 *\tRen (~ren@198.51.100.7) has left (Good night)",
       {K::kPart, "Ren", "has left (Good night)", At(20, 6, 30), {}, day}},
      {"quit", f, "Oct 25 20:06:40 *\tCorin has quit (Ping timeout: 240 seconds)",
       {K::kQuit, "Corin", "has quit (Ping timeout: 240 seconds)", At(20, 6, 40), {}, day}},
      {"kick", f, "Oct 25 20:05:40 *\tBram has kicked Dara from #harbour (Spam)",
       {K::kKick, "Bram", "kicked Dara (Spam)", At(20, 5, 40), {}, day}},
      {"quiet", f, "Oct 25 20:04:00 *\tBram sets quiet on Dara!*@*",
       {K::kMode, "Bram", "sets quiet on Dara!*@*", At(20, 4), {}, day}},
      {"unquiet", f, "Oct 25 20:04:10 *\tBram removes quiet on Dara!*@*",
       {K::kMode, "Bram", "removes quiet on Dara!*@*", At(20, 4, 10), {}, day}},
      {"limit", f, "Oct 25 20:04:20 *\tBram sets channel limit to 10",
       {K::kMode, "Bram", "sets channel limit to 10", At(20, 4, 20), {}, day}},
      {"limit removed", f, "Oct 25 20:04:30 *\tBram removes user limit",
       {K::kMode, "Bram", "removes user limit", At(20, 4, 30), {}, day}},
      {"key", f, "Oct 25 20:04:40 *\tBram sets channel keyword to anchor",
       {K::kMode, "Bram", "sets channel keyword to anchor", At(20, 4, 40), {}, day}},
      {"key removed", f, "Oct 25 20:04:50 *\tBram removes channel keyword",
       {K::kMode, "Bram", "removes channel keyword", At(20, 4, 50), {}, day}},
      {"generic mode", f, "Oct 25 20:04:55 *\tBram sets mode +m #harbour",
       {K::kMode, "Bram", "sets mode +m #harbour", At(20, 4, 55), {}, day}},
      {"users on the channel", f, "Oct 25 20:00:02 *\tUsers on #harbour: @Bram Thorne Mira",
       {K::kStatus, "", "", At(20, 0, 2), {}, day}},
      {"server lookup", f, "Oct 25 20:07:05 *\tLooking up irc.libera.chat", {K::kStatus, "", "", At(20, 7, 5), {}, day}},
      {"resolving a user", f, "Oct 25 20:07:05 *\tLooking up IP number for Ren...",
       {K::kStatus, "", "", At(20, 7, 5), {}, day}},
      {"connecting", f, "Oct 25 20:07:06 *\tConnecting to irc.libera.chat (203.0.113.5:6697) port 6697...",
       {K::kStatus, "", "", At(20, 7, 6), {}, day}},
      {"connected", f, "Oct 25 20:07:07 *\tConnected. Now logging in...", {K::kStatus, "", "", At(20, 7, 7), {}, day}},
      {"disconnected", f, "Oct 25 20:07:00 *\tDisconnected (Connection reset by peer)",
       {K::kStatus, "", "", At(20, 7), {}, day}},
      {"topic creation", f, "Oct 25 20:00:01 *\tTopic for #harbour set by Bram (Sat Oct 25 19:00:00 2025)",
       {K::kStatus, "", "", At(20, 0, 1), {}, day}},
      {"a lookup that is played", f, "Oct 25 20:07:05 *\tLooking up at the stars",
       {K::kAction, "Looking", "up at the stars", At(20, 7, 5), {}, day}},
  });
}

// The logging user's own nick changes, which name only the new nick.
TEST(ParseLine, OwnNickChanges) {
  // In other nick changes the nick is the old one and the text names the new. Here the old nick is
  // not in the line, so the new one fills both places. "You" must not be taken for a nick: under
  // the "*" of HexChat and mIRC the line would otherwise pass for an action by somebody called
  // "You" or "Your". The four clients differ in wording, yet all of them have to arrive at this
  // one pair.
  const NickChange want{"Mira_away", "is now known as Mira_away"};
  ExpectRead({
      {"irssi", Format::kIrssi, "20:06 -!- You're now known as Mira_away",
       {K::kNickChange, want.nick, want.text, At(20, 6)}},
      {"WeeChat", Format::kWeeChat, "2025-10-25 20:06:00\t--\tYou are now known as Mira_away",
       {K::kNickChange, want.nick, want.text, At(20, 6), Date{2025, 10, 25}}},
      {"HexChat", Format::kHexChat, "Oct 25 20:06:00 *\tYou are now known as Mira_away",
       {K::kNickChange, want.nick, want.text, At(20, 6), {}, MonthDay{10, 25}}},
      {"mIRC", Format::kMirc, "[20:06] * Your nick is now Mira_away", {K::kNickChange, want.nick, want.text, At(20, 6)}},
  });
}

// mIRC's events keep their whole default wording: host mask, channel, reason.
TEST(ParseLine, MircDefaultEvents) {
  // These stamps have no seconds and no day, so the entries expect nothing beyond the clock time.
  const Format f = Format::kMirc;
  // The long and the short part differ in the channel: "has left #harbour (Good night)" against
  // "has left (Good night)". A bare "Quit" is accepted because the host comes before it, and it
  // gives "has quit" without empty parentheses. "You were kicked by Bram" fits the pattern of a
  // kick but does not say who "You" is, so it is kept as status and no kick of a "You" is made up.
  ExpectRead({
      {"part with reason", f, "[20:06] * Ren (~ren@198.51.100.7) has left #harbour (Good night)",
       {K::kPart, "Ren", "has left #harbour (Good night)", At(20, 6)}},
      {"kick", f, "[20:05] * Dara was kicked by Bram (Spam)", {K::kKick, "Bram", "kicked Dara (Spam)", At(20, 5)}},
      {"quit without reason", f, "[20:06] * Corin (~corin@hills.example) Quit", {K::kQuit, "Corin", "has quit", At(20, 6)}},
      {"short part", f, "[20:06] * Parts: Ren (~ren@198.51.100.7) (Good night)",
       {K::kPart, "Ren", "has left (Good night)", At(20, 6)}},
      {"kicked yourself", f, "[20:06] * You were kicked by Bram (Spam)", {K::kStatus, "", "", At(20, 6)}},
  });
}

// WeeChat's logger writes its info lines (logger.file.info_lines) with one tab.
TEST(ParseLine, WeeChatInfoLines) {
  const Format f = Format::kWeeChat;
  const Date day{2018, 3, 4};
  // With a single tab these lines would fail the rule of three fields, so they need a rule of
  // their own. The "****" at both ends is the mark, not the words between, which follow the user's
  // language, as the German entry shows. A line that lacks the closing "****" is not covered and
  // appears among the refusals below.
  ExpectRead({
      {"beginning", f, "2018-03-04 23:39:50\t****  Beginning of log  ****", {K::kStatus, "", "", At(23, 39, 50), day}},
      {"end", f, "2018-03-04 23:39:50\t****  End of log  ****", {K::kStatus, "", "", At(23, 39, 50), day}},
      {"in another language", f, "2018-03-04 23:39:50\t****  Beginn des Protokolls  ****",
       {K::kStatus, "", "", At(23, 39, 50), day}},
  });
}

// A refusal is an error with a reason meant to be read by people, and these entries fix its exact
// words. Changing a message in the parser means changing it here too.
TEST(ParseLine, RefusesWhatItsFormatCannotHold) {
  struct Refusal {
    Format format;
    std::string text;
    std::string reason;
  };
  // Many entries sit just past a limit: hour 24, minute 60, March 32. February 30 is refused in a
  // WeeChat stamp and after "Day changed" alike, so days are checked against the calendar. In "<@
  // >" the nick is blank once the mode sign is taken off. The bytes ed a0 80 would encode a
  // surrogate, U+D800, which UTF-8 forbids. ZNC insists on seconds, so "[23:40]" is too short for
  // it though plain accepts it. A "nick" made of signs, such as "-" or "***", is refused in
  // several formats.
  const Refusal cases[] = {
      {Format::kIrssi, "hello", "no time stamp at the start"},
      {Format::kIrssi, "24:00 <Bram> hi", "no time stamp at the start"},
      {Format::kIrssi, "23:60 <Bram> hi", "no time stamp at the start"},
      {Format::kIrssi, "23:40 <Bram>", "the message has no text"},
      {Format::kIrssi, "23:40 <Bram>    ", "the message has no text"},
      {Format::kIrssi, "23:40 <> hi", "the nick is empty or holds blanks"},
      {Format::kIrssi, "23:40 <@ > hi", "the nick is empty or holds blanks"},
      {Format::kIrssi, "23:40 <Bram hi", "the nick has no closing \">\""},
      {Format::kIrssi, "23:40  * Alice", "the action has no text"},
      {Format::kIrssi, "23:40 something else", "not a line of irssi's log"},
      {Format::kIrssi, "--- Something", "an unknown \"---\" line"},
      {Format::kIrssi, "--- Day changed Mon Feb 30 2018", "\"Day changed\" is not followed by a date"},
      {Format::kIrssi, "--- Log opened yesterday", "\"Log opened\" is not followed by a date and time"},
      {Format::kIrssi, "23:40 <Bram> caf\xe9", "the line is not valid UTF-8"},
      {Format::kIrssi, "23:40 <Bram> \xed\xa0\x80", "the line is not valid UTF-8"},
      {Format::kWeeChat, "2018-03-04 23:40:30 Bram hi", "not three tab-separated fields"},
      {Format::kWeeChat, "2018-03-04 23:40\tBram\thi", "no time stamp \"YYYY-MM-DD HH:MM:SS\" at the start"},
      {Format::kWeeChat, "2018-02-30 23:40:30\tBram\thi", "no time stamp \"YYYY-MM-DD HH:MM:SS\" at the start"},
      {Format::kWeeChat, "2018-03-04 23:40:30\tBram\t", "the message has no text"},
      {Format::kWeeChat, "2018-03-04 23:40:30\t *\tAlice", "the action has no text"},
      {Format::kHexChat, "Mar 32 23:40:30 <Bram>\thi", "no time stamp \"Mon DD HH:MM:SS\" at the start"},
      {Format::kHexChat, "Foo 04 23:40:30 <Bram>\thi", "no time stamp \"Mon DD HH:MM:SS\" at the start"},
      {Format::kHexChat, "Mar 04 23:40:30 Bram\thi", "not a line of HexChat's log"},
      {Format::kMirc, "Session Resumed: now", "an unknown session line"},
      {Format::kMirc, "[25:00] <Bram> hi", "no time stamp \"[HH:MM]\" at the start"},
      {Format::kMirc, "[23:40] Bram hi", "an unknown kind of line"},
      {Format::kMirc, "23:40 <Bram> hi", "no time stamp \"[HH:MM]\" at the start"},
      {Format::kZnc, "[23:40] <Bram> hi", "no time stamp \"[HH:MM:SS]\" at the start"},
      {Format::kPlain, "[23:40] *** Joins: Alice (~a@b)", "not a spoken line or an action"},
      {Format::kPlain, "[23:40] -Bram- hi", "not a spoken line or an action"},
      {Format::kPlain, "Session Start: Sun Mar 04 23:39:50 2018", "no time stamp \"[HH:MM]\" at the start"},
      {Format::kWeeChat, "2018-03-04 23:39:50\t****  Beginning of log", "not three tab-separated fields"},
      // Other clients' markers are no nicks (a Quassel export read as ZNC's).
      {Format::kZnc, "[20:41:02] -*- Alice shakes the rain.", "the notice names no nick"},
      {Format::kZnc, "[21:01:10] <-> Corin is now known as Corin_away", "the nick is a sign, not a name"},
      {Format::kMirc, "[20:41] -*- Alice shakes the rain.", "the notice names no nick"},
      {Format::kIrssi, "20:41 <***> hi", "the nick is a sign, not a name"},
      {Format::kWeeChat, "2018-03-04 23:40:30\t-\thi", "the nick is a sign, not a name"},
      {Format::kHexChat, "Mar 04 23:41:02 *\t* waves", "the action names no nick"},
  };
  // The text itself goes into the trace, since these entries have no names.
  for (const Refusal& c : cases) {
    SCOPED_TRACE(std::string(FormatName(c.format)) + ": " + c.text);
    auto line = ParseLine(c.format, c.text);
    // The first line that is read after all ends the test, as there is no error to look at. The
    // message uses the value of the line, which is fine because it is built only when the check
    // fails and a value is there.
    ASSERT_FALSE(line) << "read as kind " << static_cast<int>(line->kind);
    // Compared in full, so a line refused for a different reason than the one listed fails too.
    EXPECT_EQ(line.error().message(), c.reason);
  }
}

}  // namespace
}  // namespace irclog
