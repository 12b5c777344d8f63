// The sentences in which IRC clients log channel events and their own notes,
// after the event marker ("-!-" in irssi, "-->" in WeeChat, "*" in HexChat
// and mIRC, "***" in ZNC). Each client words events its own way; the readers
// here know every client's wording and give one wording back, so that an
// event reads the same whichever client logged it.
#pragma once

#include <optional>
#include <string_view>

#include "irclog/line.h"

namespace irclog {

// The channel event that sentence states, with nick and text filled in (host
// masks dropped, "[reason]" written as "(reason)"); none when the sentence
// states no event that any client logs. For the markers that only events and
// notes carry ("-!-", "-->", "***"), so a loose reading costs no spoken line:
//   "Alice [~a@host] has joined #tavern"     join  Alice "has joined #tavern"
//   "Joins: Alice (~a@host)"                 join  Alice "has joined"
//   "Bob (~b@host) Quit (Ping timeout)"      quit  Bob   "has quit (Ping timeout)"
//   "Alice is now known as Alicia"           nick  Alice "is now known as Alicia"
//   "You're now known as Alicia"             nick  Alicia "is now known as Alicia"
//   "mode/#tavern [+o Alice] by ChanServ"    mode  ChanServ "sets mode +o Alice"
//   "Bob changes topic to 'Storm'"           topic Bob   "changed the topic to: Storm"
//   "Carol was kicked by Alice (spam)"       kick  Alice "kicked Carol (spam)"
// A change of the logging user's own nick ("You're now known as" in irssi,
// "You are now known as" in WeeChat and HexChat, "Your nick is now" in mIRC)
// names no old nick; the new one stands for it.
std::optional<Line> ReadEventSentence(std::string_view sentence);

// The clients that log events and their own notes under the same "*" marker
// as actions.
enum class StarClient { kHexChat, kMirc };

// What a line under the "*" marker states when it is not an action: an event
// in the whole of the client's default wording (with the host mask, the
// channel and the reason where the client writes them), or one of the
// client's notes (a line of kind kStatus: "Now talking on #tavern", "Users on
// #tavern: ...", "Connecting to ..."). None for anything else: that is an
// action, however much it reads like an event ("Thorne has kicked the door
// open", "Mira was kicked by her horse").
//   HexChat  "Ren (~ren@host) has joined", "Ren (~ren@host) has left (reason)",
//            "Ren has quit (reason)", "Bram has kicked Ren from #tavern (reason)",
//            "Bram sets quiet on Ren", "Bram sets channel limit to 10", ...
//   mIRC     "Ren (~ren@host) has joined #tavern", "Ren (~ren@host) Quit (reason)",
//            "Ren was kicked by Bram (reason)", "Your nick is now Alicia", ...
std::optional<Line> ReadStarSentence(StarClient client, std::string_view sentence);

}  // namespace irclog
