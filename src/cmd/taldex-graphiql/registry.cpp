#include "registry.h"

#include "model/change/change.h"
#include "model/channel/channel.h"
#include "model/character/character.h"
#include "model/counter/counter.h"
#include "model/file/file.h"
#include "model/log/log.h"
#include "model/story/story.h"
#include "session/session.h"

namespace taldex::server {

// One line per package, in the order its collections are set up. Chapters and
// stories (model/story) and files (model/file) take their places as marked.
void RegisterAll() {
  channel::Register();    // common.channels
  counter::Register();    // core.counters
  character::Register();  // common.characters
  story::Register();      // story.chapters, story.stories
  file::Register();       // file.headers
  log::Register();        // scrivo3.logs, scrivo3.posts, scrivo3.unknown_nicks
  session::Register();    // core.sessions, core.users
  change::Register();     // common.history
}

}  // namespace taldex::server
