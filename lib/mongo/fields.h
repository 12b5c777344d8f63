// Reading a stored record into its struct, one member per key:
//
//   Log log;
//   mongo::FieldReader read(doc);
//   read.Required("_id", log.ID).Optional("title", log.Title).Optional("open", log.Open);
//   if (auto status = read.status(); !status) return base::Fail(status.error());
//   return log;
//
// Reading stops at the first key that fails: later calls leave their members
// alone, and status() gives that key's error (which names the key). Members
// are std::string, bool, int64_t, double, base::Time or std::vector<std::string>.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/result.h"
#include "base/time.h"
#include "mongo/doc.h"

namespace mongo {

class FieldReader {
 public:
  // Indexes the document's top-level keys in one pass, so each member read
  // afterwards compares keys instead of walking the document again.
  explicit FieldReader(DocView doc);

  // The key must hold a value of the member's type: kMissingKey when it is
  // absent, kWrongType for another type (null included).
  template <class T>
  FieldReader& Required(std::string_view key, T& member) {
    if (!status_) return *this;
    auto element = Lookup(key);
    if (!element) {
      status_ = base::Fail(MissingKey(key));
      return *this;
    }
    Read(*element, member);
    return *this;
  }

  // An absent key or a null reads as T{} (keys left out when empty); another
  // type is kWrongType.
  template <class T>
  FieldReader& Optional(std::string_view key, T& member) {
    if (!status_) return *this;
    auto element = Lookup(key);
    if (!element || element->IsNull()) {
      member = T{};
      return *this;
    }
    Read(*element, member);
    return *this;
  }

  // Success, or the error of the first key that failed.
  const base::Status& status() const { return status_; }

 private:
  // The first element under key, as DocView::Find gives it.
  std::optional<Element> Lookup(std::string_view key) const;
  static base::Error MissingKey(std::string_view key);

  void Read(const Element& element, std::string& member) {
    auto text = element.AsStringView();
    if (text) member.assign(*text); else status_ = base::Fail(std::move(text.error()));
  }
  template <class T>
  void Read(const Element& element, T& member) {
    base::Result<T> value = [&] {
      if constexpr (std::is_same_v<T, bool>) return element.AsBool();
      else if constexpr (std::is_same_v<T, int64_t>) return element.AsInt();
      else if constexpr (std::is_same_v<T, double>) return element.AsDouble();
      else if constexpr (std::is_same_v<T, base::Time>) return element.AsTime();
      else if constexpr (std::is_same_v<T, std::vector<std::string>>) return element.AsStrings();
      else static_assert(!sizeof(T), "FieldReader: unsupported member type");
    }();
    if (value) {
      member = std::move(*value);
    } else {
      status_ = base::Fail(std::move(value.error()));
    }
  }

  struct Key {
    const char* name;
    uint32_t size;
    bson_iter_t iter;
  };
  // Records read by the models hold a handful of keys; a document with more
  // than fit here is searched the slow way for the rest.
  static constexpr size_t kIndexedKeys = 16;

  DocView doc_;
  Key keys_[kIndexedKeys];
  size_t indexed_ = 0;
  bool complete_ = true;  // every key of the document is in keys_
  base::Status status_;
};

}  // namespace mongo
