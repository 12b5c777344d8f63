/*
 * Uses an explicit index name if set, otherwise builds one from the keys in order.
 */
#include "mongo/index.h"

namespace mongo {

std::string Index::EffectiveName() const {
  if (!name.empty()) return name;
  std::string out;
  for (const auto& key : keys) {
    if (!out.empty()) out += "_";
    out += key.field + "_" + (text ? std::string("text") : std::to_string(key.direction));
  }
  return out;
}

}  // namespace mongo
