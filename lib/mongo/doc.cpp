/*
 * Reads BSON in place through the driver's iterators and copies only when an owning value is asked
 * for. A view walks its bytes to an element, the element checks the stored type before extracting
 * the value, and a failed read comes back as an error naming the key. The typed getters and
 * optional reads share that path, while the field reader saves iterator positions up front to
 * spare repeated walks. Views, elements and saved positions borrow their bytes, so the owner must
 * outlive them.
 */
#include "mongo/doc.h"

#include <cstring>
#include <string>

#include "mongo/error.h"
#include "mongo/fields.h"

namespace mongo {

namespace {

// Static storage lets a default view point here without an owner.
const uint8_t kEmptyDocument[5] = {5, 0, 0, 0, 0};

// Driver types without a case, such as timestamps, become kOther, so an error message can still
// describe them.
Type TypeOf(bson_type_t type) {
  switch (type) {
    case BSON_TYPE_DOUBLE: return Type::kDouble;
    case BSON_TYPE_UTF8: return Type::kString;
    case BSON_TYPE_DOCUMENT: return Type::kDocument;
    case BSON_TYPE_ARRAY: return Type::kArray;
    case BSON_TYPE_BINARY: return Type::kBinary;
    case BSON_TYPE_OID: return Type::kObjectId;
    case BSON_TYPE_BOOL: return Type::kBool;
    case BSON_TYPE_DATE_TIME: return Type::kDateTime;
    case BSON_TYPE_NULL: return Type::kNull;
    case BSON_TYPE_INT32: return Type::kInt32;
    case BSON_TYPE_INT64: return Type::kInt64;
    default: return Type::kOther;
  }
}

base::Error Missing(std::string_view key) {
  return base::Error(kMissingKey, "missing key \"" + std::string(key) + "\"");
}

// The caller must have checked the type: whatever is not a document is read as an array. The
// result points into the parent's bytes.
DocView SubView(const bson_iter_t& iter) {
  uint32_t length = 0;
  const uint8_t* data = nullptr;
  if (BSON_ITER_HOLDS_DOCUMENT(&iter)) {
    bson_iter_document(&iter, &length, &data);
  } else {
    bson_iter_array(&iter, &length, &data);
  }
  return DocView(data, length);
}

}  // namespace

// There is no default label, so a compiler that warns about unhandled enumerators can point out a
// newly added Type.
const char* TypeName(Type type) {
  switch (type) {
    case Type::kDouble: return "double";
    case Type::kString: return "string";
    case Type::kDocument: return "document";
    case Type::kArray: return "array";
    case Type::kBinary: return "binary";
    case Type::kObjectId: return "objectId";
    case Type::kBool: return "bool";
    case Type::kDateTime: return "date";
    case Type::kNull: return "null";
    case Type::kInt32: return "int32";
    case Type::kInt64: return "int64";
    case Type::kOther: break;
  }
  return "other";
}

// --- Element ---

std::string_view Element::key() const { return std::string_view(bson_iter_key(&iter_), bson_iter_key_len(&iter_)); }

Type Element::type() const { return TypeOf(bson_iter_type(&iter_)); }

base::Error Element::WrongType(const char* wanted) const {
  return base::Error(kWrongType, "key \"" + std::string(key()) + "\" holds " + TypeName(type()) + ", not " + wanted);
}

// The length comes from the stored value, so a string with embedded zero bytes keeps its full
// size.
base::Result<std::string_view> Element::AsStringView() const {
  if (!BSON_ITER_HOLDS_UTF8(&iter_)) return std::unexpected(WrongType("string"));
  uint32_t length = 0;
  const char* text = bson_iter_utf8(&iter_, &length);
  return std::string_view(text, length);
}

base::Result<std::string> Element::AsString() const {
  auto view = AsStringView();
  if (!view) return std::unexpected(view.error());
  return std::string(*view);
}

base::Result<bool> Element::AsBool() const {
  if (!BSON_ITER_HOLDS_BOOL(&iter_)) return std::unexpected(WrongType("bool"));
  return bson_iter_bool(&iter_);
}

// A double is refused even when it is whole: a stored 3.0 gives kWrongType, an int32 3 gives 3.
base::Result<int64_t> Element::AsInt() const {
  if (BSON_ITER_HOLDS_INT32(&iter_)) return bson_iter_int32(&iter_);
  if (BSON_ITER_HOLDS_INT64(&iter_)) return bson_iter_int64(&iter_);
  return std::unexpected(WrongType("integer"));
}

// Integers beyond 2^53 can lose precision when widened: 9007199254740993 reads as
// 9007199254740992.
base::Result<double> Element::AsDouble() const {
  if (BSON_ITER_HOLDS_DOUBLE(&iter_)) return bson_iter_double(&iter_);
  if (BSON_ITER_HOLDS_INT32(&iter_)) return static_cast<double>(bson_iter_int32(&iter_));
  if (BSON_ITER_HOLDS_INT64(&iter_)) return static_cast<double>(bson_iter_int64(&iter_));
  return std::unexpected(WrongType("double"));
}

base::Result<base::Time> Element::AsTime() const {
  if (!BSON_ITER_HOLDS_DATE_TIME(&iter_)) return std::unexpected(WrongType("date"));
  return base::FromUnixMillis(bson_iter_date_time(&iter_));
}

base::Result<DocView> Element::AsDoc() const {
  if (!BSON_ITER_HOLDS_DOCUMENT(&iter_)) return std::unexpected(WrongType("document"));
  return SubView(iter_);
}

base::Result<DocView> Element::AsArray() const {
  if (!BSON_ITER_HOLDS_ARRAY(&iter_)) return std::unexpected(WrongType("array"));
  return SubView(iter_);
}

base::Result<std::vector<std::string>> Element::AsStrings() const {
  auto array = AsArray();
  if (!array) return std::unexpected(array.error());
  std::vector<std::string> out;
  for (Element item : *array) {
    auto text = item.AsString();
    // One item of another type fails the whole read. The error is built here because the item's
    // own would name only its index: for "nicks" holding ["a", 5] it says that "nicks" holds an
    // array with int32, not that "1" does.
    if (!text) return std::unexpected(base::Error(kWrongType, "key \"" + std::string(key()) + "\" holds an array with " +
                                                                  TypeName(item.type()) + ", not only strings"));
    out.push_back(std::move(*text));
  }
  return out;
}

// --- DocView ---

DocView::DocView() : data_(kEmptyDocument), size_(sizeof kEmptyDocument) {}

// False for null data or when the driver rejects the bytes, for instance because size differs from
// the length stored in the document. Callers then act as if there were no elements.
bool DocView::Init(bson_iter_t* iter) const { return data_ && bson_iter_init_from_data(iter, data_, size_); }

// The length prefix takes four bytes and the closing zero one, so an element needs a size above 5.
bool DocView::empty() const { return size_ <= 5; }

std::optional<Element> DocView::Find(std::string_view key) const {
  bson_iter_t iter;
  if (!Init(&iter)) return std::nullopt;
  while (bson_iter_next(&iter)) {
    // Comparing lengths first keeps memcmp within both keys and stops "open" from matching
    // "opened". With duplicate keys the first one wins.
    if (bson_iter_key_len(&iter) == key.size() && std::memcmp(bson_iter_key(&iter), key.data(), key.size()) == 0) {
      return Element(iter);
    }
  }
  return std::nullopt;
}

std::optional<Element> DocView::FindPath(std::string_view path) const {
  bson_iter_t iter, found;
  if (!Init(&iter)) return std::nullopt;
  // The driver wants a zero-terminated path, which a string_view does not promise. A path such as
  // "posts.0.nick" descends through the array by its index key.
  const std::string dotted(path);
  if (!bson_iter_find_descendant(&iter, dotted.c_str(), &found)) return std::nullopt;
  return Element(found);
}

// A null counts as present: Find returns it and the conversion then rejects it with kWrongType.
#define TALDEX_MONGO_GETTER(Name, Type, As)                     \
  base::Result<Type> DocView::Name(std::string_view key) const { \
    auto element = Find(key);                                   \
    if (!element) return std::unexpected(Missing(key));         \
    return element->As();                                       \
  }
TALDEX_MONGO_GETTER(GetString, std::string, AsString)
TALDEX_MONGO_GETTER(GetBool, bool, AsBool)
TALDEX_MONGO_GETTER(GetInt, int64_t, AsInt)
TALDEX_MONGO_GETTER(GetDouble, double, AsDouble)
TALDEX_MONGO_GETTER(GetTime, base::Time, AsTime)
TALDEX_MONGO_GETTER(GetDoc, DocView, AsDoc)
TALDEX_MONGO_GETTER(GetArray, DocView, AsArray)
TALDEX_MONGO_GETTER(GetStrings, std::vector<std::string>, AsStrings)
#undef TALDEX_MONGO_GETTER

namespace {
// The primary template has no body, so a T without a specialisation below fails the build.
template <class T>
base::Result<T> Read(const Element& element);
template <>
base::Result<std::string> Read(const Element& e) { return e.AsString(); }
template <>
base::Result<bool> Read(const Element& e) { return e.AsBool(); }
template <>
base::Result<int64_t> Read(const Element& e) { return e.AsInt(); }
template <>
base::Result<double> Read(const Element& e) { return e.AsDouble(); }
template <>
base::Result<base::Time> Read(const Element& e) { return e.AsTime(); }
template <>
base::Result<std::vector<std::string>> Read(const Element& e) { return e.AsStrings(); }
}  // namespace

template <class T>
base::Result<std::optional<T>> DocView::GetOptional(std::string_view key) const {
  auto element = Find(key);
  // Null is handled before Read, whose type check would reject it. For int64_t, a null gives
  // nullopt but a string gives kWrongType.
  if (!element || element->IsNull()) return std::optional<T>();
  auto value = Read<T>(*element);
  if (!value) return std::unexpected(value.error());
  return std::optional<T>(std::move(*value));
}
// The template's body is visible only in this source, so each T that callers use needs an
// instantiation here. GetOr depends on the same list.
template base::Result<std::optional<std::string>> DocView::GetOptional(std::string_view) const;
template base::Result<std::optional<bool>> DocView::GetOptional(std::string_view) const;
template base::Result<std::optional<int64_t>> DocView::GetOptional(std::string_view) const;
template base::Result<std::optional<double>> DocView::GetOptional(std::string_view) const;
template base::Result<std::optional<base::Time>> DocView::GetOptional(std::string_view) const;
template base::Result<std::optional<std::vector<std::string>>> DocView::GetOptional(std::string_view) const;

std::string DocView::ToJson() const {
  bson_t bson;
  // bson borrows the view's bytes and needs no destroy; the JSON text below is the driver's
  // allocation and must be freed after copying.
  if (!bson_init_static(&bson, data_, size_)) return "{}";
  size_t length = 0;
  char* json = bson_as_relaxed_extended_json(&bson, &length);
  if (!json) return "{}";
  std::string out(json, length);
  bson_free(json);
  return out;
}

DocView::Iterator DocView::begin() const {
  Iterator it;
  // A fresh driver iterator stands before the first element, so it is advanced once here. An empty
  // or rejected document starts out done and equals end().
  it.done_ = !Init(&it.iter_) || !bson_iter_next(&it.iter_);
  return it;
}

// Comparison looks only at done_, so iterators are meant to be compared with end(), not with each
// other's positions.
DocView::Iterator DocView::end() const { return Iterator(); }

DocView::Iterator& DocView::Iterator::operator++() {
  done_ = !bson_iter_next(&iter_);
  return *this;
}

// Equal sizes keep memcmp in bounds. The same number stored as int32 and as int64 compares
// unequal.
bool operator==(const DocView& a, const DocView& b) {
  return a.size_ == b.size_ && std::memcmp(a.data_, b.data_, a.size_) == 0;
}

// --- Doc ---

Doc::Doc() : bson_(bson_new()) {}

Doc::~Doc() {
  if (bson_) bson_destroy(bson_);
}

Doc& Doc::operator=(Doc&& other) noexcept {
  // Without this check, self-assignment would free the document it is about to keep.
  if (this != &other) {
    if (bson_) bson_destroy(bson_);
    bson_ = std::exchange(other.bson_, nullptr);
  }
  return *this;
}

// Nothing is copied, so the caller must not destroy bson afterwards.
Doc Doc::Adopt(bson_t* bson) { return Doc(bson); }

Doc Doc::CopyOf(DocView view) {
  bson_t* copy = bson_new_from_data(view.data(), view.size());
  // Bytes the driver rejects yield an empty document, not an error.
  return Doc(copy ? copy : bson_new());
}

DocView Doc::view() const { return bson_ ? DocView(bson_get_data(bson_), bson_->len) : DocView(); }

// --- FieldReader ---

FieldReader::FieldReader(DocView doc) : doc_(doc) {
  bson_iter_t iter;
  // On this return the index is empty and complete_ stays true, so each lookup reports the key as
  // absent.
  if (!doc.data() || !bson_iter_init_from_data(&iter, doc.data(), doc.size())) return;
  while (bson_iter_next(&iter)) {
    // Tested only once another key turns up: a document with exactly 16 keys stays complete, and a
    // 17th clears the flag.
    if (indexed_ == kIndexedKeys) {
      complete_ = false;
      return;
    }
    // The iterator is saved by value at this position, so Lookup can build an Element without
    // walking.
    keys_[indexed_++] = Key{bson_iter_key(&iter), bson_iter_key_len(&iter), iter};
  }
}

// Keys are stored in document order, so the first duplicate wins here as in Find.
std::optional<Element> FieldReader::Lookup(std::string_view key) const {
  for (size_t i = 0; i < indexed_; ++i) {
    const Key& k = keys_[i];
    if (k.size == key.size() && std::memcmp(k.name, key.data(), key.size()) == 0) return Element(k.iter);
  }
  // A complete index proves absence. Otherwise Find walks again from the first element, which also
  // reaches keys that did not fit.
  if (complete_) return std::nullopt;
  return doc_.Find(key);
}

base::Error FieldReader::MissingKey(std::string_view key) { return Missing(key); }

}  // namespace mongo
