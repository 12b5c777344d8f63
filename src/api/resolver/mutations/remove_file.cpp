#include "api/resolver/mutations/mutation_resolver.h"
#include "api/resolver/mutations/write.h"

namespace taldex::api::mutations {

base::Result<types::FileResolver> MutationResolver::RemoveFile(const base::Context& ctx,
                                                               const RemoveFileArgs& args) const {
  // Every refusal of a file write is "Unauthorized", the owner rule's too;
  // file writes record no change. The answer is the record without its URL.
  return RunWrite<types::FileResolver>(
      ctx, {
               .permissions = {"member"},
               .load = [&] { return file::FindID(args.id); },
               .author = [](const file::File& removed) { return std::optional(removed.Author); },
               .override_permissions = {"file.remove"},
               .denied = &kUnauthorized,
               .apply = [](file::File removed, const session::User&) -> base::Result<file::File> {
                 if (auto status = removed.Delete(); !status) return base::Fail(status.error());
                 return removed;
               },
           });
}

}  // namespace taldex::api::mutations
