#include "cmd/taldex-import/resume.h"

#include <vector>

namespace taldex::import {
namespace {

bool Same(const client::NewPost& a, const client::NewPost& b) {
  return a.time.SameInstant(b.time) && a.kind == b.kind && a.nick == b.nick && a.text == b.text;
}

bool Same(const client::StoredPost& stored, const client::NewPost& planned) {
  return stored.time.SameInstant(planned.time) && stored.kind == planned.kind && stored.nick == planned.nick &&
         stored.text == planned.text;
}

}  // namespace

// The prefix function of Knuth, Morris and Pratt over the plan, then the log's
// tail run through it: linear in both, so a long log costs no more than
// reading it.
size_t PostsAlreadyInLog(std::span<const client::StoredPost> log, std::span<const PlannedPost> plan) {
  if (plan.empty() || log.empty()) return 0;
  std::vector<size_t> border(plan.size(), 0);
  for (size_t i = 1; i < plan.size(); ++i) {
    size_t k = border[i - 1];
    while (k > 0 && !Same(plan[i].post, plan[k].post)) k = border[k - 1];
    if (Same(plan[i].post, plan[k].post)) ++k;
    border[i] = k;
  }
  // Only the log's last plan.size() posts can be part of the overlap.
  const size_t start = log.size() > plan.size() ? log.size() - plan.size() : 0;
  size_t matched = 0;
  for (size_t i = start; i < log.size(); ++i) {
    if (matched == plan.size()) matched = border[matched - 1];
    while (matched > 0 && !Same(log[i], plan[matched].post)) matched = border[matched - 1];
    if (Same(log[i], plan[matched].post)) ++matched;
  }
  return matched;
}

}  // namespace taldex::import
