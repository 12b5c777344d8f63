#include "graphql/execution/resolved.h"

#include <mutex>
#include <unordered_set>

namespace graphql {

std::string_view InternTypeName(std::string_view name) {
  static std::mutex mutex;
  static auto* names = new std::unordered_set<std::string>();  // never destroyed: used until the process ends
  std::lock_guard lock(mutex);
  return *names->emplace(name).first;
}

}  // namespace graphql
