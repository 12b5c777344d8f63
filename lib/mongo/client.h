// The connection to a MongoDB server: a thread-safe pool of driver clients.
//
//   mongo::ConnectOptions options;
//   options.host = "127.0.0.1";
//   options.port = 27017;
//   auto client = mongo::Client::Connect(options);
//   if (!client) return std::unexpected(client.error());
//   mongo::Database db = client->GetDatabase("taldex");
//   mongo::Collection channels = db.GetCollection("common.channels");
//
// Client, Database and Collection are cheap to copy and share the pool.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "mongo/collection.h"
#include "mongo/doc.h"

namespace mongo {

struct ConnectOptions {
  std::string host = "127.0.0.1";
  int64_t port = 27017;
  // The URI's default database; empty: the driver's default ("test").
  std::string database;
  // Empty username: no authentication. The credentials are set on the URI
  // through the driver's setters, never spliced into URI text.
  std::string username;
  std::string password;
  std::string auth_source;  // empty: the driver's choice
  std::string mechanism;    // empty: the driver's choice
  // Bounds server selection, connecting and every later socket operation.
  std::chrono::milliseconds timeout{30000};
};

class Database;

class Client {
 public:
  Client() = default;  // not connected: every call fails with kNotConnected
  // Dials and confirms with a ping that the server answers (within timeout)
  // before it returns. The error is the driver's.
  static base::Result<Client> Connect(const ConnectOptions& options);
  // The same from a mongodb:// URI (for a real server named by a developer).
  static base::Result<Client> ConnectUri(const std::string& uri, std::chrono::milliseconds timeout = std::chrono::seconds(30));

  // The URI's default database, or "test".
  const std::string& default_database() const { return default_database_; }
  Database GetDatabase(std::string name) const;
  base::Status Ping() const;
  // Closes the connection shared by every Database and Collection of this
  // client once the calls in progress have ended; later calls fail with
  // kNotConnected. Fails when calls still run at deadline: then no new call
  // starts, and those running keep their connection.
  base::Status Close(std::chrono::steady_clock::time_point deadline) const;

  // Used by Connect: a client over a ready pool.
  static Client FromPool(std::shared_ptr<detail::Pool> pool, std::string default_database) {
    Client client;
    client.pool_ = std::move(pool);
    client.default_database_ = std::move(default_database);
    return client;
  }

 private:
  std::shared_ptr<detail::Pool> pool_;
  std::string default_database_;
};

class Database {
 public:
  Database() = default;  // not connected
  Database(std::shared_ptr<detail::Pool> pool, std::string name) : pool_(std::move(pool)), name_(std::move(name)) {}

  const std::string& name() const { return name_; }
  Collection GetCollection(std::string name) const { return Collection(pool_, name_, std::move(name)); }
  // Runs a command against this database and returns the server's reply.
  base::Result<Doc> RunCommand(DocView command) const;
  base::Result<std::vector<std::string>> CollectionNames() const;
  // Drops the whole database (tests).
  base::Status Drop() const;

 private:
  std::shared_ptr<detail::Pool> pool_;
  std::string name_;
};

}  // namespace mongo
