// The URI that Connect hands the driver, checked without a server: values
// with URI syntax in them stay values and add no URI parts.
#include <gtest/gtest.h>

#include <string>

#include "mongo/client.h"
#include "mongo/internal.h"

namespace mongo {
namespace {

// The driver's getters return null for a part the URI lacks, and a std::string must not be built
// from null. The marker also keeps an absent part distinct from an empty one.
std::string Text(const char* value) { return value ? value : "(none)"; }

TEST(ConnectionUri, CredentialsAndNamesAreValuesNotUriParts) {
  struct Case {
    const char* name;
    ConnectOptions options;
    // What the driver should report back, with "(none)" for a part that must be absent.
    std::string username, password, auth_source, database, mechanism;
  };
  const auto with = [](std::string username, std::string password, std::string auth_source, std::string database,
                       std::string mechanism) {
    ConnectOptions options;
    options.host = "db.example.org";
    options.port = 27018;
    options.username = std::move(username);
    options.password = std::move(password);
    options.auth_source = std::move(auth_source);
    options.database = std::move(database);
    options.mechanism = std::move(mechanism);
    return options;
  };
  // The first two rows put @, :, / and ? into values, which must come back unchanged. In the last,
  // an empty user name drops the password, auth source and mechanism too, while the database
  // stays.
  const Case cases[] = {
      {"URI syntax in the user name and password",
       with("a@b:c/d?authSource=x", "p@ss:w/rd%", "admin", "", ""), "a@b:c/d?authSource=x", "p@ss:w/rd%", "admin",
       "(none)", "(none)"},
      {"a database name with query syntax", with("u", "p", "arch?ssl=false", "arch?ssl=false", "SCRAM-SHA-256"), "u",
       "p", "arch?ssl=false", "arch?ssl=false", "SCRAM-SHA-256"},
      {"no user: no credentials", with("", "ignored", "admin", "taldex", "SCRAM-SHA-1"), "(none)", "(none)",
       "(none)", "taldex", "(none)"},
  };
  for (const Case& c : cases) {
    auto uri = detail::ConnectionUri(c.options);
    ASSERT_TRUE(uri) << c.name << ": " << uri.error().message();
    // Borrowed from uri, which has to stay alive while u is used.
    mongoc_uri_t* u = uri->get();
    EXPECT_EQ(Text(mongoc_uri_get_username(u)), c.username) << c.name;
    EXPECT_EQ(Text(mongoc_uri_get_password(u)), c.password) << c.name;
    EXPECT_EQ(Text(mongoc_uri_get_database(u)), c.database) << c.name;
    EXPECT_EQ(Text(mongoc_uri_get_auth_mechanism(u)), c.mechanism) << c.name;
    // An auth source has meaning only together with a user, so the row without one skips this
    // comparison.
    if (c.username != "(none)") {
      EXPECT_EQ(Text(mongoc_uri_get_auth_source(u)), c.auth_source) << c.name;
    }
    EXPECT_FALSE(mongoc_uri_get_tls(u)) << c.name;
    const mongoc_host_list_t* hosts = mongoc_uri_get_hosts(u);
    ASSERT_NE(hosts, nullptr) << c.name;
    EXPECT_EQ(std::string(hosts->host), "db.example.org") << c.name;
    EXPECT_EQ(hosts->port, 27018) << c.name;
    // The hosts form a linked list; a null next shows that no value has added a second host.
    EXPECT_EQ(hosts->next, nullptr) << c.name;
  }
}

// Each of these would change the URI's structure if pasted in: an @ ends a user part, a comma
// starts a second host, a colon sets a port and a slash begins the database. An empty host is
// refused with the same message.
TEST(ConnectionUri, HostsThatWouldAddUriPartsAreRefused) {
  for (const char* host : {"evil@host/x?authSource=x", "a,b", "host:1", "host/db", ""}) {
    ConnectOptions options;
    options.host = host;
    auto uri = detail::ConnectionUri(options);
    ASSERT_FALSE(uri) << host;
    EXPECT_NE(uri.error().message().find("invalid database host"), std::string::npos) << uri.error().message();
  }
}

}  // namespace
}  // namespace mongo
