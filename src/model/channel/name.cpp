/*
 * Judges channel names: "#" alone passes, "ab" and the empty name fail.
 */
#include "model/channel/channel.h"

namespace taldex::channel {

bool ValidName(std::string_view name) { return name.size() >= 3 || name.starts_with('#'); }

}  // namespace taldex::channel
