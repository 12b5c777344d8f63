// The nicks a log's posts name; the pure half of the derivation.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>
#include <set>

#include "model/log/derivation.h"

namespace taldex::log {
namespace {

// Tried in this order; only the first that matches is cut.
constexpr std::array<std::string_view, 6> kNickEndings = {"'s", "`s", "'", "`", ",", "\x0f"};

bool NamesNoCharacter(const Post& post) {
  return post.Text.starts_with('(') || post.Nick.find('(') != std::string::npos ||
         post.Nick.find("[E]") != std::string::npos;
}

// Words of text split at runs of Unicode white space.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t pos = 0;
  int32_t word_start = -1;
  while (pos < length) {
    const int32_t start = pos;
    UChar32 c = 0;
    U8_NEXT(bytes, pos, length, c);
    const bool space = c >= 0 && u_isUWhiteSpace(c);
    if (space && word_start >= 0) {
      words.push_back(text.substr(word_start, start - word_start));
      word_start = -1;
    } else if (!space && word_start < 0) {
      word_start = start;
    }
  }
  if (word_start >= 0) words.push_back(text.substr(word_start));
  return words;
}

void ReadCharsPost(std::string_view text, std::set<std::string>& named, std::set<std::string>& struck) {
  for (std::string_view word : Words(text)) {
    if (word.starts_with('-')) {
      struck.emplace(word.substr(1));
      continue;
    }
    std::string nick(word);
    if (auto plus = nick.find('+'); plus != std::string::npos) nick.erase(plus, 1);
    named.insert(std::move(nick));
  }
}

}  // namespace

std::string CleanNick(std::string_view nick) {
  for (std::string_view ending : kNickEndings) {
    if (nick.ends_with(ending)) return std::string(nick.substr(0, nick.size() - ending.size()));
  }
  return std::string(nick);
}

std::vector<std::string> LogNicks(const std::vector<Post>& posts) {
  std::set<std::string> named;
  std::set<std::string> struck;
  for (const Post& post : posts) {
    if (post.Kind == "text" || post.Kind == "action") {
      if (!NamesNoCharacter(post)) named.insert(CleanNick(post.Nick));
    } else if (post.Kind == "chars") {
      ReadCharsPost(post.Text, named, struck);
    }
  }
  std::vector<std::string> nicks;
  for (const std::string& nick : named) {
    // An empty nick (a lone "+" word, a nick that was only an ending) names nobody.
    if (!nick.empty() && !struck.contains(nick)) nicks.push_back(nick);
  }
  return nicks;
}

}  // namespace taldex::log
