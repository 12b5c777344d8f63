// Case-insensitive comparison of nicks.
//
// Within one character no two nicks may be equal ignoring case, and a nick is
// matched against a character's nicks the same way. "Ignoring case" means
// Unicode simple case folding, code point by code point, so Alice, ALICE and
// alice are one nick, and so are ÄLICE and älice; a fold that would change the
// length (ß against SS) does not apply.
#pragma once

#include <string>
#include <string_view>

namespace taldex::character {

// Whether a and b are the same nick under simple case folding. Bytes that are
// not valid UTF-8 compare only with the same bytes.
bool SameNickIgnoringCase(std::string_view a, std::string_view b);

}  // namespace taldex::character
