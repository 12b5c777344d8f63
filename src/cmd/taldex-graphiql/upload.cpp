#include "upload.h"

#include <boost/json.hpp>

#include <cctype>
#include <memory>
#include <optional>
#include <utility>

#include "base/time.h"
#include "config/config.h"
#include "early_upload.h"
#include "http/multipart.h"
#include "http/observer.h"
#include "model/file/file.h"
#include "session/session.h"
#include "store/space/space.h"

namespace taldex::server {
namespace {

constexpr std::string_view kFileField = "file";
constexpr session::Permission kUploadPermission = "file.upload";
constexpr std::string_view kForeignOrigin = "Uploads are taken only from pages of this server";

// The body of a request that came without one.
class EmptyBody final : public http::BodyReader {
 public:
  base::Result<size_t> Read(std::span<char>) override { return size_t{0}; }
  bool done() const override { return true; }
  std::optional<uint64_t> content_length() const override { return 0; }
};

// The record as the answer shows it, keys in the record's order. Fails when a
// text is not UTF-8, which JSON cannot carry.
base::Result<std::string> EncodeFile(const file::File& record) {
  boost::json::object out;
  out["id"] = record.ID;
  out["time"] = base::FormatRFC3339(base::ToLocal(record.Time));
  out["kind"] = record.Kind;
  out["public"] = record.Public;
  out["name"] = record.Name;
  out["mimeType"] = record.MimeType;
  out["size"] = record.Size;
  out["author"] = record.Author;
  if (!record.URL.empty()) out["url"] = record.URL;
  std::string text = boost::json::serialize(out);
  boost::system::error_code ec;
  boost::json::parse(text, ec);  // the serializer copies strings as they are; the parser checks them
  if (ec) return base::Fail("json: " + ec.message());
  return text;
}

// Reads the form, keeping only the first file of the field "file", which
// early gets to send while it arrives.
base::Result<http::MultipartForm> ReadForm(const UploadOptions& options, http::Request& request,
                                           std::optional<http::PartHeader>& kept, EarlyUpload& early) {
  EmptyBody empty;
  // A request without a body reader is read as an empty body, so the parser needs no null case.
  http::BodyReader& body = request.body_reader ? *request.body_reader : empty;
  const std::string content_type(request.Header("Content-Type").value_or(""));
  const auto boundary = http::MultipartBoundary(content_type);

  http::MultipartOptions form;
  form.file_memory_bytes = options.memory_bytes;
  // A negative limit has to become 0 before the cast: -1 cast directly would turn into
  // 18446744073709551615, which is no limit at all.
  form.max_file_bytes = options.max_size > 0 ? static_cast<uint64_t>(options.max_size) : 0;
  form.temp_dir = options.temp_dir;
  // Accepts a part only while kept is empty, so a second part named "file" is dropped. The header
  // is copied out to the caller, who still needs its content type when reading fails.
  form.keep_file = [&kept](const http::PartHeader& part) {
    if (kept || part.name != kFileField) return false;
    kept = part;
    return true;
  };
  form.file_begun = [&](const http::PartHeader& part, uint64_t offset, std::shared_ptr<http::ArrivingFile> file) {
    if (!boundary) return;
    // The file's size is worked out from the body's length, the boundary's length and the offset
    // of the file. When that gives no size, nothing is begun early and the file is stored after
    // the form is read.
    if (auto size = EarlyUpload::SizeAhead(body.content_length(), boundary->size(), offset))
      early.Begin(part, *size, std::move(file));
  };
  return http::ReadMultipartForm(content_type, body, form);
}

// The authority (host and port, in lower case) of an origin or a Host field,
// with the scheme's default port made explicit.
std::string Authority(std::string_view host, std::string_view scheme) {
  std::string out;
  for (char c : host) out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  const size_t colon = out.rfind(':');
  const bool has_port = colon != std::string::npos && out.find(']', colon) == std::string::npos;
  if (!has_port) out += scheme == "https" ? ":443" : ":80";
  return out;
}

// A browser names the site of the page that sends a request. A page of
// another site, a sibling one included (the SameSite=Lax cookie comes along
// from there), may post a form here without asking first; only pages of this
// server's own origin may. Programs that send no Origin are not browsers.
bool FromAnotherOrigin(const http::Request& request) {
  const auto origin = request.Header("Origin");
  if (!origin) return false;
  const size_t separator = origin->find("://");
  if (separator == std::string_view::npos) return true;  // "null" and the like
  const std::string_view scheme = origin->substr(0, separator);
  const std::string_view host = origin->substr(separator + 3);
  if (host.empty() || host.find('/') != std::string_view::npos) return true;
  const auto own = request.Header("Host");
  return !own || Authority(host, scheme) != Authority(*own, scheme);
}

}  // namespace

void ServeUpload(const UploadOptions& options, http::Request& request, http::Response& response) {
  if (FromAnotherOrigin(request)) return response.PlainError(403, kForeignOrigin);
  auto session = session::Load(response, request);
  if (std::string id = session->UserID(); !id.empty()) response.Annotate(http::kUserAnnotation, std::move(id));
  auto user = session->User();
  if (!user || !user->Permitted({kUploadPermission})) return response.PlainError(401, "Unauthorized");

  std::optional<http::PartHeader> kept;
  EarlyUpload early(request.context, user->ID, options.max_size, options.memory_bytes);
  auto form = ReadForm(options, request, kept, early);
  auto sent_early = early.Finish(form.has_value());
  if (!form && form.error().Is(http::kFileTooLarge)) {
    // What storing it would have answered: a refused type first, else its size.
    auto allowed = file::CheckType(kept ? kept->content_type.value_or("") : "");
    const std::string reason = allowed ? store::kFileTooBig.text : allowed.error().message();
    return response.PlainError(500, "Internal (2): " + reason);
  }
  if (!form) return response.PlainError(500, "Internal (1): " + form.error().message());

  const http::FormFile* part = form->File(kFileField);
  if (!part) return response.PlainError(400, "No file provided");
  auto stored = sent_early ? std::move(*sent_early)
                           : file::Upload(request.context, part->filename(), part->content_type(), user->ID,
                                          static_cast<int64_t>(part->size()), part->Reader());
  if (!stored) return response.PlainError(500, "Internal (2): " + stored.error().message());

  auto json = EncodeFile(*stored);
  if (!json) return response.PlainError(500, "Internal (3): " + json.error().message());
  response.SetContentType("application/json");
  response.status = 200;
  response.body = std::move(*json);
}

void RegisterUpload(http::Router& router) {
  // The configuration is read once, at registration, and the handler keeps its own copy; a later
  // change of the largest size does not reach this route.
  const UploadOptions options{.max_size = config::Global().Space.MaxSize};
  router.HandleStreaming("/upload", [options](http::Request& request, http::Response& response) {
    ServeUpload(options, request, response);
  });
}

}  // namespace taldex::server
