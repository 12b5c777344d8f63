// Collecting a whole form from a request body: values in memory, files in
// memory up to a bound and otherwise in unlinked temporary files.
#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "http/multipart.h"

namespace http {

// An unlinked temporary file: only its descriptor names it, and closing that
// frees the space. Made by ReadMultipartForm; read through FormFile readers.
class TempFile {
 public:
  static base::Result<std::shared_ptr<TempFile>> Create(const std::string& dir) {
    std::string path = (dir.empty() ? DefaultDir() : dir) + "/taldex-upload-XXXXXX";
    const int fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) return Failed("create", errno);
    unlink(path.c_str());
    return std::make_shared<TempFile>(fd);
  }

  explicit TempFile(int fd) : fd_(fd) {}
  ~TempFile() { close(fd_); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  base::Status Append(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Failed("write", errno);
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return base::Ok();
  }

  base::Result<size_t> ReadAt(uint64_t offset, std::span<char> out) const {
    for (;;) {
      const ssize_t n = pread(fd_, out.data(), out.size(), static_cast<off_t>(offset));
      if (n >= 0) return static_cast<size_t>(n);
      if (errno != EINTR) return Failed("read", errno);
    }
  }

  // Reads ahead: the contents are read once, from the start to the end.
  void Sequential() const { posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL); }

 private:
  static std::string DefaultDir() {
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
  }
  static std::unexpected<base::Error> Failed(const char* what, int error) {
    return base::Fail(base::Error(kTempFileFailed,
                                  std::string(kTempFileFailed.text) + ": " + what + ": " + strerror(error)));
  }

  int fd_;
};

base::Result<size_t> ArrivingFile::ReadAt(uint64_t offset, std::span<char> out) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return error_ || ended_ || size_ > offset; });
  if (error_) return base::Fail(*error_);
  if (offset >= size_ || out.empty()) return size_t{0};
  size_t n = static_cast<size_t>(std::min<uint64_t>(out.size(), size_ - offset));
  if (offset < head_.size()) {
    n = std::min(n, head_.size() - static_cast<size_t>(offset));
    std::copy_n(head_.data() + offset, n, out.data());
    return n;
  }
  // Bytes below size_ are written for good; the file is read outside the lock.
  std::shared_ptr<TempFile> file = spilled_;
  lock.unlock();
  return file->ReadAt(offset, out.first(n));
}

base::Result<uint64_t> ArrivingFile::WaitEnd() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return error_ || ended_; });
  if (error_) return base::Fail(*error_);
  return size_;
}

void ArrivingFile::Append(std::string_view bytes, const std::shared_ptr<TempFile>& spilled) {
  {
    std::lock_guard lock(mutex_);
    if (!spilled_ && spilled) spilled_ = spilled;
    if (!spilled_) head_.append(bytes);
    size_ += bytes.size();
  }
  changed_.notify_all();
}

void ArrivingFile::End() {
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  changed_.notify_all();
}

void ArrivingFile::Fail(const base::Error& error) {
  {
    std::lock_guard lock(mutex_);
    if (!error_) error_ = error;
  }
  changed_.notify_all();
}

namespace {

// Size of one pull from the body reader: large pulls keep the hand-overs
// between the connection and the handler few.
constexpr size_t kReadChunk = 1024 * 1024;

// Collects the parser's parts into a form.
class FormBuilder {
 public:
  explicit FormBuilder(const MultipartOptions& options) : options_(options) {}

  MultipartParser::Callbacks Callbacks() {
    return {.part_begin = [this](PartHeader header) { return Begin(std::move(header)); },
            .part_data = [this](std::string_view bytes) { return Data(bytes); },
            .part_end = [this] { return End(); }};
  }

  MultipartForm Take() { return std::move(form_); }
  // The parser whose offset a begun file reports.
  void Observe(const MultipartParser* parser) { parser_ = parser; }
  // Reading the form failed: every file that was shown arriving learns it.
  void Fail(const base::Error& error) {
    for (const auto& file : arriving_all_) file->Fail(error);
  }

 private:
  enum class Sink { kDrop, kValue, kFile };

  base::Status Begin(PartHeader header) {
    header_ = std::move(header);
    size_ = 0;
    memory_.clear();
    spilled_.reset();
    if (!header_.form_data || header_.name.empty()) {
      sink_ = Sink::kDrop;  // not a form field
    } else if (!header_.is_file()) {
      sink_ = Sink::kValue;
    } else {
      sink_ = !options_.keep_file || options_.keep_file(header_) ? Sink::kFile : Sink::kDrop;
    }
    arriving_.reset();
    if (sink_ == Sink::kFile && options_.file_begun) {
      arriving_ = std::make_shared<ArrivingFile>();
      arriving_all_.push_back(arriving_);
      options_.file_begun(header_, parser_ ? parser_->offset() : 0, arriving_);
    }
    return base::Ok();
  }

  base::Status Data(std::string_view bytes) {
    switch (sink_) {
      case Sink::kDrop: return base::Ok();
      case Sink::kValue:
        value_bytes_ += bytes.size();
        if (value_bytes_ > options_.max_value_bytes) return base::Fail(kValuesTooLarge);
        memory_.append(bytes);
        return base::Ok();
      case Sink::kFile: return FileData(bytes);
    }
    return base::Ok();
  }

  base::Status FileData(std::string_view bytes) {
    if (bytes.size() > options_.max_file_bytes - size_) return base::Fail(kFileTooLarge);
    auto stored = Store(bytes);
    if (stored && arriving_) arriving_->Append(bytes, spilled_);
    return stored;
  }

