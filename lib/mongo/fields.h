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

#include <cstdint>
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
  explicit FieldReader(DocView doc) : doc_(doc) {}

  // The key must hold a value of the member's type: kMissingKey when it is
  // absent, kWrongType for another type (null included).
  template <class T>
  FieldReader& Required(std::string_view key, T& member) {
    if (status_) Assign(Get<T>(key), member);
    return *this;
  }

  // An absent key or a null reads as T{} (keys left out when empty); another
  // type is kWrongType.
  template <class T>
  FieldReader& Optional(std::string_view key, T& member) {
    if (status_) Assign(doc_.GetOr<T>(key, T{}), member);
    return *this;
  }

  // Success, or the error of the first key that failed.
  const base::Status& status() const { return status_; }

 private:
  template <class T>
  base::Result<T> Get(std::string_view key) const {
    if constexpr (std::is_same_v<T, std::string>) return doc_.GetString(key);
    else if constexpr (std::is_same_v<T, bool>) return doc_.GetBool(key);
    else if constexpr (std::is_same_v<T, int64_t>) return doc_.GetInt(key);
    else if constexpr (std::is_same_v<T, double>) return doc_.GetDouble(key);
    else if constexpr (std::is_same_v<T, base::Time>) return doc_.GetTime(key);
    else if constexpr (std::is_same_v<T, std::vector<std::string>>) return doc_.GetStrings(key);
    else static_assert(!sizeof(T), "FieldReader: unsupported member type");
  }

  template <class T>
  void Assign(base::Result<T> value, T& member) {
    if (value) {
      member = std::move(*value);
    } else {
      status_ = base::Fail(std::move(value.error()));
    }
  }

  DocView doc_;
  base::Status status_;
};

}  // namespace mongo
