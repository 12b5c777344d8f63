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
// states no event that any client logs:
//   "Alice [~a@host] has joined #tavern"     join  Alice "has joined #tavern"
//   "Joins: Alice (~a@host)"                 join  Alice "has joined"
//   "Bob (~b@host) Quit (Ping timeout)"      quit  Bob   "has quit (Ping timeout)"
//   "Alice is now known as Alicia"           nick  Alice "is now known as Alicia"
//   "mode/#tavern [+o Alice] by ChanServ"    mode  ChanServ "sets mode +o Alice"
//   "Bob changes topic to 'Storm'"           topic Bob   "changed the topic to: Storm"
//   "Carol was kicked by Alice (spam)"       kick  Alice "kicked Carol (spam)"
std::optional<Line> ReadEventSentence(std::string_view sentence);

// Whether sentence is one of the notes that HexChat and mIRC log with the
// same "*" marker as actions ("Now talking on #tavern", "Topic for #tavern
// is: ...", "Set by ...").
bool IsStarNote(std::string_view sentence);

}  // namespace irclog
