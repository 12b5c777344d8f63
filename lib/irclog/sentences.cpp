/*
 * Recognises the sentences in which clients report joins, parts, quits, nick changes, modes,
 * topics and kicks, and rewrites them to a common wording: the acting nick in one field, a text
 * that starts with the verb in the other. Both entry points split off the first word as the nick,
 * look for a host mask after it and match fixed phrases against what is left. ReadEventSentence is
 * the looser one, for lines whose marker already sets them apart from actions. ReadStarSentence
 * demands fuller wording, because its callers treat a sentence it does not recognise as an action.
 * The pieces passed between the helpers are views into the caller's sentence, so it must outlive
 * the call.
 */
#include "irclog/sentences.h"

#include <array>
#include <string>

#include "irclog/text.h"

namespace irclog {
namespace {

// The first blank-separated word of text, and the text after it and its blank.
struct Split {
  std::string_view word;
  std::string_view rest;
};

// Cuts at the first blank and drops just that one: a text that starts with a blank gives an empty
// word, and a second blank stays at the front of rest. An empty rest means that there was no blank
// or nothing after it.
Split FirstWord(std::string_view text) {
  const size_t space = text.find(' ');
  if (space == std::string_view::npos) return {text, {}};
  return {text.substr(0, space), text.substr(space + 1)};
}

// Looks at the length and the first character alone, so a bare "#" fails while "#tavern:" passes;
// IsStarNote relies on the latter.
bool IsChannel(std::string_view word) {
  return word.size() > 1 && std::string_view("#&!+").find(word[0]) != std::string_view::npos;
}

// "(~alice@host)" or "[~alice@host]": a client's host mask, dropped from events.
bool IsMask(std::string_view word) {
  // The "@" tells a mask from a reason: "(spam)" must stay in the text, "(~a@host)" must not.
  if (word.size() < 3 || word.find('@') == std::string_view::npos) return false;
  return (word.front() == '(' && word.back() == ')') || (word.front() == '[' && word.back() == ']');
}

// irssi writes reasons in brackets, the others in parentheses.
std::string Reason(std::string_view text) {
  text = Trim(text);
  // "[spam]" becomes "(spam)" and "[]" becomes nothing; text without the bracket pair passes
  // through trimmed.
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    const std::string_view inner = text.substr(1, text.size() - 2);
    return inner.empty() ? std::string() : "(" + std::string(inner) + ")";
  }
  return std::string(text);
}

// An empty reason adds no trailing blank: "has quit" stays as it is, while with "[Ping timeout]"
// it becomes "has quit (Ping timeout)".
std::string WithReason(std::string_view head, std::string_view reason) {
  const std::string written = Reason(reason);
  return written.empty() ? std::string(head) : std::string(head) + " " + written;
}

// The common last step of the matchers: they may pass the nick as the log shows it, since it is
// cleaned here. A nick that CleanNick refuses voids the whole match, even if the wording fitted.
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
  static constexpr std::array<Form, 3> kForms = {{
      {"Joins: ", LineKind::kJoin, "has joined"},
      {"Parts: ", LineKind::kPart, "has left"},
      {"Quits: ", LineKind::kQuit, "has quit"},
  }};
  for (const Form& form : kForms) {
    if (!sentence.starts_with(form.prefix)) continue;
    Split nick = FirstWord(sentence.substr(form.prefix.size()));
    Split mask = FirstWord(nick.rest);
    // In "Parts: Alice (~a@host) (bye)" the mask is skipped and "(bye)" is left as the reason. In
    // "Quits: Alice (bye)" the second word is no mask, so it has to count as part of the reason.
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
  // Both branches arrive here with rest at the bracket; the channel has been dropped and does not
  // appear in the result.
  if (!rest.starts_with('[')) return std::nullopt;
  // Searching from the end takes the last "] by ", so one inside the mode arguments does not cut
  // them short. For "[+o Alice] by ChanServ" close is 9, the modes are "+o Alice" and the setter
  // starts at 14.
  const size_t close = rest.rfind("] by ");
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view modes = rest.substr(1, close - 1);
  const std::string_view setter = rest.substr(close + 5);
  if (modes.empty() || !OneNick(setter)) return std::nullopt;
  // The setter becomes the nick of the line, although the sentence names it last.
  return Event(LineKind::kMode, setter, "sets mode " + std::string(modes));
}

// The topic between the quotes that mIRC (') and WeeChat (") put around it.
std::optional<std::string_view> Quoted(std::string_view text, char quote) {
  // The length check keeps a lone quote from serving as both ends. Two quotes with nothing between
  // them give an empty topic, which is a match and differs from nullopt.
  if (text.size() < 2 || text.front() != quote || text.back() != quote) return std::nullopt;
  return text.substr(1, text.size() - 2);
}

std::optional<Line> Topic(std::string_view nick, std::string_view rest) {
  // Brings the differing topic phrases to one text without the channel.
  const auto changed = [&](std::string_view topic) {
    return Event(LineKind::kTopic, nick, "changed the topic to: " + std::string(topic));
  };
  if (rest.starts_with("changed the topic of ")) {  // irssi
    Split channel = FirstWord(rest.substr(21));
    if (IsChannel(channel.word) && channel.rest.starts_with("to: ")) return changed(channel.rest.substr(4));
    // An emptied topic can leave the line ending at the colon, with no blank for the test above to
    // match.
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
      // The last separator is taken, so the old topic may contain the same characters. For from
      // "old" to "new" it is found at 9, and 9 + 5 is the opening quote of "new", which Quoted
      // needs to see.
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
  if (rest.starts_with("has unset topic for ") && IsChannel(rest.substr(20))) {  // WeeChat
    return Event(LineKind::kTopic, nick, "unset the topic");
  }
  return std::nullopt;
}

// The first word is the person kicked in the "was kicked" forms and the kicker in "has kicked";
// the Line names the kicker as its nick in both cases.
std::optional<Line> Kick(std::string_view nick, std::string_view rest) {
  if (rest.starts_with("was kicked from ")) {  // irssi: "Carol was kicked from #tavern by Alice [spam]"
    Split channel = FirstWord(rest.substr(16));
    if (!IsChannel(channel.word) || !channel.rest.starts_with("by ")) return std::nullopt;
    Split kicker = FirstWord(channel.rest.substr(3));
    if (!OneNick(kicker.word)) return std::nullopt;
    // "Carol was kicked from #tavern by Alice [spam]" gives the nick Alice and the text "kicked
    // Carol (spam)".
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
    // With "from #tavern (spam)" the channel is taken off and "(spam)" remains; without "from "
    // all that follows the nick is the reason.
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
std::optional<Line> PhraseMode(std::string_view nick, std::string_view rest) {
  static constexpr std::array<std::string_view, 14> kPhrases = {
      "gives channel operator status to ", "removes channel operator status from ",
      "gives channel half-operator status to ", "removes channel half-operator status from ",
      "gives voice to ", "removes voice from ", "sets ban on ", "removes ban on ", "sets exempt on ",
      "removes exempt on ", "sets invite exempt on ", "removes invite exempt on ", "sets quiet on ",
      "removes quiet on ",
  };
  for (std::string_view phrase : kPhrases) {
    if (!rest.starts_with(phrase)) continue;
    const std::string_view target = rest.substr(phrase.size());
    // Exactly one word may follow, so "gives voice to the crowd" is no mode change. The word is
    // not checked as a nick, because bans and exemptions name masks. No phrase is the beginning of
    // another, so failing here needs no look at the remaining ones.
    if (target.empty() || target.find(' ') != std::string_view::npos) return std::nullopt;
    return Event(LineKind::kMode, nick, std::string(rest));
  }
  // Tests for a phrase plus a single word. With digits set, "sets channel limit to 50" passes and
  // "sets channel limit to fifty" does not; a keyword may be any word.
  const auto one_word_after = [&](std::string_view phrase, bool digits) {
    if (!rest.starts_with(phrase)) return false;
    const std::string_view value = rest.substr(phrase.size());
    if (value.empty() || value.find(' ') != std::string_view::npos) return false;
    return !digits || value.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (rest == "removes user limit" || rest == "removes channel keyword" ||
      one_word_after("sets channel limit to ", true) || one_word_after("sets channel keyword to ", false)) {
    return Event(LineKind::kMode, nick, std::string(rest));
  }
  return std::nullopt;
}

// Checks the sign and nothing after it; mode letters and arguments are not validated.
bool IsModeString(std::string_view modes) { return !modes.empty() && (modes[0] == '+' || modes[0] == '-'); }

// "sets mode: +v Alice" (mIRC, ZNC) and the looser forms of other clients.
std::optional<Line> ModeString(std::string_view nick, std::string_view rest) {
  for (std::string_view phrase : {std::string_view("sets mode: "), std::string_view("sets mode "),
                                  std::string_view("sets modes ")}) {
    if (!rest.starts_with(phrase)) continue;
    const std::string_view modes = rest.substr(phrase.size());
    if (!IsModeString(modes)) return std::nullopt;
    // The three phrases end in the same wording: "sets mode: +v Alice" becomes "sets mode +v
    // Alice".
    return Event(LineKind::kMode, nick, "sets mode " + std::string(modes));
  }
  return std::nullopt;
}

std::optional<Line> ModeSentence(std::string_view nick, std::string_view rest) {
  if (auto line = PhraseMode(nick, rest)) return line;
  return ModeString(nick, rest);
}

// HexChat's "Channel Mode Generic", "sets mode +n #tavern" (arguments after
// the channel), and its "Raw Modes", "sets modes [#tavern +nt]".
std::optional<Line> HexChatModeString(std::string_view nick, std::string_view rest) {
  if (rest.starts_with("sets mode ")) {
    Split modes = FirstWord(rest.substr(10));
    // The channel after the modes is what marks the client's own wording: "sets mode +n #tavern"
    // is an event, "sets mode +n" alone is not.
    if (!IsModeString(modes.word) || !IsChannel(FirstWord(modes.rest).word)) return std::nullopt;
    return Event(LineKind::kMode, nick, std::string(rest));
  }
  if (rest.starts_with("sets modes [") && rest.ends_with(']')) {
    // The opening phrase has 12 characters and the closing bracket is one more, hence 13. Since
    // that phrase ends in "[", a match on "]" as well means at least 13 characters, and the
    // subtraction cannot wrap.
    const std::string_view modes = rest.substr(12, rest.size() - 13);
    Split first = FirstWord(modes);
    // Modes or channel may come first: "[#tavern +nt]" and "[+nt #tavern]" both pass, and empty
    // brackets fail.
    if (!IsModeString(first.word) && !IsChannel(first.word)) return std::nullopt;
    return Event(LineKind::kMode, nick, "sets mode " + std::string(modes));
  }
  return std::nullopt;
}

// A change of the logging user's own nick: the line names only the new one.
std::optional<Line> OwnNickChange(std::string_view sentence) {
  for (std::string_view lead : {std::string_view("You're now known as "), std::string_view("You are now known as "),
                                std::string_view("Your nick is now ")}) {
    if (!sentence.starts_with(lead)) continue;
    auto nick = CleanNick(sentence.substr(lead.size()));
    if (!nick) return std::nullopt;
    // The old nick is not in the sentence, so the new one stands in both places: "You're now known
    // as Alicia" gives the nick Alicia with "is now known as Alicia".
    return Event(LineKind::kNickChange, *nick, "is now known as " + *nick);
  }
  return std::nullopt;
}

// HexChat and mIRC write reasons in parentheses, and only there.
bool IsParenthesised(std::string_view text) { return text.size() >= 2 && text.front() == '(' && text.back() == ')'; }

// "(~ren@host)", the host mask in HexChat's and mIRC's events.
bool IsParenthesisedMask(std::string_view word) { return IsMask(word) && word.front() == '('; }

// After "Ren (~ren@host) ": "has joined[ #tavern]" and "has left[ #tavern][
// (reason)]". HexChat leaves the channel out by default; mIRC (and HexChat
// before it changed its defaults) writes it.
std::optional<Line> MaskedJoinOrPart(std::string_view nick, std::string_view rest, bool channel_written) {
  // channel_written is true for mIRC and false for HexChat. When it is true, a bare "has joined"
  // or "has left" is not accepted as an event.
  if (rest == "has joined" && !channel_written) return Event(LineKind::kJoin, nick, "has joined");
  if (rest.starts_with("has joined ")) {
    Split channel = FirstWord(rest.substr(11));
    // Words after the channel make it an ordinary sentence: "has joined #tavern for tea" is
    // refused.
    if (!IsChannel(channel.word) || !channel.rest.empty()) return std::nullopt;
    return Event(LineKind::kJoin, nick, "has joined " + std::string(channel.word));
  }
  if (rest == "has left" && !channel_written) return Event(LineKind::kPart, nick, "has left");
  if (!rest.starts_with("has left ")) return std::nullopt;
  std::string head = "has left";
  std::string_view reason = rest.substr(9);
  // For "has left #tavern (bye)" head grows to "has left #tavern" and reason shrinks to "(bye)".
  // If the next word is no channel, reason stays whole and has to pass the parenthesis test below.
  if (Split channel = FirstWord(reason); IsChannel(channel.word)) {
    head += " " + std::string(channel.word);
    reason = channel.rest;
  } else if (channel_written) {
    return std::nullopt;
  }
  // A head that has grown shows that a channel was found, and then the reason may be missing.
  if (reason.empty() && head != "has left") return Event(LineKind::kPart, nick, head);
  if (!IsParenthesised(reason)) return std::nullopt;
  return Event(LineKind::kPart, nick, head + " " + std::string(reason));
}

// Whether sentence is one of the notes that HexChat and mIRC log with the
// action's "*", each in its whole default wording where it could be read as
// an action.
bool IsStarNote(std::string_view sentence) {
  // These openings decide on their own, whatever follows them. The channel sign in several of them
  // keeps "Now talking on the phone" from matching.
  static constexpr std::array<std::string_view, 15> kLeads = {
      "Now talking on #",  "Now talking in #",      "Now talking on &",  "Now talking in &",
      "Topic for ",        "Topic is ",             "Set by ",           "Channel #",
      "Channel &",         "Retrieving #",          "Disconnected",      "Attempting to rejoin",
      "Rejoined channel",  "Loaded log from ",      "Cannot join ",
  };
  for (std::string_view lead : kLeads) {
    if (sentence.starts_with(lead)) return true;
  }
  // HexChat: "Users on #tavern: Bram Alice", "Looking up irc.libera.chat",
  // "Looking up IP number for Ren...", "Connecting to irc.libera.chat (203.0.113.5:6697) port 6697...",
  // "Connected. Now logging in...", "You have left channel #tavern", "You have been kicked from #tavern by ..."
  if (sentence.starts_with("Users on ")) {
    // The word taken here still has its colon, as in "#tavern:", and the colon is required: "Users
    // on #tavern are loud" is not a note.
    const std::string_view channel = FirstWord(sentence.substr(9)).word;
    return IsChannel(channel) && channel.ends_with(':');
  }
  // Must come before the shorter "Looking up ", whose one-word test would refuse "IP number for
  // Ren...".
  if (sentence.starts_with("Looking up IP number for ")) return sentence.ends_with("...");
  // A host name is one word, so "Looking up irc.libera.chat" is a note and "Looking up a recipe"
  // is not.
  if (sentence.starts_with("Looking up ")) return FirstWord(sentence.substr(11)).rest.empty();
  if (sentence.starts_with("Connecting to ")) return sentence.find(" port ") != std::string_view::npos && sentence.ends_with("...");
  if (sentence == "Connected. Now logging in..." || sentence == "Connected.") return true;
  if (sentence.starts_with("You have left channel ")) return IsChannel(FirstWord(sentence.substr(22)).word);
  if (sentence.starts_with("You have been kicked from ")) return IsChannel(FirstWord(sentence.substr(26)).word);
  // mIRC: "You were kicked by Bram (spam)"
  if (sentence.starts_with("You were kicked by ")) return IsParenthesised(FirstWord(sentence.substr(19)).rest);
  return false;
}

std::optional<Line> HexChatStar(std::string_view nick, std::string_view rest) {
  Split mask = FirstWord(rest);
  // Once a mask follows the nick, joins, parts and quits are the events tried; other wording gives
  // up here and does not reach the phrases below.
  if (IsParenthesisedMask(mask.word)) {
    if (auto line = MaskedJoinOrPart(nick, mask.rest, false)) return line;
    // The phrase is 10 characters long but the cut is at 9, which keeps the opening parenthesis in
    // view for the test.
    if (mask.rest.starts_with("has quit (") && IsParenthesised(mask.rest.substr(9))) {
      return Event(LineKind::kQuit, nick, std::string(mask.rest));
    }
    return std::nullopt;
  }
  // The parenthesis keeps "has quit smoking" an action.
  if (rest.starts_with("has quit (") && IsParenthesised(rest.substr(9))) {
    return Event(LineKind::kQuit, nick, std::string(rest));
  }
  if (rest.starts_with("is now known as ") && OneNick(rest.substr(16))) {
    return Event(LineKind::kNickChange, nick, std::string(rest));
  }
  if (rest.starts_with("has changed the topic to: ")) {
    return Event(LineKind::kTopic, nick, "changed the topic to: " + std::string(rest.substr(26)));
  }
  if (rest.starts_with("has kicked ")) {  // "Bram has kicked Ren from #tavern (spam)"
    Split kicked = FirstWord(rest.substr(11));
    if (!OneNick(kicked.word) || !kicked.rest.starts_with("from ")) return std::nullopt;
    Split channel = FirstWord(kicked.rest.substr(5));
    // Stricter than Kick, which lets channel and reason be absent. "Bram has kicked Ren from
    // #tavern (spam)" gives the nick Bram and the text "kicked Ren (spam)".
    if (!IsChannel(channel.word) || !IsParenthesised(channel.rest)) return std::nullopt;
    return Event(LineKind::kKick, nick, "kicked " + std::string(kicked.word) + " " + std::string(channel.rest));
  }
  if (auto line = PhraseMode(nick, rest)) return line;
  return HexChatModeString(nick, rest);
}

// Takes the whole sentence besides its two parts, because in the short form the first word is
// "Joins:" and the nick comes second.
std::optional<Line> MircStar(std::string_view sentence, std::string_view nick, std::string_view rest) {
  for (std::string_view lead : {std::string_view("Joins: "), std::string_view("Parts: "), std::string_view("Quits: ")}) {
    if (!sentence.starts_with(lead)) continue;
    Split mask = FirstWord(FirstWord(sentence.substr(lead.size())).rest);
    // ShortForm would accept any words after the nick and read "Joins: Ren for lunch" as a join.
    // Requiring the mask, and parentheses around what follows it, rules that out before the call.
    if (!IsParenthesisedMask(mask.word) || !(mask.rest.empty() || IsParenthesised(mask.rest))) return std::nullopt;
    return ShortForm(sentence);
  }
  Split mask = FirstWord(rest);
  if (IsParenthesisedMask(mask.word)) {
    if (auto line = MaskedJoinOrPart(nick, mask.rest, true)) return line;
    // mIRC's "Quit" is reworded to "has quit", so "Ren (~ren@host) Quit (bye)" gives "has quit
    // (bye)", the form used for the other clients.
    if (mask.rest == "Quit") return Event(LineKind::kQuit, nick, "has quit");
    if (mask.rest.starts_with("Quit (") && IsParenthesised(mask.rest.substr(5))) {
      return Event(LineKind::kQuit, nick, "has quit " + std::string(mask.rest.substr(5)));
    }
    return std::nullopt;
  }
  if (rest.starts_with("was kicked by ")) {  // "Ren was kicked by Bram (spam)"
    Split kicker = FirstWord(rest.substr(14));
    if (!OneNick(kicker.word) || !IsParenthesised(kicker.rest)) return std::nullopt;
    // The roles swap: the kicker becomes the nick, and the person named first moves into the text.
    return Event(LineKind::kKick, kicker.word, "kicked " + std::string(nick) + " " + std::string(kicker.rest));
  }
  if (rest.starts_with("is now known as ") && OneNick(rest.substr(16))) {
    return Event(LineKind::kNickChange, nick, std::string(rest));
  }
  if (rest.starts_with("changes topic to ")) {
    if (auto topic = Quoted(rest.substr(17), '\'')) {
      return Event(LineKind::kTopic, nick, "changed the topic to: " + std::string(*topic));
    }
    // Without the quotes the wording is not mIRC's, and the caller goes on to read it as an
    // action.
    return std::nullopt;
  }
  // The colon is required here, unlike in ModeString, and is left out of the resulting text.
  if (rest.starts_with("sets mode: ") && IsModeString(rest.substr(11))) {
    return Event(LineKind::kMode, nick, "sets mode " + std::string(rest.substr(11)));
  }
  return std::nullopt;
}

}  // namespace

// An empty result means that no event was recognised; callers then use a status line, after
// WeeChat's parser has also tried a notice.
std::optional<Line> ReadEventSentence(std::string_view sentence) {
  // These three come before the split into nick and rest because their first word is not the
  // acting nick: it is "You", "Joins:" or "mode/#tavern".
  if (auto line = OwnNickChange(sentence)) return line;
  if (auto line = ShortForm(sentence)) return line;
  if (auto line = BracketedMode(sentence)) return line;

  Split nick = FirstWord(sentence);
  if (!OneNick(nick.word) || nick.rest.empty()) return std::nullopt;
  Split mask = FirstWord(nick.rest);
  if (IsMask(mask.word)) {  // only joins, parts and quits name the host
    const std::string_view rest = mask.rest;
    if (rest.starts_with("has joined ") && IsChannel(FirstWord(rest.substr(11)).word)) {
      // Keeps what follows the verb in full, channel included, whereas the short form yields a
      // plain "has joined".
      return Event(LineKind::kJoin, nick.word, std::string(rest));
    }
    if (rest.starts_with("has left ") && IsChannel(FirstWord(rest.substr(9)).word)) {
      Split channel = FirstWord(rest.substr(9));
      return Event(LineKind::kPart, nick.word, WithReason("has left " + std::string(channel.word), channel.rest));
    }
    if (rest == "has quit" || rest.starts_with("has quit ")) {
      // "has quit" is 8 characters, so for that exact text the cut is at the end and gives an
      // empty reason, which WithReason leaves out.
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
  // With no mask to vouch for the event, a reason must open with a bracket; after a mask any text
  // is taken as the reason.
  if (rest == "has quit" || rest.starts_with("has quit (") || rest.starts_with("has quit [")) {
    return Event(LineKind::kQuit, nick.word, WithReason("has quit", rest.substr(8)));
  }
  if (rest.starts_with("is now known as ") && OneNick(rest.substr(16))) {
    return Event(LineKind::kNickChange, nick.word, std::string(rest));
  }
  // The three readers look for different opening words, so their order does not change the result.
  if (auto line = ModeSentence(nick.word, rest)) return line;
  if (auto line = Topic(nick.word, rest)) return line;
  if (auto line = Kick(nick.word, rest)) return line;
  return std::nullopt;
}

std::optional<Line> ReadStarSentence(StarClient client, std::string_view sentence) {
  if (auto line = OwnNickChange(sentence)) return line;
  // Has to precede the nick split: "Topic for #tavern is: tea" would otherwise end up as an action
  // by "Topic".
  if (IsStarNote(sentence)) {
    // A status line is returned instead of nullopt, which the callers would turn into an action.
    Line note;
    note.kind = LineKind::kStatus;
    return note;
  }
  Split nick = FirstWord(sentence);
  if (!OneNick(nick.word) || nick.rest.empty()) return std::nullopt;
  return client == StarClient::kHexChat ? HexChatStar(nick.word, nick.rest) : MircStar(sentence, nick.word, nick.rest);
}

}  // namespace irclog
