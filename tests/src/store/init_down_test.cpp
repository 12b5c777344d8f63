// Init with the database down: the driver's error comes back, and nothing
// counts as initialised.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "config/config.h"
#include "store/store.h"

namespace taldex::store {
namespace {

TEST(InitDown, ReturnsTheDriversErrorAndStaysUninitialised) {
  const std::string path = std::filesystem::temp_directory_path() / ("taldex-init-down-" + std::to_string(getpid()) + ".json");
  std::ofstream(path) << R"({"database": {"host": "127.0.0.1", "port": 1, "db": "down"}})";
  config::SetGlobalPathsForTesting({path});
  bool ran = false;
  HandleInit([&](const mongo::Database&) { ran = true; });
  for (int attempt = 0; attempt < 2; ++attempt) {  // a failed Init starts again on the next call
    auto status = Init();
    ASSERT_FALSE(status);
    EXPECT_NE(status.error().message().find("No suitable servers found"), std::string::npos)
        << status.error().message();
  }
  EXPECT_FALSE(ran);
  EXPECT_EQ(DatabaseName(), "");
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace taldex::store
