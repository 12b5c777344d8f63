// Each format's lines as its client writes them: spoken lines, actions,
// events in each client's wording, notices, the client's own notes and the
// lines that state dates; and the lines each format refuses, with the reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "irclog/parse.h"

namespace irclog {
namespace {

// What a case expects of a parsed line. Most cases fill it by position as kind, nick, text, time,
// date, month_day, so changing the order of the fields could swap nick and text without a compile
// error. Fields a case leaves out stay empty and are still compared, so {K::kStatus} also demands
// that the line gave no nick, text or time.
struct Want {
  LineKind kind = LineKind::kBlank;
  // The nick without mode prefix, brackets or formatting codes: "<@Bram>" gives "Bram". For an
  // event it is the one who acts, so a kick holds the kicker, and a mode change may hold a server
  // name. Status, date and channel lines leave it empty.
  std::string nick{};
  // Spoken text as written, less formatting codes, but events in one common wording: irssi's "has
  // left #tavern [Good night]" and WeeChat's "has left #tavern (Good night)" both end up with
  // round brackets. Host masks are dropped from events.
  std::string text{};
  // The clock as the line shows it, with no zone. A line such as irssi's "Day changed" has none.
  std::optional<ClockTime> time{};
  // Set only when the line states a full date with its year: on each WeeChat line, and on the
  // lines of other formats that open a log or change the day.
  std::optional<Date> date{};
  // For HexChat's stamps, which give month and day but no year and so can't make a Date.
  std::optional<MonthDay> month_day{};
  // Filled only by mIRC's "Session Ident" of a channel. A join to #tavern leaves it empty and
  // keeps the channel's name in the text.
  std::string channel{};
};

// Turns the expectation into the parser's own Line. The two structs order their fields
// differently, so they are matched by name here. A field added to Want has to be copied here and
// compared in ExpectRead, or cases that set it would pass unchecked.
Line LineOf(const Want& want) {
  return Line{.kind = want.kind,
              .time = want.time,
              .date = want.date,
              .month_day = want.month_day,
              .nick = want.nick,
              .text = want.text,
              .channel = want.channel};
}

// One line of input with its expected reading. The format sits in the case and not in the test, so
// that a single table can mix formats.
struct Case {
  // Shown only when a case fails. Names repeat between formats, such as "join", so the trace puts
  // the format before them.
  const char* name;
  Format format;
  // The raw line as it stands in the log, without its "\n"; a "\r" may still be at the end.
  std::string text;
  Want want;
};

// Seconds default to 0, so a stamp of minutes alone is expected as the full minute: "23:40" equals
// 23:40:00, and nothing in the result tells the two apart.
constexpr ClockTime At(int hour, int minute, int second = 0) { return {hour, minute, second}; }

// Parses each case and compares all seven fields, so a value that turns up where the case names
// none is a failure too. Mismatched fields don't stop the loop, but a refused line does: the
// assertion returns from this helper, leaving the later cases of that table unrun.
void ExpectRead(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(FormatName(c.format)) + ": " + c.name);
    auto line = ParseLine(c.format, c.text);
    // Has to be an assertion that returns, since the lines below read through the result; the
    // parser's own reason is printed.
    ASSERT_TRUE(line) << line.error().message();
    const Line want = LineOf(c.want);
    // Cast so that a failure shows the kind as a plain number.
    EXPECT_EQ(static_cast<int>(line->kind), static_cast<int>(want.kind));
    EXPECT_EQ(line->nick, want.nick);
    EXPECT_EQ(line->text, want.text);
    // Optional against optional: a missing time fails against a set one, and the other way round.
    EXPECT_EQ(line->time, want.time);
    EXPECT_EQ(line->date, want.date);
    EXPECT_EQ(line->month_day, want.month_day);
    EXPECT_EQ(line->channel, want.channel);
  }
}

using K = LineKind;

