// The fixed order in which the model packages register their collection
// set-up functions, and so the order in which those run at start-up:
//
//   channels, counters, characters, chapters, stories, files, logs, posts,
//   unknown nicks, sessions, users, history.
//
// C++ leaves the order of static initialisation across translation units
// unspecified, so packages do not register themselves from static
// initialisers. Each package offers `void Register()` (idempotent), which calls
// store::HandleInit for each of its collections, and RegisterAll calls them in
// the order above. The list lives with start-up, which wires every layer: the
// store below the models knows none of them. A new package adds one line to
// registry.cpp at its place and its library to taldex_server in this folder's
// CMakeLists.txt.
#pragma once

namespace taldex::server {

// Registers every model package's set-up functions, in the fixed order. Start-
// up calls it once before Init.
void RegisterAll();

}  // namespace taldex::server
