/*
 * Recognises channel events by matching the fixed wordings of the clients and rewrites them into
 * common sentences. ReadEventSentence first tries the forms that do not open with a nick, then
 * splits off the nick and chooses by whether a host mask follows. The helpers pass string views
 * along and return nullopt for a wording they do not accept, which lets the format parsers treat
 * the sentence as a note or an action instead. Accepted events are built in Event, which leaves
 * date and time unset.
 */
#include "irclog/sentences.h"

#include <array>
#include <string>

#include "irclog/text.h"

namespace irclog {
namespace {

// The first blank-separated word of text, and the text after it and its blank.
struct Split {
  // Both members point into the text given to FirstWord and are valid only as long as that text
  // is.
  std::string_view word;
  std::string_view rest;
};

// Skips exactly one blank: with two in a row, rest begins with the second, and a leading blank
// gives an empty word. Text without a blank is all word.
Split FirstWord(std::string_view text) {
  const size_t space = text.find(' ');
  if (space == std::string_view::npos) return {text, {}};
  return {text.substr(0, space), text.substr(space + 1)};
}

// Tests the first character only, and a lone "#" does not pass.
bool IsChannel(std::string_view word) {
  return word.size() > 1 && std::string_view("#&!+").find(word[0]) != std::string_view::npos;
}

// "(~alice@host)" or "[~alice@host]": a client's host mask, dropped from events.
bool IsMask(std::string_view word) {
  // The "@" tells a mask from a reason: "(~a@host)" is one, "(bye)" is not.
  if (word.size() < 3 || word.find('@') == std::string_view::npos) return false;
  return (word.front() == '(' && word.back() == ')') || (word.front() == '[' && word.back() == ']');
}

// irssi writes reasons in brackets, the others in parentheses.
std::string Reason(std::string_view text) {
  // "[spam]" becomes "(spam)" and "[]" becomes empty, so that WithReason adds nothing for it. Text
  // in other forms is only trimmed.
  text = Trim(text);
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    const std::string_view inner = text.substr(1, text.size() - 2);
    return inner.empty() ? std::string() : "(" + std::string(inner) + ")";
  }
  return std::string(text);
}

std::string WithReason(std::string_view head, std::string_view reason) {
  const std::string written = Reason(reason);
  return written.empty() ? std::string(head) : std::string(head) + " " + written;
}

// Gives none when CleanNick refuses the nick, so callers can pass a raw word and return the result
// directly.
std::optional<Line> Event(LineKind kind, std::string_view raw_nick, std::string text) {
  auto nick = CleanNick(raw_nick);
  if (!nick) return std::nullopt;
  Line line;
  line.kind = kind;
  line.nick = std::move(*nick);
  line.text = StripFormatting(text);
  return line;
}

bool OneNick(std::string_view text) { return !text.empty() && CleanNick(text).has_value(); }

// "Joins: Alice (~a@host)", "Parts: Alice (~a@host) (reason)", "Quits: ...":
// mIRC's short form and ZNC's.
std::optional<Line> ShortForm(std::string_view sentence) {
  struct Form {
    std::string_view prefix;
    LineKind kind;
    std::string_view text;
  };
  // These texts name no channel because the short form is read without one. The array size must
  // equal the number of entries: a surplus one would have an empty prefix, which matches every
  // sentence.
  static constexpr std::array<Form, 3> kForms = {{
      {"Joins: ", LineKind::kJoin, "has joined"},
      {"Parts: ", LineKind::kPart, "has left"},
      {"Quits: ", LineKind::kQuit, "has quit"},
  }};
  for (const Form& form : kForms) {
    if (!sentence.starts_with(form.prefix)) continue;
    Split nick = FirstWord(sentence.substr(form.prefix.size()));
    Split mask = FirstWord(nick.rest);
    // In "Parts: Bob (~b@host) (bye)" the mask is skipped and the text becomes "has left (bye)".
    // Without a mask, everything after the nick is the reason.
    std::string_view reason = IsMask(mask.word) ? mask.rest : nick.rest;
    return Event(form.kind, nick.word, WithReason(form.text, reason));
  }
  return std::nullopt;
}

// "mode/#tavern [+o Alice] by ChanServ" (irssi; "ServerMode/" from servers),
// "Mode #tavern [+o Alice] by ChanServ" (WeeChat).
std::optional<Line> BracketedMode(std::string_view sentence) {
  Split head = FirstWord(sentence);
  std::string_view rest = head.rest;
  if (head.word.starts_with("mode/") || head.word.starts_with("ServerMode/")) {
    // the channel is part of the first word
  } else if (head.word == "Mode") {
    Split channel = FirstWord(rest);
    if (!IsChannel(channel.word)) return std::nullopt;
    rest = channel.rest;
  } else {
    return std::nullopt;
  }
  if (!rest.starts_with('[')) return std::nullopt;
  // The last "] by " is taken, so a bracket inside the modes does not end them early. For "[+o
  // Alice] by ChanServ" close is 9, the modes are the 8 characters from 1, and the setter starts
  // at 14. The opening bracket checked above keeps close at 1 or more.
  const size_t close = rest.rfind("] by ");
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view modes = rest.substr(1, close - 1);
  const std::string_view setter = rest.substr(close + 5);
  if (modes.empty() || !OneNick(setter)) return std::nullopt;
  return Event(LineKind::kMode, setter, "sets mode " + std::string(modes));
}

// The topic between the quotes that mIRC (') and WeeChat (") put around it.
std::optional<std::string_view> Quoted(std::string_view text, char quote) {
  // The length check keeps a single quote character from serving as both ends. Quotes inside the
  // topic stay, and an empty pair gives an empty topic, which is not the same as none.
  if (text.size() < 2 || text.front() != quote || text.back() != quote) return std::nullopt;
  return text.substr(1, text.size() - 2);
}

std::optional<Line> Topic(std::string_view nick, std::string_view rest) {
  const auto changed = [&](std::string_view topic) {
    return Event(LineKind::kTopic, nick, "changed the topic to: " + std::string(topic));
  };
  if (rest.starts_with("changed the topic of ")) {  // irssi
    Split channel = FirstWord(rest.substr(21));
    if (IsChannel(channel.word) && channel.rest.starts_with("to: ")) return changed(channel.rest.substr(4));
    // An emptied topic may leave no blank after the colon, which the test above requires.
    if (IsChannel(channel.word) && channel.rest == "to:") return changed("");
  }
  if (rest.starts_with("has changed the topic to: ")) return changed(rest.substr(26));  // HexChat
  if (rest.starts_with("changes topic to ")) {                                         // mIRC, ZNC
    if (auto topic = Quoted(rest.substr(17), '\'')) return changed(*topic);
  }
  if (rest.starts_with("has changed topic for ")) {  // WeeChat
    Split channel = FirstWord(rest.substr(22));
    std::string_view tail = channel.rest;
    if (tail.starts_with("from \"")) {
      // Searching from the end keeps the same characters inside the old topic from splitting it.
      // Adding 5 lands on the new topic's opening quote, which Quoted needs: in from "Rain" to
      // "Storm" the match is at 10 and the tail starts at 15.
      const size_t to = tail.rfind("\" to \"");
      if (to == std::string_view::npos) return std::nullopt;
      tail = tail.substr(to + 5);
    } else if (tail.starts_with("to ")) {
      tail = tail.substr(3);
    } else {
      return std::nullopt;
    }
    if (auto topic = Quoted(tail, '"'); topic && IsChannel(channel.word)) return changed(*topic);
  }
  // Since IsChannel looks only at the first character, words after the channel do no harm here.
  if (rest.starts_with("has unset topic for ") && IsChannel(rest.substr(20))) {  // WeeChat
    return Event(LineKind::kTopic, nick, "unset the topic");
  }
  return std::nullopt;
}

// The event belongs to whoever kicks. In the two "was kicked" forms the sentence opens with the
// person kicked, so nick moves into the text and the kicker becomes the line's nick; in "has
// kicked" nick is already the kicker.
std::optional<Line> Kick(std::string_view nick, std::string_view rest) {
  if (rest.starts_with("was kicked from ")) {  // irssi: "Carol was kicked from #tavern by Alice [spam]"
    Split channel = FirstWord(rest.substr(16));
    if (!IsChannel(channel.word) || !channel.rest.starts_with("by ")) return std::nullopt;
    Split kicker = FirstWord(channel.rest.substr(3));
    if (!OneNick(kicker.word)) return std::nullopt;
    return Event(LineKind::kKick, kicker.word, WithReason("kicked " + std::string(nick), kicker.rest));
  }
  if (rest.starts_with("was kicked by ")) {  // mIRC, ZNC: "Carol was kicked by Alice (spam)"
    Split kicker = FirstWord(rest.substr(14));
    if (!OneNick(kicker.word)) return std::nullopt;
    return Event(LineKind::kKick, kicker.word, WithReason("kicked " + std::string(nick), kicker.rest));
  }
  if (rest.starts_with("has kicked ")) {  // HexChat "... from #tavern (spam)", WeeChat "... (spam)"
    Split kicked = FirstWord(rest.substr(11));
    if (!OneNick(kicked.word)) return std::nullopt;
    std::string_view reason = kicked.rest;
    // The channel is dropped so that both wordings give the same text: "has kicked Carol from
    // #tavern (spam)" becomes "kicked Carol (spam)".
    if (reason.starts_with("from ")) {
      Split channel = FirstWord(reason.substr(5));
      if (!IsChannel(channel.word)) return std::nullopt;
      reason = channel.rest;
    }
    return Event(LineKind::kKick, nick, WithReason("kicked " + std::string(kicked.word), reason));
  }
  return std::nullopt;
}

// HexChat words mode changes as sentences that end with one nick or mask.
std::optional<Line> ModeSentence(std::string_view nick, std::string_view rest) {
  // The size must match the list, as an empty surplus phrase would match every sentence and end
  // the search here.
  static constexpr std::array<std::string_view, 12> kPhrases = {
      "gives channel operator status to ", "removes channel operator status from ",
      "gives channel half-operator status to ", "removes channel half-operator status from ",
      "gives voice to ", "removes voice from ", "sets ban on ", "removes ban on ", "sets exempt on ",
      "removes exempt on ", "sets invite exempt on ", "removes invite exempt on ",
  };
  for (std::string_view phrase : kPhrases) {
    if (!rest.starts_with(phrase)) continue;
    const std::string_view target = rest.substr(phrase.size());
    // Exactly one word may follow, so "gives voice to the silent crowd" is not taken for a mode
    // change.
    if (target.empty() || target.find(' ') != std::string_view::npos) return std::nullopt;
    return Event(LineKind::kMode, nick, std::string(rest));
  }
  for (std::string_view phrase : {std::string_view("sets mode: "), std::string_view("sets mode "),
                                  std::string_view("sets modes ")}) {
    if (!rest.starts_with(phrase)) continue;
    const std::string_view modes = rest.substr(phrase.size());
    // The sign separates "sets mode +o Bob" from an action such as "sets mode to silent". All
    // three openings come out as "sets mode ".
    if (modes.empty() || (modes[0] != '+' && modes[0] != '-')) return std::nullopt;
    return Event(LineKind::kMode, nick, "sets mode " + std::string(modes));
  }
  return std::nullopt;
}

}  // namespace

