// Where an import continues: after the posts of the file that the log holds
// already, so that running an import again (after an interruption, or after
// it finished) adds no post twice.
#pragma once

#include <cstddef>
#include <span>

#include "client/archive.h"
#include "cmd/taldex-import/plan.h"

namespace taldex::import {

// How many of the planned posts the log holds already: the length of the
// longest run of the log's last posts that equals the run of the plan's first
// posts, post by post (the same instant, kind, nick and text). 0 when the
// log ends otherwise; the plan's length when the log ends with all of it.
size_t PostsAlreadyInLog(std::span<const client::StoredPost> log, std::span<const PlannedPost> plan);

}  // namespace taldex::import
