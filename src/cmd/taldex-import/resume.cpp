#include "cmd/taldex-import/resume.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

namespace taldex::import {
namespace {

std::string Content(const base::Time& time, std::string_view kind, std::string_view nick, std::string_view text) {
  // Planned kinds, nicks and texts hold no NUL, so no other content can forge one of theirs.
  std::string content = fmt::format("{}.{}", time.seconds, time.nanos);
  for (std::string_view part : {kind, nick, text}) {
    content += '\0';
    content += part;
  }
  return content;
}

bool Edited(const client::StoredPost& stored, const client::NewPost& planned) {
  return stored.time.SameInstant(planned.time) && (stored.nick == planned.nick || stored.text == planned.text);
}

}  // namespace

// One pass over the log with a look-up of each post's content: linear in both
// lengths, but for the logarithm of finding a repeated content's next place.
size_t PostsAlreadyInLog(std::span<const client::StoredPost> log, std::span<const PlannedPost> plan) {
  if (plan.empty() || log.empty()) return 0;
  std::unordered_map<std::string, std::vector<size_t>> places;  // in increasing order
  places.reserve(plan.size());
  for (size_t i = 0; i < plan.size(); ++i) {
    const client::NewPost& post = plan[i].post;
    places[Content(post.time, post.kind, post.nick, post.text)].push_back(i);
  }
  size_t behind = 0;
  for (const client::StoredPost& stored : log) {
    if (behind == plan.size()) break;
    if (auto found = places.find(Content(stored.time, stored.kind, stored.nick, stored.text)); found != places.end()) {
      const std::vector<size_t>& at = found->second;
      if (auto next = std::lower_bound(at.begin(), at.end(), behind); next != at.end()) {
        behind = *next + 1;
        continue;
      }
    }
    if (Edited(stored, plan[behind].post)) ++behind;
  }
  return behind;
}

}  // namespace taldex::import