std::optional<Line> ReadEventSentence(std::string_view sentence) {
  if (auto line = ShortForm(sentence)) return line;
  if (auto line = BracketedMode(sentence)) return line;

  Split nick = FirstWord(sentence);
  if (!OneNick(nick.word) || nick.rest.empty()) return std::nullopt;
  Split mask = FirstWord(nick.rest);
  // Once a mask is found the sentence is decided in this block; the mode, topic and kick readers
  // are not tried.
  if (IsMask(mask.word)) {  // only joins, parts and quits name the host
    const std::string_view rest = mask.rest;
    // Asking for a channel keeps free text such as "has joined the army" from counting as a join.
    if (rest.starts_with("has joined ") && IsChannel(FirstWord(rest.substr(11)).word)) {
      return Event(LineKind::kJoin, nick.word, std::string(rest));
    }
    if (rest.starts_with("has left ") && IsChannel(FirstWord(rest.substr(9)).word)) {
      Split channel = FirstWord(rest.substr(9));
      return Event(LineKind::kPart, nick.word, WithReason("has left " + std::string(channel.word), channel.rest));
    }
    if (rest == "has quit" || rest.starts_with("has quit ")) {
      // "has quit" is 8 characters long, so a bare one leaves an empty reason and the text stays
      // "has quit".
      return Event(LineKind::kQuit, nick.word, WithReason("has quit", rest.substr(8)));
    }
    if (rest.starts_with("Quit")) {  // mIRC: "Bob (~b@host) Quit (Ping timeout)"
      return Event(LineKind::kQuit, nick.word, WithReason("has quit", rest.substr(4)));
    }
    return std::nullopt;
  }
  const std::string_view rest = nick.rest;
  if (rest.starts_with("has joined ") && IsChannel(FirstWord(rest.substr(11)).word)) {
    return Event(LineKind::kJoin, nick.word, std::string(rest));
  }
  if (rest.starts_with("has left ") && IsChannel(FirstWord(rest.substr(9)).word)) {
    Split channel = FirstWord(rest.substr(9));
    return Event(LineKind::kPart, nick.word, WithReason("has left " + std::string(channel.word), channel.rest));
  }
  // Stricter than the masked case, because an action can read the same after a shared "*" marker:
  // "Alice has quit smoking" has no bracket and is no event.
  if (rest == "has quit" || rest.starts_with("has quit (") || rest.starts_with("has quit [")) {
    return Event(LineKind::kQuit, nick.word, WithReason("has quit", rest.substr(8)));
  }
  // The whole remainder must pass as one nick, not just its first word.
  if (rest.starts_with("is now known as ") && OneNick(rest.substr(16))) {
    return Event(LineKind::kNickChange, nick.word, std::string(rest));
  }
  // These three look for different opening words, so their order does not affect the result.
  if (auto line = ModeSentence(nick.word, rest)) return line;
  if (auto line = Topic(nick.word, rest)) return line;
  if (auto line = Kick(nick.word, rest)) return line;
  return std::nullopt;
}

// The callers ask this only after ReadEventSentence finds no event and before they try ActionLine,
// which would otherwise take "Now" in "Now talking on #tavern" as a nick.
bool IsStarNote(std::string_view sentence) {
  // Matching is by prefix and case-sensitive, and the blanks at the ends count. Keep the size
  // equal to the number of entries: an empty one would turn every remaining action into a note.
  static constexpr std::array<std::string_view, 14> kNotes = {
      "Now talking on ",   "Now talking in ",  "Topic for ",        "Topic is ",           "Set by ",
      "Channel #",         "Channel &",         "Retrieving #",        "Disconnected",
      "Attempting to rejoin", "Rejoined channel", "You are now known as ", "You're now known as ",
      "Loaded log from ",
  };
  for (std::string_view note : kNotes) {
    if (sentence.starts_with(note)) return true;
  }
  return false;
}

}  // namespace irclog
