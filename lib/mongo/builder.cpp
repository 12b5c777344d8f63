/*
 * Appends typed values to a libbson document, either one that the Builder owns or a child opened
 * inside a parent. Nested documents and arrays are written straight into the parent's buffer: the
 * Append functions open a child, run the caller's callback on a nested builder and close the child
 * again. ArrayBuilder works the same way but numbers its keys itself. Build ends the work by
 * handing the finished document to a Doc, while view lends it out without giving it up.
 */
#include "mongo/builder.h"

#include <limits>

#include "mongo/internal.h"

namespace mongo {

namespace {

// Lengths are passed explicitly because a string_view need not end in a null byte.
int KeyLength(std::string_view key) { return static_cast<int>(key.size()); }

bool FitsInt32(int64_t value) {
  return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

// Picks the narrowest of the two integer types: 2147483647 is stored as 32-bit, 2147483648 as
// 64-bit. Both builders' Int go through here, so they follow one rule.
void AppendInt(bson_t* b, const char* key, int length, int64_t value) {
  if (FitsInt32(value)) {
    bson_append_int32(b, key, length, static_cast<int32_t>(value));
  } else {
    bson_append_int64(b, key, length, value);
  }
}

void AppendView(bson_t* b, const char* key, int length, DocView value) {
  detail::BsonRef ref(value);
  bson_append_document(b, key, length, ref.get());
}

}  // namespace

// --- Builder ---

Builder::Builder() : bson_(bson_new()), owned_(true) {}
// A nested builder borrows a child that lives on the stack of AppendDocument; with owned_ false
// its destructor leaves the child alone.
Builder::Builder(bson_t* nested) : bson_(nested), owned_(false) {}

Builder::~Builder() {
  if (owned_ && bson_) bson_destroy(bson_);
}

// The source is left with a null document, so its destructor frees nothing; it must not be
// appended to until another builder is moved into it.
Builder::Builder(Builder&& other) noexcept
    : bson_(std::exchange(other.bson_, nullptr)), owned_(std::exchange(other.owned_, false)) {}

Builder& Builder::operator=(Builder&& other) noexcept {
  if (this != &other) {
    // The document held so far is freed first, since the pointer to it is about to be overwritten.
    if (owned_ && bson_) bson_destroy(bson_);
    bson_ = std::exchange(other.bson_, nullptr);
    owned_ = std::exchange(other.owned_, false);
  }
  return *this;
}

Builder& Builder::Str(std::string_view key, std::string_view value, Empty empty) {
  if (empty == Empty::kOmit && value.empty()) return *this;
  bson_append_utf8(bson_, key.data(), KeyLength(key), value.data(), static_cast<int>(value.size()));
  return *this;
}

Builder& Builder::Bool(std::string_view key, bool value, Empty empty) {
  if (empty == Empty::kOmit && !value) return *this;
  bson_append_bool(bson_, key.data(), KeyLength(key), value);
  return *this;
}

Builder& Builder::Int(std::string_view key, int64_t value, Empty empty) {
  if (empty == Empty::kOmit && value == 0) return *this;
  AppendInt(bson_, key.data(), KeyLength(key), value);
  return *this;
}

Builder& Builder::Int32(std::string_view key, int32_t value) {
  bson_append_int32(bson_, key.data(), KeyLength(key), value);
  return *this;
}

Builder& Builder::Int64(std::string_view key, int64_t value, Empty empty) {
  if (empty == Empty::kOmit && value == 0) return *this;
  bson_append_int64(bson_, key.data(), KeyLength(key), value);
  return *this;
}

Builder& Builder::Double(std::string_view key, double value) {
  bson_append_double(bson_, key.data(), KeyLength(key), value);
  return *this;
}

Builder& Builder::Time(std::string_view key, const base::Time& value, Empty empty) {
  // The zero Time is a value of its own, not the epoch: 1970-01-01T00:00:00Z is still written
  // under kOmit.
  if (empty == Empty::kOmit && value.IsZero()) return *this;
  bson_append_date_time(bson_, key.data(), KeyLength(key), base::ToUnixMillis(value));
  return *this;
}

Builder& Builder::Null(std::string_view key) {
  bson_append_null(bson_, key.data(), KeyLength(key));
  return *this;
}

Builder& Builder::Strings(std::string_view key, std::span<const std::string> values, Empty empty) {
  if (empty == Empty::kOmit && values.empty()) return *this;
  return Array(key, [&](ArrayBuilder& array) {
    for (const auto& value : values) array.Str(value);
  });
}

// An empty list still writes {key: {$in: []}}, a filter that matches no document, rather than
// dropping the term and matching more than was asked for.
Builder& Builder::In(std::string_view key, std::span<const std::string> values) {
  return Doc(key, [&](Builder& in) { in.Strings("$in", values); });
}

Builder& Builder::Doc(std::string_view key, DocView value) {
  AppendView(bson_, key.data(), KeyLength(key), value);
  return *this;
}

Builder& Builder::Value(std::string_view key, const Element& value) {
  // The value is stored under the key given here, not under the one it had in its own document.
  bson_append_iter(bson_, key.data(), KeyLength(key), &value.iter());
  return *this;
}

// While the child is open, the parent must not be appended to, so the callback has to use the
// builder it is handed and not the outer one. context points at the caller's callable and is used
// just during this call.
Builder& Builder::AppendDocument(std::string_view key, Callback fill, void* context) {
  bson_t child;
  bson_append_document_begin(bson_, key.data(), KeyLength(key), &child);
  Builder nested(&child);
  fill(context, &nested);
  bson_append_document_end(bson_, &child);
  return *this;
}

Builder& Builder::AppendArray(std::string_view key, Callback fill, void* context) {
  bson_t child;
  bson_append_array_begin(bson_, key.data(), KeyLength(key), &child);
  ArrayBuilder nested(&child);
  fill(context, &nested);
  bson_append_array_end(bson_, &child);
  return *this;
}

template <class T>
Builder& Builder::Optional(std::string_view key, const std::optional<T>& value) {
  // Null stands for absent alone. The typed calls below keep empty values, so a present "" is
  // written as "" and a present 0 as 0.
  if (!value) return Null(key);
  if constexpr (std::is_same_v<T, std::string>) return Str(key, *value);
  if constexpr (std::is_same_v<T, bool>) return Bool(key, *value);
  if constexpr (std::is_same_v<T, int64_t>) return Int(key, *value);
  if constexpr (std::is_same_v<T, double>) return Double(key, *value);
  if constexpr (std::is_same_v<T, base::Time>) return Time(key, *value);
  if constexpr (std::is_same_v<T, std::vector<std::string>>) return Strings(key, *value);
}
// The template's body is in this source file, so other files can link only against the types
// instantiated here; a new T needs a branch above and a line here.
template Builder& Builder::Optional(std::string_view, const std::optional<std::string>&);
template Builder& Builder::Optional(std::string_view, const std::optional<bool>&);
template Builder& Builder::Optional(std::string_view, const std::optional<int64_t>&);
template Builder& Builder::Optional(std::string_view, const std::optional<double>&);
template Builder& Builder::Optional(std::string_view, const std::optional<base::Time>&);
template Builder& Builder::Optional(std::string_view, const std::optional<std::vector<std::string>>&);

// The view points into the builder's own buffer, which an append may move. A moved-from builder
// gives an empty view.
DocView Builder::view() const { return bson_ ? DocView(bson_get_data(bson_), bson_->len) : DocView(); }

mongo::Doc Builder::Build() && {
  // A fresh document takes the place of the finished one, so the builder can be filled again.
  bson_t* done = std::exchange(bson_, bson_new());
  // The fresh document came from bson_new, so the destructor has to free it.
  owned_ = true;
  return mongo::Doc::Adopt(done);
}

// --- ArrayBuilder ---

std::string ArrayBuilder::NextKey() {
  char buffer[16];
  const char* key = nullptr;
  // libbson may point key at its own constant strings or at the local buffer, so the text is
  // copied before the buffer goes away. The longest index, 4294967295, takes 10 digits and a null
  // byte, which fits in 16.
  size_t length = bson_uint32_to_string(next_++, &key, buffer, sizeof buffer);
  return std::string(key, length);
}

// The append methods of this class each take one key from NextKey, so the order of calls is the
// order of the elements.
ArrayBuilder& ArrayBuilder::Str(std::string_view value) {
  const std::string key = NextKey();
  bson_append_utf8(bson_, key.data(), KeyLength(key), value.data(), static_cast<int>(value.size()));
  return *this;
}

ArrayBuilder& ArrayBuilder::Bool(bool value) {
  const std::string key = NextKey();
  bson_append_bool(bson_, key.data(), KeyLength(key), value);
  return *this;
}

ArrayBuilder& ArrayBuilder::Int(int64_t value) {
  const std::string key = NextKey();
  AppendInt(bson_, key.data(), KeyLength(key), value);
  return *this;
}

ArrayBuilder& ArrayBuilder::Int32(int32_t value) {
  const std::string key = NextKey();
  bson_append_int32(bson_, key.data(), KeyLength(key), value);
  return *this;
}

ArrayBuilder& ArrayBuilder::Int64(int64_t value) {
  const std::string key = NextKey();
  bson_append_int64(bson_, key.data(), KeyLength(key), value);
  return *this;
}

ArrayBuilder& ArrayBuilder::Double(double value) {
  const std::string key = NextKey();
  bson_append_double(bson_, key.data(), KeyLength(key), value);
  return *this;
}

ArrayBuilder& ArrayBuilder::Time(const base::Time& value) {
  const std::string key = NextKey();
  bson_append_date_time(bson_, key.data(), KeyLength(key), base::ToUnixMillis(value));
  return *this;
}

ArrayBuilder& ArrayBuilder::Null() {
  const std::string key = NextKey();
  bson_append_null(bson_, key.data(), KeyLength(key));
  return *this;
}

ArrayBuilder& ArrayBuilder::Doc(DocView value) {
  const std::string key = NextKey();
  AppendView(bson_, key.data(), KeyLength(key), value);
  return *this;
}

ArrayBuilder& ArrayBuilder::Value(const Element& value) {
  const std::string key = NextKey();
  bson_append_iter(bson_, key.data(), KeyLength(key), &value.iter());
  return *this;
}

// The child uses up one index of this array.
ArrayBuilder& ArrayBuilder::AppendDocument(Builder::Callback fill, void* context) {
  const std::string key = NextKey();
  bson_t child;
  bson_append_document_begin(bson_, key.data(), KeyLength(key), &child);
  Builder nested(&child);
  fill(context, &nested);
  bson_append_document_end(bson_, &child);
  return *this;
}

ArrayBuilder& ArrayBuilder::AppendArray(Builder::Callback fill, void* context) {
  const std::string key = NextKey();
  bson_t child;
  bson_append_array_begin(bson_, key.data(), KeyLength(key), &child);
  // The inner builder has its own counter, so a nested array starts again at "0" whatever position
  // it has in the outer one.
  ArrayBuilder nested(&child);
  fill(context, &nested);
  bson_append_array_end(bson_, &child);
  return *this;
}

// --- one-line forms ---

mongo::Doc Filter(std::string_view key, std::string_view value) {
  Builder b;
  b.Str(key, value);
  return std::move(b).Build();
}

// A value that fits is sent as a 32-bit integer; MongoDB compares numbers by value, so it also
// matches fields stored as 64-bit.
mongo::Doc Filter(std::string_view key, int64_t value) {
  Builder b;
  b.Int(key, value);
  return std::move(b).Build();
}

}  // namespace mongo
