#include "store/store.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

#include "base/log.h"
#include "config/config.h"
#include "store/space/space.h"

namespace taldex::store {

namespace {

// Every operation on the connection, the dial included, is bounded by this.
constexpr std::chrono::seconds kTimeLimit{30};
// Documents of "server.changes" expire 14 days after their date.
constexpr int32_t kChangesExpireSeconds = 14 * 24 * 60 * 60;

// A function-local static exists from its first use, so HandleInit does not depend on the
// initialisation order of translation units.
std::vector<SetupFunc>& Registry() {
  static std::vector<SetupFunc> registry;
  return registry;
}

// Init holds this throughout, so a concurrent second call waits and then finds the work done or
// tries it again.
std::mutex store_mutex;
bool initialised = false;
std::optional<mongo::Client> client;      // kept until Close
std::optional<mongo::Database> database;  // kept for the life of the process

// kIgnore goes on to the next index after a failure; kStop makes setupDB return the error.
enum class OnFailure { kIgnore, kStop };

struct CentralIndex {
  const char* collection;
  mongo::Index index;
  OnFailure on_failure;
};

// The indexes the store ensures before any set-up function runs, in order.
// Some name fields or a collection that nothing else uses; they are made all
// the same, as the database has always had them.
const std::vector<CentralIndex>& CentralIndexes() {
  static const std::vector<CentralIndex> rows = {
      {"common.characters", mongo::Index({"name"}), OnFailure::kIgnore},
      {"common.characters", mongo::Index({"shortName"}), OnFailure::kIgnore},
      {"common.characters", mongo::Index({"author"}), OnFailure::kIgnore},
      {"common.characters", mongo::Index({"nicks"}).Unique().DropDups(), OnFailure::kStop},
      {"scrivo3.logs", mongo::Index({"date"}), OnFailure::kIgnore},
      {"scrivo3.logs", mongo::Index({"channel"}), OnFailure::kIgnore},
      {"scrivo3.logs", mongo::Index({"channel", "open"}), OnFailure::kIgnore},
      {"scrivo3.logs", mongo::Index({"open"}), OnFailure::kIgnore},
      {"scrivo3.logs", mongo::Index({"oldId"}), OnFailure::kIgnore},
      {"scrivo3.logs", mongo::Index({"characterIds"}), OnFailure::kIgnore},
      {"scrivo3.logs", mongo::Index({"event"}), OnFailure::kIgnore},
      {"scrivo3.logs", mongo::Index({"channel", "title", "event", "description", "posts.nick", "posts.text"}).Text(),
       OnFailure::kIgnore},
      {"server.changes", mongo::Index({"date"}).ExpireAfterSeconds(kChangesExpireSeconds), OnFailure::kStop},
  };
  return rows;
}

}  // namespace

void HandleInit(SetupFunc setup) { Registry().push_back(std::move(setup)); }

void ClearRegistryForTesting() { Registry().clear(); }

// May run more than once in a process: when ConnectSpace fails after it, the next Init connects
// and sets up again. Set-up functions therefore have to bear being repeated.
base::Status setupDB(const mongo::Database& db) {
  for (const auto& row : CentralIndexes()) {
    auto status = db.GetCollection(row.collection).CreateIndex(row.index);
    if (!status && row.on_failure == OnFailure::kStop) return status;
  }
  // Reached only when every kStop index was made. The functions return nothing, so a failure
  // inside one cannot show in this status.
  for (const auto& setup : Registry()) setup(db);
  return base::Ok();
}

// Takes no lock itself; Init calls it with store_mutex held.
base::Status ConnectDB(const std::string& host, int64_t port, const std::string& db, const std::string& username,
                       const std::string& password, const std::string& mechanism) {
  mongo::ConnectOptions options;
  options.host = host;
  options.port = port;
  options.database = db;
  options.username = username;
  options.password = password;
  // An empty db gives two different names: authentication goes against "admin", while the database
  // used below is the client's default. With db "arc" both are "arc".
  options.auth_source = db.empty() ? "admin" : db;
  options.mechanism = mechanism;
  options.timeout = kTimeLimit;
  auto connected = mongo::Client::Connect(options);
  if (!connected) return std::unexpected(connected.error());
  // Client and database are kept before set-up runs, so they remain set even when setupDB returns
  // an error; a repeated call overwrites them.
  client = *connected;
  database = client->GetDatabase(db.empty() ? client->default_database() : db);
  return setupDB(*database);
}

base::Status PingDB() {
  // Set once before the server listens, so a readiness check reads it unlocked.
  return client ? client->Ping() : mongo::Client().Ping();
}

const std::string& DatabaseName() {
  // Static because the function returns a reference, which must outlive the call.
  static const std::string none;
  return database ? database->name() : none;
}

base::Status Init() {
  std::lock_guard lock(store_mutex);
  if (initialised) return base::Ok();
  const config::Config config = config::Global();
  const auto& db = config.Database;
  if (auto status = ConnectDB(db.Host, db.Port, db.Db, db.Username, db.Password, db.Mechanism); !status) {
    return status;
  }
  const auto& space = config.Space;
  if (auto status = ConnectSpace(space.Host, space.AccessKey, space.SecretKey, space.Bucket, space.MaxSize, space.Root,
                                 space.CaBundle, space.Region);
      !status) {
    return status;
  }
  // Set last: an early return above leaves it false, and the next Init starts over.
  initialised = true;
  return base::Ok();
}

// Without a client there is nothing to close, which counts as success. Neither the client nor the
// initialised flag is reset, so an Init after a successful one and a Close returns success without
// reconnecting; call this only at the end of the process.
base::Status Close(std::chrono::steady_clock::time_point deadline) {
  std::lock_guard lock(store_mutex);
  if (!client) return base::Ok();
  return client->Close(deadline);
}

void EnsureIndex(const mongo::Collection& collection, const mongo::Index& index) {
  (void)collection.CreateIndex(index);  // a plain index: its failure does not matter
}

// The line names the failing set-up in the log, since the error text alone need not say which
// collection it concerns.
void EnsureIndexOrExit(const mongo::Collection& collection, const mongo::Index& index, std::string_view line) {
  if (auto status = collection.CreateIndex(index); !status) base::Fatal(line, status.error().message());
}

}  // namespace taldex::store
