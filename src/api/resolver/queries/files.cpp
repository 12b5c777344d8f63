#include "api/resolver/queries/login.h"
#include "api/resolver/queries/query_resolver.h"

namespace taldex::api::queries {

base::Result<std::vector<types::FileResolver>> QueryResolver::Files(const base::Context& ctx,
                                                                    const FilesArgs& args) const {
  const FilesFilter filter = args.filter.value_or(FilesFilter{});
  // The model's list rules decide what the caller sees: anonymous callers
  // (no author) only public files.
  const std::shared_ptr<const session::User> user = CurrentUser(ctx);
  auto listed = file::List(user ? user->ID : std::string(), filter.public_,
                           filter.mimeTypes.value_or(std::vector<std::string>{}));
  if (!listed) return base::Fail(listed.error());
  std::vector<types::FileResolver> files;
  files.reserve(listed->size());
  for (file::File& found : *listed) files.emplace_back(std::move(found));
  return files;
}

}  // namespace taldex::api::queries
