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
//   5. `parse`: parses and converts the inputs; its error as it is. With
//      `parse_before_load` it runs between steps 2 and 3 instead, for the
//      operations whose order says the input is parsed before any read;
//   6. `apply`: the model call, given the loaded record and the parsed
//      inputs; it returns the record as it left it (a removal: as it was
//      before), which may be of another type than the loaded one (a post
//      added to a log). Then, failed or not, the request's loader forgets
//      the channels and characters it read, so later reads see the write;
// and after success only:
//   7. `change`: the change record, submitted in the background with the
//      user's ID as author; the answer neither waits for it nor depends on it.
//      Its room in the queue of records is taken before step 6: when the
//      records are stored too slowly for room to come within
//      change::kChangeRoomWait, the write is refused with change::kHistoryBusy
//      and nothing is written;
//   8. `follow_up`: further work the write starts and nobody waits for (a
//      log's character derivation, the scheduled character refresh);
//   9. the wrapper of the record.
// A failure in steps 1 to 6 records no change and starts no follow-up. The
// steps run on the calling thread and may capture the mutation's arguments
// by reference.
//
//   return RunWrite<types::PostResolver, log::Log, base::Time>(ctx, {
//       .permissions = {"post.add"},
//       .parse_before_load = true,
//       .parse = [&] { return base::ParseRFC3339(input.time); },
//       .load = [&] { return log::FindID(input.logId); },
//       .apply = [&](log::Log log, base::Time time, const session::User&) { return log.NewPost(...); },
//       .change = [](const log::Post& p) { return ChangeRecord{"Post", "add", p.ID, {...}}; },
//       .follow_up = [](const log::Post& p) { log::UpdateCharactersInBackground(p.LogID); },
//   });
//
// A write with nothing to parse leaves Parsed at NoInput: its `parse` is then
// a plain check and `apply` takes no parsed value.
#pragma once

#include <cassert>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "api/resolver/mutations/errors.h"
#include "base/context.h"
#include "base/result.h"
#include "model/change/change.h"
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

// The parsed inputs of a write that parses nothing into a value.
struct NoInput {};

namespace detail {
template <class Parsed>
inline constexpr bool kParsesNothing = std::is_same_v<Parsed, NoInput>;

template <class Loaded, class Returned, class Parsed>
struct WriteSteps {
  using Parse = std::function<base::Result<Parsed>()>;
  using Apply = std::function<base::Result<Returned>(Loaded record, Parsed parsed, const session::User& user)>;
};
template <class Loaded, class Returned>
struct WriteSteps<Loaded, Returned, NoInput> {
  using Parse = std::function<base::Status()>;
  using Apply = std::function<base::Result<Returned>(Loaded record, const session::User& user)>;
};
}  // namespace detail

// Loaded is the record step 3 reads (an empty one for creations), Returned the
// record the write answers with, Parsed what step 5 makes of the inputs.
template <class Loaded, class Returned = Loaded, class Parsed = NoInput>
struct Write {
  // Step 2: the user needs at least one of these.
  std::vector<session::Permission> permissions{};
  // Step 5 runs before step 3 instead of after step 4.
  bool parse_before_load = false;
  // Step 5: empty when there is nothing to parse.
  typename detail::WriteSteps<Loaded, Returned, Parsed>::Parse parse{};
  // Step 3: loads the existing record; empty for writes that create one (the
  // model call then gets an empty record).
  std::function<base::Result<Loaded>()> load{};
  // Step 4: the author the ownership rule compares with the user's ID; none
  // means no test. Empty for writes without an ownership rule.
  std::function<std::optional<std::string>(const Loaded&)> author{};
  std::vector<session::Permission> override_permissions{};
  const base::ErrorKind* denied = &kPermissionDenied;
  // Step 6: the model call; required.
  typename detail::WriteSteps<Loaded, Returned, Parsed>::Apply apply{};
  // Step 7: empty for writes that record no change.
  std::function<ChangeRecord(const Returned&)> change{};
  // Step 8: empty for writes that start nothing further.
  std::function<void(const Returned&)> follow_up{};
};

// Steps 1 and 2: the session's user, when they hold one of the permissions.
base::Result<std::shared_ptr<const session::User>> Authorize(const base::Context& ctx,
                                                              std::span<const session::Permission> permissions);

// Step 4: success when there is no author to test, the user is the author, or
// the user holds one of the override permissions; denied otherwise.
base::Status CheckOwner(const session::User& user, const std::optional<std::string>& author,
                        std::span<const session::Permission> override_permissions, const base::ErrorKind& denied);

// After step 6, whatever its outcome: drops what the request's loader has
// read (loader::Loader::ClearCache), as the write may have changed it.
void ForgetReadRecords(const base::Context& ctx);

// Step 7: submits the change in the background into the room taken for it,
// with the user's ID as author.
void SubmitChange(change::Reservation room, const session::User& user, ChangeRecord change);

namespace detail {
// Step 5 for writes that parse into a value: the value, or the parse error.
template <class Parsed, class Parse>
base::Result<Parsed> RunParse(const Parse& parse) {
  if constexpr (kParsesNothing<Parsed>) {
    if (parse) {
      if (auto checked = parse(); !checked) return base::Fail(checked.error());
    }
    return NoInput{};
  } else {
    assert(parse && "a write with parsed inputs needs its parse step");
    return parse();
  }
}
}  // namespace detail

// Runs the steps of write (see the file comment) and returns the wrapper of
// the record. Wrapper names the returned record type as Wrapper::Record and
// is constructible from it.
template <class Wrapper, class Loaded = typename Wrapper::Record, class Parsed = NoInput>
base::Result<Wrapper> RunWrite(const base::Context& ctx,
                               const Write<Loaded, typename Wrapper::Record, Parsed>& write) {
  using Returned = typename Wrapper::Record;
  assert(write.apply && "a write needs its model call");

  auto user = Authorize(ctx, write.permissions);
  if (!user) return base::Fail(user.error());

  std::optional<Parsed> parsed;
  if (write.parse_before_load) {
    auto early = detail::RunParse<Parsed>(write.parse);
    if (!early) return base::Fail(early.error());
    parsed = std::move(*early);
  }

  Loaded record{};
  if (write.load) {
    base::Result<Loaded> loaded = write.load();
    if (!loaded) return base::Fail(loaded.error());
    record = std::move(*loaded);
  }
  if (write.author) {
    if (auto owned = CheckOwner(**user, write.author(record), write.override_permissions, *write.denied); !owned)
      return base::Fail(owned.error());
  }
  if (!parsed) {
    auto late = detail::RunParse<Parsed>(write.parse);
    if (!late) return base::Fail(late.error());
    parsed = std::move(*late);
  }

  std::optional<change::Reservation> room;
  if (write.change) {
    auto reserved = change::Reserve();
    if (!reserved) return base::Fail(reserved.error());
    room.emplace(std::move(*reserved));
  }
  base::Result<Returned> done = [&] {
    if constexpr (detail::kParsesNothing<Parsed>)
      return write.apply(std::move(record), **user);
    else
      return write.apply(std::move(record), std::move(*parsed), **user);
  }();
  // Later fields of the mutation, and this one's own selections, read the
  // records as the write left them.
  ForgetReadRecords(ctx);
  if (!done) return base::Fail(done.error());

  if (room) SubmitChange(std::move(*room), **user, write.change(*done));
  if (write.follow_up) write.follow_up(*done);
  return Wrapper(std::move(*done));
}

}  // namespace taldex::api::mutations
