// Fuzzes the configuration file reader with any bytes as the file. Loading
// must succeed or fail with a message, never crash, hang or trip a sanitizer;
// the outcome must not depend on what follows the first JSON value; a file
// that fails leaves LoadAny's record empty with "Failed to load configuration
// files", and one that loads gives LoadAny the same record as Load.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "config/config.h"

namespace {

using taldex::config::Config;

void Write(const std::string& path, std::string_view text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!file) std::abort();
}

// Kept for the whole run (never destroyed), and removed at exit.
const std::string& Folder() {
  static const std::string& dir = *[] {
    auto* path = new std::string(std::filesystem::temp_directory_path() / ("config-fuzz-" + std::to_string(getpid())));
    std::filesystem::create_directories(*path);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(Folder(), ignored);
    });
    return path;
  }();
  return dir;
}

struct Outcome {
  bool ok = false;
  Config config;
};

Outcome Load(const std::string& path) {
  Outcome out;
  auto loaded = out.config.Load(path);
  out.ok = loaded.has_value();
  if (!loaded && loaded.error().message().empty()) std::abort();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Folder() + "/config.json";
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Write(path, text);
  const Outcome first = Load(path);

  Config any;
  auto loaded_any = any.LoadAny({path});
  if (loaded_any.has_value() != first.ok) std::abort();
  if (first.ok && !(any == first.config)) std::abort();
  if (!first.ok && (!(any == Config()) || loaded_any.error().message() != "Failed to load configuration files"))
    std::abort();

  // A file that loads reads the same with anything after a line break.
  if (first.ok) {
    Write(path, std::string(text) + "\n}{\"space\": 1} trailing");
    const Outcome followed = Load(path);
    if (!followed.ok || !(followed.config == first.config)) std::abort();
  }
  return 0;
}
