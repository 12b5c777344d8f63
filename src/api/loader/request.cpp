/*
 * Chains two fresh loaders onto one request's context.
 */
#include "api/loader/request.h"

namespace taldex::api::loader {

base::Context WithRequestLoaders(const base::Context& ctx, RequestLoaderOptions options) {
  // The outer call extends the inner result; passing ctx would drop Loader.
  return ChapterLoader::New(options.chapter_batch_stories)->ToContext(Loader::New()->ToContext(ctx));
}

}  // namespace taldex::api::loader
