/*
 * Connects to MongoDB and runs the calls that concern a whole server or database. Both ways to
 * connect parse a URI, then MakeClient sets the timeouts, pings the server once and only then
 * builds the connection pool. The pool is shared by the Client and the Databases it hands out.
 * Operations take a Lease on it for the length of the call and report a missing pool or a refused
 * lease as kNotConnected. Driver errors are turned into base::Error along the way.
 */
#include "mongo/client.h"

#include <mutex>

#include "mongo/builder.h"
#include "mongo/error.h"
#include "mongo/internal.h"

namespace mongo {

namespace detail {

// pool is null here once Close has succeeded; the URI is kept until now in either case.
Pool::~Pool() {
  if (pool) mongoc_client_pool_destroy(pool);
  mongoc_uri_destroy(uri);
}

// Marks the pool closed, then waits until no lease is out. If one is still out at the deadline, it
// returns false and leaves the driver's pool alive for that call; closed stays set, and Close may
// be called again to go on waiting.
bool Pool::Close(std::chrono::steady_clock::time_point deadline) {
  closed.store(true);
  {
    std::unique_lock lock(mutex);
    if (!pool) return true;  // closed before
    if (!returned.wait_until(lock, deadline, [this] { return leased.load() == 0; })) return false;
  }
  mongoc_client_pool_destroy(std::exchange(pool, nullptr));
  return true;
}

// Must run before any other driver call. Both ways to connect reach it through ParseUri; later
// calls do nothing.
void EnsureDriverInitialised() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The process has one log of its own; the driver's failures reach callers
    // as errors instead of lines of its own on standard error. The handler goes
    // first, since mongoc_init itself may warn (about its shared counters).
    mongoc_log_set_handler(nullptr, nullptr);
    mongoc_init();
  });
}

// Duplicate keys get a code of their own, so callers can tell them from other failures without
// reading the message.
base::Error FromBsonError(const bson_error_t& error) {
  switch (error.code) {
    case 11000:
    case 11001:
    case 12582:
      return base::Error(kDuplicateKey, error.message);
    default:
      return base::Error(error.message);
  }
}

}  // namespace detail

namespace {

using detail::UriPtr;

// Host names and addresses only: nothing that could add URI parts.
bool PlainHost(const std::string& host) {
  if (host.empty()) return false;
  if (host.front() == '[') return host.back() == ']' && host.find_first_not_of("[]0123456789abcdefABCDEF:.") == std::string::npos;
  return host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_") == std::string::npos;
}

// The URI is freed by its UriPtr unless MakeClient releases it to the pool.
base::Result<UriPtr> ParseUri(const std::string& text) {
  detail::EnsureDriverInitialised();
  bson_error_t error;
  UriPtr uri(mongoc_uri_new_with_error(text.c_str(), &error), &mongoc_uri_destroy);
  if (!uri) return std::unexpected(base::Error(error.message));
  return uri;
}

// The timeout bounds each operation as a whole: the driver does not retry an
// operation after a network error, which would start a second wait as long as
// the first when the server has stopped answering.
bool SetTimeouts(mongoc_uri_t* uri, std::chrono::milliseconds timeout) {
  // Set after parsing, so these values replace the same options in a URI given to ConnectUri.
  const auto ms = static_cast<int32_t>(timeout.count());
  return mongoc_uri_set_option_as_int32(uri, MONGOC_URI_SERVERSELECTIONTIMEOUTMS, ms) &&
         mongoc_uri_set_option_as_int32(uri, MONGOC_URI_CONNECTTIMEOUTMS, ms) &&
         mongoc_uri_set_option_as_int32(uri, MONGOC_URI_SOCKETTIMEOUTMS, ms) &&
         mongoc_uri_set_option_as_bool(uri, MONGOC_URI_RETRYREADS, false) &&
         mongoc_uri_set_option_as_bool(uri, MONGOC_URI_RETRYWRITES, false);
}

base::Status PingWith(mongoc_client_t* client) {
  Builder ping;
  ping.Int32("ping", 1);
  Doc command = std::move(ping).Build();
  bson_error_t error;
  detail::Reply reply;
  if (!mongoc_client_command_simple(client, "admin", command.bson(), nullptr, reply.out(), &error)) {
    return std::unexpected(detail::FromBsonError(error));
  }
  return base::Ok();
}

// Confirms the server answers before a pool is made: a single client tries
// the server once, so a refused connection fails at once instead of after
// the whole selection timeout; the connect timeout bounds a silent server.
base::Status CheckServer(const mongoc_uri_t* uri) {
  bson_error_t error;
  mongoc_client_t* client = mongoc_client_new_from_uri_with_error(uri, &error);
  if (!client) return std::unexpected(base::Error(error.message));
  mongoc_client_set_error_api(client, MONGOC_ERROR_API_VERSION_2);
  detail::InstallMonitoring(client);
  auto status = PingWith(client);
  // Runs whether or not the ping worked; status does not depend on the client any more.
  mongoc_client_destroy(client);
  return status;
}

base::Result<Client> MakeClient(UriPtr uri, std::chrono::milliseconds timeout) {
  // The timeouts come first because both the trial client and the pool take their settings from
  // this URI.
  if (!SetTimeouts(uri.get(), timeout)) return std::unexpected(base::Error("invalid database timeout"));
  if (auto status = CheckServer(uri.get()); !status) return std::unexpected(status.error());
  bson_error_t error;
  mongoc_client_pool_t* pool = mongoc_client_pool_new_with_error(uri.get(), &error);
  if (!pool) return std::unexpected(base::Error(error.message));
  // The error format and the monitoring are set up before the pool is shared, because the driver
  // wants them in place before the first client is taken out.
  mongoc_client_pool_set_error_api(pool, MONGOC_ERROR_API_VERSION_2);
  detail::InstallMonitoring(pool);
  const char* database = mongoc_uri_get_database(uri.get());
  // Copied before the URI is released below, as the pointer belongs to the URI. "test" is used
  // when the URI names no database.
  std::string default_database = database && *database ? database : "test";
  return Client::FromPool(std::make_shared<detail::Pool>(pool, uri.release()), std::move(default_database));
}

}  // namespace

