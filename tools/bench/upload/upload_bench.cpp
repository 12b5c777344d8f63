// Uploads one file through the archive's object store (ConnectSpace and
// UploadFile, as the upload endpoint does) and reports the time it took and the
// growth of this process's resident memory while it ran.
//
//   upload_bench FILE
// The store comes from TALDEX_S3_HOST, TALDEX_S3_ACCESS_KEY, TALDEX_S3_SECRET_KEY,
// TALDEX_S3_BUCKET and TALDEX_S3_CA_FILE. The object is removed afterwards.
// Output, one line: seconds=<s> bytes=<n> rss_before_kib=<k> rss_peak_kib=<k>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "base/random.h"
#include "store/space/space.h"

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// A field of /proc/self/status in KiB (VmRSS, VmHWM).
long StatusKib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0) return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
  return -1;
}

[[noreturn]] void Die(const std::string& text) {
  std::fprintf(stderr, "upload_bench: %s\n", text.c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) Die("usage: upload_bench FILE");
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) Die(std::string("cannot open ") + argv[1] + ": " + std::strerror(errno));
  struct stat info {};
  if (fstat(fd, &info) != 0) Die(std::strerror(errno));
  const int64_t size = info.st_size;

  const std::string root = "bench-" + base::RandomBase36(10).value();
  auto connected = taldex::store::ConnectSpace(Env("TALDEX_S3_HOST"), Env("TALDEX_S3_ACCESS_KEY"),
                                               Env("TALDEX_S3_SECRET_KEY"), Env("TALDEX_S3_BUCKET"), size, root,
                                               Env("TALDEX_S3_CA_FILE"));
  if (!connected) Die("connect: " + connected.error().message());

  taldex::store::ContentReader reader = [fd](std::span<char> buffer) -> base::Result<size_t> {
    for (;;) {
      const ssize_t n = read(fd, buffer.data(), buffer.size());
      if (n >= 0) return static_cast<size_t>(n);
      if (errno != EINTR) return base::Fail(std::string("read: ") + std::strerror(errno));
    }
  };

  const long rss_before = StatusKib("VmRSS");
  const auto start = std::chrono::steady_clock::now();
  auto path = taldex::store::UploadFile(base::Context(), "files", "bench.bin", "binary/octet-stream", reader, size);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long rss_peak = StatusKib("VmHWM");
  close(fd);
  if (!path) Die("upload: " + path.error().message());
  if (auto removed = taldex::store::RemoveFile("files", "bench.bin"); !removed)
    Die("remove: " + removed.error().message());
  std::printf("seconds=%.3f bytes=%lld rss_before_kib=%ld rss_peak_kib=%ld\n", seconds, static_cast<long long>(size),
              rss_before, rss_peak);
  return 0;
}
