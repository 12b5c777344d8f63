// The stories, chapters and files the API benchmark lists (run.sh).
#pragma once

#include <cstdint>

namespace bench {

// Stores `stories` listed stories, each with two or three tags and `chapters`
// chapters of about 1 KiB of text, the newest story updated last; fails the
// process on a database error.
void StoreStories(int64_t stories, int64_t chapters);

// Stores `files` upload records, every other one public, with no contents in
// the object store (the list reads records only).
void StoreFiles(int64_t files);

}  // namespace bench