  base::Status Store(std::string_view bytes) {
    size_ += bytes.size();
    if (spilled_) return spilled_->Append(bytes);
    if (memory_.size() + bytes.size() <= options_.file_memory_bytes) {
      memory_.append(bytes);
      return base::Ok();
    }
    // Past the memory bound the whole file moves to a temporary file.
    auto file = TempFile::Create(options_.temp_dir);
    if (!file) return base::Fail(file.error());
    spilled_ = std::move(*file);
    if (auto moved = spilled_->Append(memory_); !moved) return moved;
    memory_.clear();
    memory_.shrink_to_fit();
    return spilled_->Append(bytes);
  }

  base::Status End() {
    if (sink_ == Sink::kValue) form_.values.emplace_back(header_.name, std::move(memory_));
    if (sink_ == Sink::kFile) form_.files.emplace_back(std::move(header_), std::move(memory_), std::move(spilled_), size_);
    if (arriving_) arriving_->End();
    arriving_.reset();
    memory_.clear();
    spilled_.reset();
    sink_ = Sink::kDrop;
    return base::Ok();
  }

  const MultipartOptions& options_;
  MultipartForm form_;
  PartHeader header_;
  Sink sink_ = Sink::kDrop;
  uint64_t size_ = 0;
  size_t value_bytes_ = 0;
  std::string memory_;
  std::shared_ptr<TempFile> spilled_;
  const MultipartParser* parser_ = nullptr;
  std::shared_ptr<ArrivingFile> arriving_;                  // the current file, when shown arriving
  std::vector<std::shared_ptr<ArrivingFile>> arriving_all_;  // every file shown arriving
};

// A read buffer mapped from the system and returned to it at the end: the
// allocator of a handler thread would keep such a block for good, so every
// thread that ever read a form would hold one.
class MappedBuffer {
 public:
  explicit MappedBuffer(size_t size)
      : data_(static_cast<char*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))),
        size_(data_ == MAP_FAILED ? 0 : size) {}
  ~MappedBuffer() {
    if (size_ > 0) munmap(data_, size_);
  }
  MappedBuffer(const MappedBuffer&) = delete;
  MappedBuffer& operator=(const MappedBuffer&) = delete;

  char* data() { return data_; }
  size_t size() const { return size_; }

 private:
  char* data_;
  size_t size_;
};

// Reads the body through the parser until the close delimiter, then drops
// the epilogue up to its bound.
base::Status ReadBody(BodyReader& body, MultipartParser& parser, const MultipartOptions& options) {
  MappedBuffer chunk(kReadChunk);
  if (chunk.size() == 0) return base::Fail(std::string("multipart: no memory for a read buffer: ") + strerror(errno));
  while (!parser.done()) {
    auto got = body.Read(std::span<char>(chunk.data(), chunk.size()));
    if (!got) return base::Fail(got.error());
    if (*got == 0) return parser.Finish();
    if (auto fed = parser.Feed(std::string_view(chunk.data(), *got)); !fed) return fed;
  }
  // The epilogue is read and dropped, up to its bound, so that a body whose
  // length was stated wrongly still shows, and a well-formed one leaves the
  // connection ready for the next request.
  size_t epilogue = 0;
  while (!body.done() && epilogue < options.max_epilogue_bytes) {
    const size_t room = std::min(chunk.size(), options.max_epilogue_bytes - epilogue);
    auto got = body.Read(std::span<char>(chunk.data(), room));
    if (!got) return base::Fail(got.error());
    if (*got == 0) break;
    epilogue += *got;
  }
  return base::Ok();
}

}  // namespace

FormFile::FormFile(PartHeader header, std::string memory, std::shared_ptr<TempFile> spilled, uint64_t size)
    : header_(std::move(header)),
      memory_(std::make_shared<const std::string>(std::move(memory))),
      spilled_(std::move(spilled)),
      size_(size) {}

ContentReader FormFile::Reader() const {
  if (spilled_) {
    spilled_->Sequential();
    return [file = spilled_, size = size_, offset = uint64_t{0}](std::span<char> out) mutable -> base::Result<size_t> {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(out.size(), size - offset));
      if (want == 0) return size_t{0};
      auto got = file->ReadAt(offset, out.first(want));
      if (got) offset += *got;
      return got;
    };
  }
  return [memory = memory_, offset = size_t{0}](std::span<char> out) mutable -> base::Result<size_t> {
    const size_t n = std::min(out.size(), memory->size() - offset);
    std::copy_n(memory->data() + offset, n, out.data());
    offset += n;
    return n;
  };
}

const FormFile* MultipartForm::File(std::string_view field) const {
  for (const FormFile& file : files)
    if (file.field() == field) return &file;
  return nullptr;
}

std::optional<std::string_view> MultipartForm::Value(std::string_view field) const {
  for (const auto& [name, value] : values)
    if (name == field) return value;
  return std::nullopt;
}

base::Result<MultipartForm> ReadMultipartForm(std::string_view content_type, BodyReader& body,
                                              const MultipartOptions& options) {
  auto boundary = MultipartBoundary(content_type);
  if (!boundary) return base::Fail(boundary.error());
  FormBuilder builder(options);
  MultipartParser parser(std::move(*boundary), builder.Callbacks(), options.limits);
  builder.Observe(&parser);
  if (auto read = ReadBody(body, parser, options); !read) {
    builder.Fail(read.error());
    return base::Fail(read.error());
  }
  return builder.Take();
}

}  // namespace http
