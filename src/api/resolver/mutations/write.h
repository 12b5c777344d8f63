// The one skeleton of every write (every mutation but login and logout).
//
// A mutation describes its steps in a Write and hands it to RunWrite, which
// runs them in this order and stops at the first failure, returning its
// error unchanged:
//   1. the session's user; nobody logged in: "Unauthorized";
//   2. `permissions`: the user holds none of them: "Unauthorized";
//   3. `load`: the record the write works on (left out by writes that create
//      one); a load error such as "not found" as it is;
//   4. the ownership rule, where `author` is given: a user other than the
//      record's author (or the author the input asks for) needs one of
//      `override_permissions`, else `denied` ("Permission denied" by rule);
//   5. `parse`: parses and converts the inputs; its error as it is;
//   6. `apply`: the model call, which returns the record as it left it (a
//      removal: as it was before);
// and after success only:
//   7. `change`: the change record, submitted in the background with the
//      user's ID as author; the answer neither waits for it nor depends on it;
//   8. the wrapper of the record.
// A failure in steps 1 to 6 records no change. The steps run on the calling
// thread and may capture the mutation's arguments by reference.
//
//   return RunWrite<types::ChannelResolver>(ctx, {
//       .permissions = {"channel.remove"},
//       .load = [&] { return channel::FindName(args.name); },
//       .apply = [](channel::Channel c, const session::User&) -> base::Result<channel::Channel> { ... },
//       .change = [](const channel::Channel& c) { return ChangeRecord{"Channel", "remove", c.Name}; },
//   });
#pragma once

#include <cassert>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "api/resolver/mutations/errors.h"
#include "base/context.h"
#include "base/result.h"
#include "model/change/data.h"
#include "session/user.h"

namespace taldex::api::mutations {

// What a successful write records in the change history (author aside).
struct ChangeRecord {
  std::string model{};     // e.g. "Channel"
  std::string op{};        // e.g. "add"
  std::string objectID{};  // the changed object's identifier
  change::Data data{};     // the operation's details; none by default
};

template <class Record>
struct Write {
  // Step 2: the user needs at least one of these.
  std::vector<std::string_view> permissions{};
  // Step 3: loads the existing record; empty for writes that create one (the
  // model call then gets an empty record).
  std::function<base::Result<Record>()> load{};
  // Step 4: the author the ownership rule compares with the user's ID; none
  // means no test. Empty for writes without an ownership rule.
  std::function<std::optional<std::string>(const Record&)> author{};
  std::vector<std::string_view> override_permissions{};
  const base::ErrorKind* denied = &kPermissionDenied;
  // Step 5: empty when there is nothing to parse.
  std::function<base::Status()> parse{};
  // Step 6: the model call; required.
  std::function<base::Result<Record>(Record record, const session::User& user)> apply{};
  // Step 7: empty for writes that record no change.
  std::function<ChangeRecord(const Record&)> change{};
};

// Steps 1 and 2: the session's user, when they hold one of the permissions.
base::Result<std::shared_ptr<const session::User>> Authorize(const base::Context& ctx,
                                                              std::span<const std::string_view> permissions);

// Step 4: success when there is no author to test, the user is the author, or
// the user holds one of the override permissions; denied otherwise.
base::Status CheckOwner(const session::User& user, const std::optional<std::string>& author,
                        std::span<const std::string_view> override_permissions, const base::ErrorKind& denied);

// Step 7: submits the change in the background, with the user's ID as author.
void SubmitChange(const session::User& user, ChangeRecord change);

// Runs the steps of write (see the file comment) and returns the wrapper of
// the record. Wrapper names its record type as Wrapper::Record and is
// constructible from it.
template <class Wrapper>
base::Result<Wrapper> RunWrite(const base::Context& ctx, const Write<typename Wrapper::Record>& write) {
  using Record = typename Wrapper::Record;
  assert(write.apply && "a write needs its model call");

  auto user = Authorize(ctx, write.permissions);
  if (!user) return base::Fail(user.error());

  Record record{};
  if (write.load) {
    base::Result<Record> loaded = write.load();
    if (!loaded) return base::Fail(loaded.error());
    record = std::move(*loaded);
  }
  if (write.author) {
    if (auto owned = CheckOwner(**user, write.author(record), write.override_permissions, *write.denied); !owned)
      return base::Fail(owned.error());
  }
  if (write.parse) {
    if (auto parsed = write.parse(); !parsed) return base::Fail(parsed.error());
  }

  base::Result<Record> done = write.apply(std::move(record), **user);
  if (!done) return base::Fail(done.error());

  if (write.change) SubmitChange(**user, write.change(*done));
  return Wrapper(std::move(*done));
}

}  // namespace taldex::api::mutations
