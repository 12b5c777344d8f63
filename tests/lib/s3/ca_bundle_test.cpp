// A named CA bundle replaces the system's trust store instead of joining it.
//
// The stack's store has a CA of its own, which the system's store does not
// hold; tests/lib/s3/with_stack_ca_as_system.sh runs this binary once more in
// a mount namespace whose system store (/etc/ssl/certs) holds only that CA
// (TALDEX_TEST_SYSTEM_TRUSTS_STACK set), which tells the two apart.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "s3/client.h"
#include "support/stack_env.h"

namespace s3 {
namespace {

using taldex::testing::EnvOr;

bool SystemTrustsTheStack() { return !EnvOr("TALDEX_TEST_SYSTEM_TRUSTS_STACK").empty(); }

// A CA certificate that did not sign the stack's store (Debian's ca-certificates).
std::string OtherCA() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/share/ca-certificates/mozilla", ec))
    if (entry.path().extension() == ".crt") return entry.path();
  return "";
}

base::Result<bool> HeadBucket(const std::string& ca_file) {
  auto client = Client::New({.host = EnvOr("TALDEX_S3_HOST"),
                             .access_key = EnvOr("TALDEX_S3_ACCESS_KEY"),
                             .secret_key = EnvOr("TALDEX_S3_SECRET_KEY"),
                             .ca_file = ca_file});
  if (!client) return base::Fail(client.error());
  return (*client)->HeadBucket(base::Context(), EnvOr("TALDEX_S3_BUCKET"));
}

TEST(CaBundle, OnlyTheNamedAuthoritiesAreTrusted) {
  TALDEX_REQUIRE_STACK_VAR("TALDEX_S3_HOST");
  const std::string other = OtherCA();
  ASSERT_FALSE(other.empty()) << "no CA certificate in /usr/share/ca-certificates/mozilla (ca-certificates)";

  auto stack = HeadBucket(EnvOr("TALDEX_S3_CA_FILE"));
  ASSERT_TRUE(stack) << stack.error().message();
  EXPECT_TRUE(*stack);

  auto named_other = HeadBucket(other);
  ASSERT_FALSE(named_other) << "a bundle without the store's CA must fail, whatever the system's store holds";
  EXPECT_NE(named_other.error().message().find("certificate"), std::string::npos) << named_other.error().message();

  auto system = HeadBucket("");
  EXPECT_EQ(system.has_value(), SystemTrustsTheStack()) << (system ? "trusted" : system.error().message());
}

}  // namespace
}  // namespace s3
