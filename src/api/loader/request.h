// The loaders of one request, made in one place: the "/graphql" endpoint and
// the API tests build a request's context with the same call, so a test runs
// with the loaders the endpoint gives.
//
//   base::Context ctx = loader::WithRequestLoaders(session_ctx);
#pragma once

#include <cstddef>

#include "api/loader/chapter_loader.h"
#include "api/loader/loader.h"
#include "base/context.h"

namespace taldex::api::loader {

struct RequestLoaderOptions {
  // Stories per read of their chapters (tests shrink it).
  size_t chapter_batch_stories = kChapterBatchStories;
};

// ctx with a fresh Loader (channels, characters) and a fresh ChapterLoader.
base::Context WithRequestLoaders(const base::Context& ctx, RequestLoaderOptions options = {});

}  // namespace taldex::api::loader