// Just the host and port go into the URI text. The other settings go through the driver's setters,
// so a password such as "p@ss/word" needs no escaping and cannot be read as URI syntax. Without a
// username, the password, auth source and mechanism are ignored.
base::Result<UriPtr> detail::ConnectionUri(const ConnectOptions& options) {
  if (!PlainHost(options.host)) return std::unexpected(base::Error("invalid database host \"" + options.host + "\""));
  auto uri = ParseUri("mongodb://" + options.host + ":" + std::to_string(options.port) + "/");
  if (!uri) return std::unexpected(uri.error());
  mongoc_uri_t* u = uri->get();
  bool ok = options.database.empty() || mongoc_uri_set_database(u, options.database.c_str());
  if (!options.username.empty()) {
    ok = ok && mongoc_uri_set_username(u, options.username.c_str()) &&
         mongoc_uri_set_password(u, options.password.c_str());
    if (!options.auth_source.empty()) ok = ok && mongoc_uri_set_auth_source(u, options.auth_source.c_str());
    if (!options.mechanism.empty()) ok = ok && mongoc_uri_set_auth_mechanism(u, options.mechanism.c_str());
  }
  if (!ok) return std::unexpected(base::Error("invalid database settings (names must be UTF-8)"));
  return std::move(*uri);
}

base::Result<Client> Client::Connect(const ConnectOptions& options) {
  auto uri = detail::ConnectionUri(options);
  if (!uri) return std::unexpected(uri.error());
  return MakeClient(std::move(*uri), options.timeout);
}

// The text goes whole to the driver's parser, so unlike Connect it can name several hosts and
// carry options.
base::Result<Client> Client::ConnectUri(const std::string& text, std::chrono::milliseconds timeout) {
  auto uri = ParseUri(text);
  if (!uri) return std::unexpected(uri.error());
  return MakeClient(std::move(*uri), timeout);
}

// Does not contact the server, so a wrong name does not show here.
Database Client::GetDatabase(std::string name) const { return Database(pool_, std::move(name)); }

// Closing a client that has no pool succeeds. Databases obtained from this client use the same
// pool and are closed with it.
base::Status Client::Close(std::chrono::steady_clock::time_point deadline) const {
  if (!pool_) return base::Ok();
  if (!pool_->Close(deadline)) return base::Fail("database calls still running");
  return base::Ok();
}

base::Status Client::Ping() const {
  if (!pool_) return base::Fail(kNotConnected);
  detail::Lease lease(*pool_);
  if (!lease) return base::Fail(kNotConnected);
  return PingWith(lease.get());
}

base::Result<Doc> Database::RunCommand(DocView command) const {
  if (!pool_) return base::Fail(kNotConnected);
  detail::Lease lease(*pool_);
  if (!lease) return base::Fail(kNotConnected);
  detail::BsonRef ref(command);
  bson_t reply;
  bson_error_t error;
  if (!mongoc_client_command_simple(lease.get(), name_.c_str(), ref.get(), nullptr, &reply, &error)) {
    // The driver fills in reply on failure too, so it has to be destroyed on both paths.
    bson_destroy(&reply);
    return std::unexpected(detail::FromBsonError(error));
  }
  // reply itself lives on the stack, so a heap copy is made for the Doc to own.
  Doc out = Doc::Adopt(bson_copy(&reply));
  bson_destroy(&reply);
  return out;
}

base::Result<std::vector<std::string>> Database::CollectionNames() const {
  if (!pool_) return base::Fail(kNotConnected);
  detail::Lease lease(*pool_);
  if (!lease) return base::Fail(kNotConnected);
  mongoc_database_t* database = mongoc_client_get_database(lease.get(), name_.c_str());
  bson_error_t error;
  char** names = mongoc_database_get_collection_names_with_opts(database, nullptr, &error);
  // The handle is needed just for the call above; freeing it here covers both outcomes, while the
  // lease still holds its client.
  mongoc_database_destroy(database);
  if (!names) return std::unexpected(detail::FromBsonError(error));
  std::vector<std::string> out;
  // The driver's list ends with a null pointer. The names are copied, as bson_strfreev frees the
  // strings along with the list.
  for (char** name = names; *name; ++name) out.emplace_back(*name);
  bson_strfreev(names);
  return out;
}

base::Status Database::Drop() const {
  if (!pool_) return base::Fail(kNotConnected);
  detail::Lease lease(*pool_);
  if (!lease) return base::Fail(kNotConnected);
  mongoc_database_t* database = mongoc_client_get_database(lease.get(), name_.c_str());
  bson_error_t error;
  // The result is kept so that the handle can be freed before either return.
  const bool ok = mongoc_database_drop_with_opts(database, nullptr, &error);
  mongoc_database_destroy(database);
  if (!ok) return std::unexpected(detail::FromBsonError(error));
  return base::Ok();
}

}  // namespace mongo