// Irssi marks events with "-!-" and actions with "*" after the stamp, and the lines starting "---"
// carry the dates that the stamps lack. Of these, opening the log gives date and time, a changed
// day gives only the date, and closing the log is a bare status line whose printed date and time
// are not passed on.
TEST(ParseLine, Irssi) {
  const Format f = Format::kIrssi;
  // The first ">" ends the nick, so "<Alice> a > b <c>" keeps "a > b <c>" as its text. An empty
  // reason "[]" vanishes instead of becoming "()". A kick is turned round: "Carol was kicked from
  // #tavern by Bram [spam]" gives the nick Bram and the text "kicked Carol (spam)". In the case
  // with formatting codes the literals are split because a C++ hex escape takes all hex digits
  // that follow, so "\x02" run together with "bold" would swallow the "b".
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

// A WeeChat line is stamp, prefix and text, parted by tabs. Only the first two tabs divide it, so
// "A room\tplease" keeps its own. The prefix narrows down the kind: " *" is an action and "-->" a
// join, but "<--" may be a quit, a part or a kick, and "--" a nick change, mode, topic, notice or
// network note, so there the wording decides. A line under "--" that fits no known event becomes a
// status line and is not refused.
TEST(ParseLine, WeeChat) {
  const Format f = Format::kWeeChat;
  // Each stamp holds the whole date, so each case below expects this day beside its time.
  const Date day{2018, 3, 4};
  // A topic change may quote the old topic as well as the new; from "Open" to "Closed for the
  // night" only the second is kept. In "Notice(Bram) -> #tavern: Lights out." the nick comes out
  // of the text, not out of the prefix.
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
  // Expected in the sixth place of each stamped case, with {} before it because no line stamp
  // tells the year.
  const MonthDay march4{3, 4};
  // The line that begins logging is the one with a year, so it gives a full Date and no MonthDay;
  // its day may be padded with a blank, as in "Mar  4". February 29 is accepted in a stamp, as
  // without a year it can't be ruled out.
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

// mIRC has the same trouble as HexChat, with "*" before both actions and events, whereas ZNC keeps
// "***" for events. So "* Alice has joined the dance" is an action in ZNC by its marker alone, and
// an unfamiliar "***" line becomes a status line. Plain knows no events at all: a join behind "*"
// is read as an action, with the host mask left in its text.
TEST(ParseLine, MircZncAndPlain) {
  // In mIRC a mode change needs a sign: "+v Alice" is one, "dreamy" is not. A new nick must be a
  // single word, so "is now known as the queen" stays an action. "Session Ident" gives a channel
  // for "#tavern" but only a status line for "Bram", the other side of a query. The short "Joins:
  // Alice" names no channel, so its text is just "has joined".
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

// Pins down what each format turns away and the exact words it gives as the reason. A refusal
// differs from a status line: status is a line the format knows but has no use for, a refusal one
// that it can't read.
TEST(ParseLine, RefusesWhatItsFormatCannotHold) {
  // Without a name field, unlike Case; the text itself serves to tell the cases apart.
  struct Refusal {
    Format format;
    std::string text;
    // Compared as a whole, so any change to a message's wording has to be made here too.
    std::string reason;
  };
  // A stamp out of range counts as no stamp: "24:00" and "23:60" get the same reason as "hello".
  // Blanks alone after the nick are no text, and "<@ >" has no nick once the prefix and the blank
  // are gone. mIRC and plain take "[23:40]", but ZNC insists on seconds. Of the bad bytes, "\xe9"
  // opens a UTF-8 sequence that never continues, and "\xed\xa0\x80" encodes a surrogate.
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
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(std::string(FormatName(c.format)) + ": " + c.text);
    auto line = ParseLine(c.format, c.text);
    // Stops here if the line was read after all, since there would be no error to ask for its
    // message; the kind it was read as is shown instead.
    ASSERT_FALSE(line) << "read as kind " << static_cast<int>(line->kind);
    EXPECT_EQ(line.error().message(), c.reason);
  }
}

}  // namespace
}  // namespace irclog
