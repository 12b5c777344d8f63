/*
 * Edits a file's name and public flag through RunWrite. The stored author is given for the
 * ownership test with file.edit as the override, and a denial error is set explicitly. No change
 * step is given.
 */
#include "api/resolver/mutations/mutation_resolver.h"
#include "api/resolver/mutations/write.h"

namespace taldex::api::mutations {

base::Result<types::FileResolver> MutationResolver::EditFile(const base::Context& ctx,
                                                             const EditFileArgs& args) const {
  const EditFileInput& input = args.input;
  // Every refusal of a file write is "Unauthorized", the owner rule's too;
  // file writes record no change.
  return RunWrite<types::FileResolver>(
      ctx, {
               .permissions = {"member"},
               .load = [&] { return file::FindID(input.id); },
               .author = [](const file::File& edited) { return std::optional(edited.Author); },
               .override_permissions = {"file.edit"},
               .denied = &kUnauthorized,
               .apply = [&](file::File edited, const session::User&) -> base::Result<file::File> {
                 // The member is public_ because public is a C++ keyword. Edit works on the local
                 // copy returned below.
                 if (auto status = edited.Edit(input.name, input.public_); !status) return base::Fail(status.error());
                 return edited;
               },
           });
}

}  // namespace taldex::api::mutations
