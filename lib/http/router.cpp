/*
 * Keeps one entry per exact path, whatever its kind, so registering "/a" as quick after plain
 * leaves only the quick one. Lookups hand out pointers into this storage, so the router must
 * outlive the routes it returns.
 */
#include "http/router.h"

namespace http {

void Router::Handle(std::string path, Handler handler) {
  exact_.insert_or_assign(std::move(path), Entry{std::move(handler), false, nullptr});
}

void Router::HandleQuick(std::string path, QuickHandler quick) {
  exact_.insert_or_assign(std::move(path), Entry{nullptr, false, std::move(quick)});
}

void Router::HandleStreaming(std::string path, Handler handler) {
  exact_.insert_or_assign(std::move(path), Entry{std::move(handler), true, nullptr});
}

void Router::HandleFallback(Handler handler) { fallback_ = std::move(handler); }

std::optional<Router::Route> Router::Find(std::string_view path) const {
  // The map's keys are std::string without transparent lookup, hence the temporary copy.
  if (auto it = exact_.find(std::string(path)); it != exact_.end()) {
    const Entry& entry = it->second;
    if (entry.quick) return Route{nullptr, false, &entry.quick};
    return Route{&entry.handler, entry.streaming, nullptr};
  }
  // Reached only when no exact path matched; quick stays null by default.
  if (fallback_) return Route{&*fallback_, false};
  return std::nullopt;
}

std::vector<std::string> Router::Paths() const {
  std::vector<std::string> paths;
  for (const auto& [path, entry] : exact_) paths.push_back(path);
  return paths;
}

}  // namespace http
