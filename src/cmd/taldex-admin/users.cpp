/*
 * Lists user records and changes their permissions through updates matched on "_id". Grant and
 * Revoke each build an update document and pass it to UpdatedUser, which applies it and gets the
 * changed record back in the same operation. They differ when there is no record: Grant inserts a
 * first one, Revoke fails.
 */
#include "cmd/taldex-admin/users.h"

#include <algorithm>

#include "mongo/builder.h"
#include "mongo/error.h"
#include "session/stored.h"

namespace taldex::admin {
namespace {

void AppendStrings(mongo::ArrayBuilder& array, std::span<const std::string> values) {
  for (const std::string& value : values) array.Str(value);
}

// {$addToSet: {permissions: {$each: [...]}}}
mongo::Doc AddEach(std::span<const std::string> permissions) {
  mongo::Builder update;
  update.Doc("$addToSet", [&](mongo::Builder& add) {
    // $each makes the server add the values one by one; without it $addToSet would add the array
    // itself as a single element.
    add.Doc("permissions", [&](mongo::Builder& each) {
      each.Array("$each", [&](mongo::ArrayBuilder& array) { AppendStrings(array, permissions); });
    });
  });
  return std::move(update).Build();
}

// {$pullAll: {permissions: [...]}}
mongo::Doc PullAll(std::span<const std::string> permissions) {
  mongo::Builder update;
  // $pullAll takes the array as it is, removes every occurrence of each value and ignores values
  // the record lacks.
  update.Doc("$pullAll", [&](mongo::Builder& pull) {
    pull.Array("permissions", [&](mongo::ArrayBuilder& array) { AppendStrings(array, permissions); });
  });
  return std::move(update).Build();
}

// ReturnNew asks for the record as it stands after the update. When no record matches, the error
// is mongo::kNotFound, which both callers test for.
base::Result<session::User> UpdatedUser(const mongo::Collection& users, const std::string& id, mongo::DocView update) {
  auto document = users.FindOneAndUpdate(mongo::Filter("_id", id), update, mongo::FindAndModifyOptions().ReturnNew());
  if (!document) return base::Fail(document.error());
  return session::UserFromDocument(*document);
}

// The defaults, then the granted permissions that are not among them.
session::User FirstRecord(const std::string& id, std::span<const std::string> permissions) {
  // With defaults a, b and granted b, c the list becomes a, b, c, the same as $addToSet would make
  // of a record holding the defaults.
  session::User user{.ID = id, .Nick = "", .Permissions = session::DefaultPermissions()};
  for (const std::string& permission : permissions) {
    if (std::ranges::find(user.Permissions, permission) == user.Permissions.end()) {
      user.Permissions.push_back(permission);
    }
  }
  return user;
}

}  // namespace

base::Result<std::vector<session::User>> ListUsers(const mongo::Collection& users) {
  mongo::Builder by_id;
  by_id.Int32("_id", 1);
  // The empty filter matches every record.
  auto documents = users.Find(mongo::Doc(), mongo::FindOptions().Sort(std::move(by_id).Build()));
  if (!documents) return base::Fail(documents.error());
  std::vector<session::User> listed;
  listed.reserve(documents->size());
  for (const mongo::Doc& document : *documents) {
    auto user = session::UserFromDocument(document);
    if (!user) return base::Fail("a record of core.users is unreadable: " + user.error().message());
    listed.push_back(std::move(*user));
  }
  return listed;
}

base::Result<Granted> Grant(const mongo::Collection& users, const std::string& id,
                            std::span<const std::string> permissions) {
  // Built once, since both rounds send the same update.
  const mongo::Doc update = AddEach(permissions);
  // Two rounds: a first login or another grant may create the record between
  // the update that found none and the insert, which then meets its key.
  for (int round = 0; round < 2; ++round) {
    auto updated = UpdatedUser(users, id, update);
    if (updated) return Granted{.user = std::move(*updated), .created = false};
    // Only a missing record leads on to the insert; any other error ends the grant.
    if (!updated.error().Is(mongo::kNotFound)) return base::Fail(updated.error());

    session::User fresh = FirstRecord(id, permissions);
    auto inserted = users.InsertOne(session::UserDocument(fresh));
    if (inserted) return Granted{.user = std::move(fresh), .created = true};
    // A duplicate key means the record exists by now, so the next round's update can find it.
    if (!mongo::IsDuplicateKey(inserted.error())) return base::Fail(inserted.error());
  }
  // Reached only when both rounds found no record to update and yet met its key on insert, as when
  // it is deleted and made again in between.
  return base::Fail("the record of user \"" + id + "\" kept changing; try again");
}

base::Result<session::User> Revoke(const mongo::Collection& users, const std::string& id,
                                   std::span<const std::string> permissions) {
  auto updated = UpdatedUser(users, id, PullAll(permissions));
  // Gives the missing record a kind and text of its own; other errors go back unchanged.
  if (!updated && updated.error().Is(mongo::kNotFound)) {
    return base::Fail(base::Error(kNoSuchUser, "no user \"" + id + "\" (the user never logged in)"));
  }
  return updated;
}

}  // namespace taldex::admin
