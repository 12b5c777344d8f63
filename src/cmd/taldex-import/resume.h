// Where an import continues: after the posts of the file that the log holds
// already, so that running an import again (after an interruption, or after
// it finished) adds no post twice, even when the log was changed on the
// server in between.
#pragma once

#include <cstddef>
#include <span>

#include "client/archive.h"
#include "cmd/taldex-import/plan.h"

namespace taldex::import {

// How many of the planned posts are behind the log already: the plan's
// posts up to the last one the log holds. The log's posts are read in their
// order against the plan's:
//   - a post equal to a planned one (the same instant, kind, nick and text)
//     that is not behind yet puts the plan after it, so posts moved or removed
//     by hand are neither added again nor a reason to stop looking;
//   - else a post with the instant of the next planned post and its nick or
//     its text is that post edited on the server (a post whose time was
//     edited is another post: the same words at another time are);
//   - any other post is one of the log's own: an earlier import's, or one
//     added by hand, at the end or between.
// 0 when the log holds none of the file; the plan's length when it holds the
// last post.
size_t PostsAlreadyInLog(std::span<const client::StoredPost> log, std::span<const PlannedPost> plan);

}  // namespace taldex::import
