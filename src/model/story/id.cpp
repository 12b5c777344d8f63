/*
 * Builds story and chapter IDs as a fixed prefix followed by random base-36 text, passing on the
 * error when the random draw fails.
 */
#include "base/random.h"
#include "model/story/story.h"

namespace taldex::story {
namespace {

base::Result<std::string> makeID(const char* prefix, size_t random_length) {
  auto random = base::RandomBase36(random_length);
  if (!random) return base::Fail(random.error());
  return prefix + *random;
}

}  // namespace

base::Result<std::string> makeStoryID() { return makeID("S", 15); }
base::Result<std::string> makeChapterID() { return makeID("SC", 22); }

}  // namespace taldex::story
