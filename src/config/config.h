// The configuration of the process: one JSON file, read once.
//
//   {"space":    {"host", "accessKey", "secretKey", "bucket", "maxSize", "root", "caBundle", "region"},
//    "database": {"host", "port", "db", "username", "password", "mechanism"},
//    "wiki":     {"url"},
//    "log":      {"access"}}
//
// Keys match their fields without regard to letter case; unknown keys are
// ignored; a value of the wrong JSON type fails the whole file; only the first
// JSON value of the file is read. A key the file lacks leaves its field at the
// zero value ("" or 0): there are no built-in defaults.
//
// caBundle names a PEM file of certificate authorities that the object-store
// client trusts instead of the system's trust store (for a store with its own
// CA); empty means the system's trust store. region is the region requests to
// the object store are signed for; empty means "us-east-1" (the store applies
// that default, as this file has none). Both are additions to the format.
//
// The section "log" is an addition too: access (a boolean, false when left
// out) writes one line per finished request to the process log
// (cmd/taldex-graphiql/access_log.h).
//
// The record holds secrets (keys, password): it has no printing operator, and
// nothing here logs its values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"

namespace taldex::config {

// Load and LoadAny: no path could be loaded.
inline constexpr base::ErrorKind kLoadFailed{"Failed to load configuration files"};

// The object store (section "space").
struct SpaceConfig {
  std::string Host;       // host of the S3-compatible store, no scheme or path
  std::string AccessKey;
  std::string SecretKey;
  std::string Bucket;
  int64_t MaxSize = 0;    // largest accepted upload in bytes
  std::string Root;       // key prefix inside the bucket
  std::string CaBundle;   // PEM file of trusted CAs, instead of the system's; empty: the system's
  std::string Region;     // signing region of the store; empty: "us-east-1"
  friend bool operator==(const SpaceConfig&, const SpaceConfig&) = default;
};

// The MongoDB server (section "database").
struct DatabaseConfig {
  std::string Host;
  int64_t Port = 0;
  std::string Db;         // empty: the driver's default database
  std::string Username;   // empty: no authentication
  std::string Password;
  std::string Mechanism;  // empty: the driver chooses
  friend bool operator==(const DatabaseConfig&, const DatabaseConfig&) = default;
};

// The wiki whose web API checks logins (section "wiki").
struct WikiConfig {
  std::string URL;
  friend bool operator==(const WikiConfig&, const WikiConfig&) = default;
};

// What the process log holds besides its own lines (section "log").
struct LogConfig {
  bool Access = false;  // one line per finished request
  friend bool operator==(const LogConfig&, const LogConfig&) = default;
};

struct Config {
  SpaceConfig Space;
  DatabaseConfig Database;
  WikiConfig Wiki;
  LogConfig Log;

  // Decodes the first JSON value of the file into this record. Fields whose
  // keys the file lacks keep their values. Returns the error of opening or
  // decoding (fields decoded before a decoding error may have changed).
  base::Status Load(const std::string& path);
  // Tries the paths in order and stops at the first that loads. After every
  // failed file the whole record is reset to its zero state. When none loads
  // (or the list is empty): kLoadFailed, "Failed to load configuration files".
  base::Status LoadAny(const std::vector<std::string>& paths);

  friend bool operator==(const Config&, const Config&) = default;
};

// The two files the process reads, in order.
const std::vector<std::string>& DefaultPaths();

// A copy of the process-wide configuration. The first call loads it with
// LoadAny(DefaultPaths()) under a lock; when that fails, the process logs
// "Failed to load configuration files" and exits with status 1. Later calls
// return copies of the same record; nothing is ever reloaded.
Config Global();

// Tests: the paths the first Global() call reads instead of DefaultPaths().
// Has no effect once Global() has loaded.
void SetGlobalPathsForTesting(std::vector<std::string> paths);

}  // namespace taldex::config
