// The store: the one database connection of the process and the set-up of
// every collection.
//
// Start-up registers the model packages' set-up functions (cmd/taldex-graphiql/registry.h),
// then calls Init, which reads the configuration, connects the database
// (ConnectDB), ensures the central indexes, runs the set-up functions in
// registration order and connects the object store (store/space/space.h).
//
// A model package never holds the connection itself: its set-up function gets
// the database handle once and keeps its own collection handles, which are
// safe for concurrent use.
//
//   void setupChannels(const mongo::Database& db) {
//     channels = db.GetCollection("common.channels");
//     store::EnsureIndex(channels, {"logged"});
//   }
//   void Register() { store::HandleInit(setupChannels); }
//
// Stored values follow one set of rules, written down in mongo/builder.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "mongo/client.h"
#include "mongo/index.h"

namespace taldex::store {

// A collection set-up function: keeps its collection handles and ensures its
// indexes; returns nothing (one that cannot go on ends the process itself).
using SetupFunc = std::function<void(const mongo::Database& db)>;

// Appends a set-up function to the registry. Called while the program
// initialises, before Init; not thread-safe.
void HandleInit(SetupFunc setup);

// Connects database and object store once per process, under the store lock.
// Reads the configuration (config::Global), then ConnectDB with its database
// section and ConnectSpace with its space section. Returns the first error;
// after a failure nothing counts as initialised and a later call starts again.
// Once it succeeded, further calls return success at once.
base::Status Init();

// Dials host:port ("%s:%d") with a 30-second bound on the dial and on every
// later operation, confirms with a ping that the server answers, keeps the
// handle and runs setupDB. The database in use is db, or "test" when db is
// empty. Authentication: none when username is empty; otherwise against the
// database db ("admin" when db is empty) with the mechanism when non-empty.
base::Status ConnectDB(const std::string& host, int64_t port, const std::string& db, const std::string& username,
                       const std::string& password, const std::string& mechanism);

// The orderly end: closes the database connection once the calls in progress
// have ended, waiting at most until deadline (each call is bounded by 30
// seconds anyway). From then on every model's database calls fail with "not
// connected". Fails, with no new call started, when calls still run at
// deadline.
base::Status Close(std::chrono::steady_clock::time_point deadline);

// Whether the database answers a ping now (for a readiness check); the
// driver's error otherwise, "not connected" before ConnectDB succeeded.
base::Status PingDB();

// The name of the database in use: empty before ConnectDB succeeded.
const std::string& DatabaseName();

// Ensures the central indexes on db and then runs every registered set-up
// function with db, in registration order. Rows whose failure is ignored do
// not stop it; the unique index on "common.characters" nicks and the expiry
// index on "server.changes" date do: their error is returned at once and
// nothing later runs. Start-up reaches it through ConnectDB; test fixtures call
// it with a database of their own.
base::Status setupDB(const mongo::Database& db);

// For set-up functions: ensures an index whose failure does not matter (a
// plain index); a failure is ignored.
void EnsureIndex(const mongo::Collection& collection, const mongo::Index& index);
// For set-up functions: ensures an index the package depends on (unique, text,
// expiry). On failure logs line, a space and the error's text (for example
// "init common.characters: <error>") and ends the process with status 1.
void EnsureIndexOrExit(const mongo::Collection& collection, const mongo::Index& index, std::string_view line);

// Tests: empties the registry.
void ClearRegistryForTesting();

}  // namespace taldex::store
