// BSON documents: an owning Doc beside a cheap, trivially copyable DocView.
//
// Functions take views and return owning values. A view borrows the bytes of a
// Doc (or of a cursor's current document) and is valid while they live.
//
// Readers tell a missing key (kMissingKey) from a value of another type
// (kWrongType); both errors name the key. Integers are read from int32 or int64
// alike; datetimes are read as base::Time in UTC with millisecond precision,
// -62135596800000 giving back the zero Time.
#pragma once

#include <bson/bson.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "base/time.h"

namespace mongo {

class DocView;

// The BSON types the layer distinguishes; every other type reads as kOther.
enum class Type { kDouble, kString, kDocument, kArray, kBinary, kObjectId, kBool, kDateTime, kNull, kInt32, kInt64, kOther };

// Name of a type for messages ("string", "int32", ...).
const char* TypeName(Type type);

// One value inside a document: its key, its type and typed readers. Valid as
// long as the document's bytes are.
class Element {
 public:
  explicit Element(const bson_iter_t& iter) : iter_(iter) {}

  std::string_view key() const;
  Type type() const;
  bool IsNull() const { return type() == Type::kNull; }

  base::Result<std::string> AsString() const;
  // The string without copying; valid while the document's bytes are.
  base::Result<std::string_view> AsStringView() const;
  base::Result<bool> AsBool() const;
  // int32 or int64.
  base::Result<int64_t> AsInt() const;
  // double, or an integer widened to double.
  base::Result<double> AsDouble() const;
  // A UTC datetime as a UTC base::Time (milliseconds).
  base::Result<base::Time> AsTime() const;
  base::Result<DocView> AsDoc() const;
  // An array as a document whose keys are "0", "1", ...
  base::Result<DocView> AsArray() const;
  // An array whose every element is a string.
  base::Result<std::vector<std::string>> AsStrings() const;

  // The driver's iterator, positioned on this element (for raw copies).
  const bson_iter_t& iter() const { return iter_; }

 private:
  base::Error WrongType(const char* wanted) const;
  bson_iter_t iter_;
};

// A read-only view of a BSON document. Trivially copyable.
class DocView {
 public:
  class Iterator;

  DocView();  // the empty document
  DocView(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  // No element at all.
  bool empty() const;

  // The element under a top-level key.
  std::optional<Element> Find(std::string_view key) const;
  // The element under a dotted path ("posts.nick"); array indices count as keys.
  std::optional<Element> FindPath(std::string_view path) const;
  bool Has(std::string_view key) const { return Find(key).has_value(); }

  // Typed readers: kMissingKey when the key is absent, kWrongType when it holds
  // another type (null included).
  base::Result<std::string> GetString(std::string_view key) const;
  base::Result<bool> GetBool(std::string_view key) const;
  base::Result<int64_t> GetInt(std::string_view key) const;
  base::Result<double> GetDouble(std::string_view key) const;
  base::Result<base::Time> GetTime(std::string_view key) const;
  base::Result<DocView> GetDoc(std::string_view key) const;
  base::Result<DocView> GetArray(std::string_view key) const;
  base::Result<std::vector<std::string>> GetStrings(std::string_view key) const;

  // An absent key or a null gives nullopt; another type is kWrongType.
  // T is one of std::string, bool, int64_t, double, base::Time,
  // std::vector<std::string>.
  template <class T>
  base::Result<std::optional<T>> GetOptional(std::string_view key) const;
  // An absent key or a null gives fallback (for keys left out when empty);
  // another type is kWrongType. T as for GetOptional.
  template <class T>
  base::Result<T> GetOr(std::string_view key, T fallback) const {
    auto value = GetOptional<T>(key);
    if (!value) return std::unexpected(value.error());
    return value->has_value() ? std::move(**value) : std::move(fallback);
  }

  // Relaxed extended JSON, for messages and tests (never parsed back).
  std::string ToJson() const;

  Iterator begin() const;
  Iterator end() const;

  // Byte-wise equality (same keys, order, types and values).
  friend bool operator==(const DocView& a, const DocView& b);

 private:
  bool Init(bson_iter_t* iter) const;
  const uint8_t* data_;
  size_t size_;
};

// Forward iteration over the top-level elements of a view.
class DocView::Iterator {
 public:
  Iterator() = default;
  Element operator*() const { return Element(iter_); }
  Iterator& operator++();
  bool operator==(const Iterator& other) const { return done_ == other.done_; }

 private:
  friend class DocView;
  bson_iter_t iter_{};
  bool done_ = true;
};

// An owning BSON document. Move-only; Copy() makes a deep copy on request.
class Doc {
 public:
  Doc();  // the empty document
  ~Doc();
  // Takes ownership of a document made by the driver (bson_new, bson_copy, ...).
  static Doc Adopt(bson_t* bson);
  static Doc CopyOf(DocView view);

  Doc(Doc&& other) noexcept : bson_(std::exchange(other.bson_, nullptr)) {}
  Doc& operator=(Doc&& other) noexcept;
  Doc(const Doc&) = delete;
  Doc& operator=(const Doc&) = delete;

  Doc Copy() const { return CopyOf(view()); }
  // A moved-from Doc views as the empty document.
  DocView view() const;
  operator DocView() const { return view(); }  // NOLINT: a Doc is usable wherever a view is
  // The driver's document; nullptr after a move.
  const bson_t* bson() const { return bson_; }

 private:
  explicit Doc(bson_t* bson) : bson_(bson) {}
  bson_t* bson_;
};

}  // namespace mongo
