#include "http/router.h"

namespace http {

void Router::Handle(std::string path, Handler handler) {
  exact_.insert_or_assign(std::move(path), Entry{std::move(handler), false});
}

void Router::HandleStreaming(std::string path, Handler handler) {
  exact_.insert_or_assign(std::move(path), Entry{std::move(handler), true});
}

void Router::HandleFallback(Handler handler) { fallback_ = std::move(handler); }

std::optional<Router::Route> Router::Find(std::string_view path) const {
  if (auto it = exact_.find(std::string(path)); it != exact_.end())
    return Route{&it->second.handler, it->second.streaming};
  if (fallback_) return Route{&*fallback_, false};
  return std::nullopt;
}

}  // namespace http
