// libFuzzer target of the multipart parser and form reader.
//
// The first input byte picks where the body is cut into two pieces (and the
// piece size of the body reader); the rest is the body, boundary "xyz". The
// parser must give the same parts and the same outcome however the body is
// cut, never hand out more bytes than it was given, and the form reader must
// leave no temporary file open.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "http/multipart.h"

namespace {

struct Events {
  std::string log;
  size_t data_bytes = 0;
  bool ok = false;
  std::string error;
  bool operator==(const Events&) const = default;
};

Events Run(std::string_view body, size_t cut) {
  Events events;
  http::MultipartLimits limits;
  limits.max_parts = 8;
  limits.max_headers = 4;
  limits.max_header_line = 200;
  limits.max_preamble = 64;
  http::MultipartParser parser(
      "xyz",
      {.part_begin =
           [&](http::PartHeader header) {
             events.log += "<" + header.name + "|" + header.filename + "|" + header.content_type.value_or("-") + ">";
             return base::Ok();
           },
       .part_data =
           [&](std::string_view bytes) {
             if (bytes.empty()) std::abort();
             events.data_bytes += bytes.size();
             events.log.append(bytes);
             return base::Ok();
           },
       .part_end =
           [&] {
             events.log += "</>";
             return base::Ok();
           }},
      limits);
  base::Status status = parser.Feed(body.substr(0, cut));
  if (status) status = parser.Feed(body.substr(cut));
  if (status) status = parser.Finish();
  events.ok = status.has_value();
  if (!status) events.error = status.error().message();
  if (events.ok != parser.done()) std::abort();
  if (events.data_bytes > body.size()) std::abort();
  return events;
}

class MemoryBody : public http::BodyReader {
 public:
  MemoryBody(std::string_view body, size_t piece) : body_(body), piece_(piece) {}
  base::Result<size_t> Read(std::span<char> out) override {
    const size_t n = std::min({out.size(), piece_, body_.size()});
    std::copy_n(body_.data(), n, out.data());
    body_.remove_prefix(n);
    return n;
  }
  bool done() const override { return body_.empty(); }
  std::optional<uint64_t> content_length() const override { return std::nullopt; }

 private:
  std::string_view body_;
  size_t piece_;
};

size_t OpenTempFiles(const std::string& dir) {
  size_t open = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(entry.path(), ec).string().starts_with(dir)) ++open;
  }
  return open;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t cut = body.empty() ? 0 : data[0] % (body.size() + 1);
  const Events whole = Run(body, body.size());
  if (!(Run(body, cut) == whole)) std::abort();

  // Kept for the whole run (never destroyed), and removed at exit.
  static const std::string& dir = *[] {
    auto* path = new std::string(std::filesystem::temp_directory_path() /
                                 ("multipart-fuzz-" + std::to_string(getpid())));
    std::filesystem::create_directories(*path);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    });
    return path;
  }();
  http::MultipartOptions options;
  options.temp_dir = dir;
  options.file_memory_bytes = 16;
  options.max_file_bytes = 4096;
  options.max_value_bytes = 4096;
  {
    MemoryBody reader(body, 1 + data[0] % 64);
    auto form = http::ReadMultipartForm("multipart/form-data; boundary=xyz", reader, options);
    if (form) {
      for (const http::FormFile& file : form->files) {
        char buffer[37];
        uint64_t total = 0;
        auto read = file.Reader();
        for (;;) {
          auto got = read(buffer);
          if (!got) std::abort();
          if (*got == 0) break;
          total += *got;
        }
        if (total != file.size()) std::abort();
      }
    }
  }
  if (OpenTempFiles(dir) != 0) std::abort();
  return 0;
}
