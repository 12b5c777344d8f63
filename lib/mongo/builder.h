// Building BSON documents, and the stored-value rules of the archive.
//
// Nested documents and arrays are closed by construction: a nested value is
// built inside a callback, and the builder ends it when the callback returns.
//
//   mongo::Builder b;
//   b.Doc("$set", [&](mongo::Builder& set) {
//     set.Str("name", name).Int("size", size).Time("date", date);
//   });
//   mongo::Doc update = std::move(b).Build();
//
// Values are always appended as values: text from clients is never parsed as
// JSON or as operators, so it cannot change the shape of a filter or update.
//
// Stored-value rules (every model writes its records with these):
//   - string: UTF-8 string (Str); boolean: boolean (Bool).
//   - integer (the records' common 64-bit integer): Int, which stores a 32-bit
//     integer when the value lies in [-2147483648, 2147483647], else 64-bit.
//   - a field declared 64-bit (a file size): Int64, always 64-bit.
//   - point in time: Time, a UTC datetime of whole milliseconds since the epoch,
//     the sub-millisecond part cut off (not rounded); the zero Time is stored as
//     -62135596800000 and reads back as the zero Time (DocView::GetTime).
//   - list: an array (Strings, Array); an empty list is an empty array.
//   - nested record: an embedded document (Doc).
//   - absent optional value: null (Optional with an empty std::optional, Null).
//   - keys "left out when empty": pass Empty::kOmit, which skips the key when
//     the value is "", false, 0, the zero Time or an empty list.
//   - fields are written in the order of the calls: append them in the order
//     the record declares them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/time.h"
#include "mongo/doc.h"

namespace mongo {

// Whether an empty value is written (kKeep) or its key left out (kOmit).
enum class Empty { kKeep, kOmit };

class ArrayBuilder;

class Builder {
 public:
  Builder();
  ~Builder();
  Builder(Builder&&) noexcept;
  Builder& operator=(Builder&&) noexcept;
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  Builder& Str(std::string_view key, std::string_view value, Empty empty = Empty::kKeep);
  Builder& Bool(std::string_view key, bool value, Empty empty = Empty::kKeep);
  // The archive's integer: 32-bit when it fits, else 64-bit.
  Builder& Int(std::string_view key, int64_t value, Empty empty = Empty::kKeep);
  Builder& Int32(std::string_view key, int32_t value);
  // Always 64-bit.
  Builder& Int64(std::string_view key, int64_t value, Empty empty = Empty::kKeep);
  Builder& Double(std::string_view key, double value);
  // UTC milliseconds, truncated; the zero Time as -62135596800000.
  Builder& Time(std::string_view key, const base::Time& value, Empty empty = Empty::kKeep);
  Builder& Null(std::string_view key);
  // An array of strings (empty list: empty array, or no key with kOmit).
  Builder& Strings(std::string_view key, std::span<const std::string> values, Empty empty = Empty::kKeep);
  // {key: {$in: values}}: a filter term matching any of the values.
  Builder& In(std::string_view key, std::span<const std::string> values);
  // {key: {$in: [...]}} with the values appended by fill(ArrayBuilder&), for
  // values that are not strings (whole sub-documents, numbers).
  template <class F>
    requires std::is_invocable_v<F&, ArrayBuilder&>
  Builder& In(std::string_view key, F&& fill) {
    return Doc(key, [&](Builder& in) { in.Array("$in", fill); });
  }
  // An embedded copy of an existing document.
  Builder& Doc(std::string_view key, DocView value);
  // An embedded document built by fill(Builder&).
  template <class F>
    requires std::is_invocable_v<F&, Builder&>
  Builder& Doc(std::string_view key, F&& fill) {
    return AppendDocument(key, &Call<F, Builder>, &fill);
  }
  // An array built by fill(ArrayBuilder&).
  template <class F>
    requires std::is_invocable_v<F&, ArrayBuilder&>
  Builder& Array(std::string_view key, F&& fill) {
    return AppendArray(key, &Call<F, ArrayBuilder>, &fill);
  }
  // A copy of another document's value, whatever its type.
  Builder& Value(std::string_view key, const Element& value);

  // An absent value as null, a present one with its typed append (Str, Bool,
  // Int, Double, Time, Strings). T: std::string, bool, int64_t, double,
  // base::Time, std::vector<std::string>.
  template <class T>
  Builder& Optional(std::string_view key, const std::optional<T>& value);

  // The document so far; valid until the next append.
  DocView view() const;
  // Hands out the finished document; the builder is empty afterwards.
  mongo::Doc Build() &&;

 private:
  friend class ArrayBuilder;
  using Callback = void (*)(void* fill, void* builder);
  template <class F, class B>
  static void Call(void* fill, void* builder) {
    (*static_cast<std::remove_reference_t<F>*>(fill))(*static_cast<B*>(builder));
  }
  explicit Builder(bson_t* nested);
  Builder& AppendDocument(std::string_view key, Callback fill, void* context);
  Builder& AppendArray(std::string_view key, Callback fill, void* context);

  bson_t* bson_;  // the document being built (owned_ or a parent's child)
  bool owned_;
};

// Builds an array: the keys "0", "1", ... are given by position.
class ArrayBuilder {
 public:
  ArrayBuilder(const ArrayBuilder&) = delete;
  ArrayBuilder& operator=(const ArrayBuilder&) = delete;

  ArrayBuilder& Str(std::string_view value);
  ArrayBuilder& Bool(bool value);
  ArrayBuilder& Int(int64_t value);  // 32-bit when it fits
  ArrayBuilder& Int32(int32_t value);
  ArrayBuilder& Int64(int64_t value);
  ArrayBuilder& Double(double value);
  ArrayBuilder& Time(const base::Time& value);
  ArrayBuilder& Null();
  ArrayBuilder& Doc(DocView value);
  template <class F>
    requires std::is_invocable_v<F&, Builder&>
  ArrayBuilder& Doc(F&& fill) {
    return AppendDocument(&Builder::Call<F, Builder>, &fill);
  }
  template <class F>
    requires std::is_invocable_v<F&, ArrayBuilder&>
  ArrayBuilder& Array(F&& fill) {
    return AppendArray(&Builder::Call<F, ArrayBuilder>, &fill);
  }
  ArrayBuilder& Value(const Element& value);

 private:
  friend class Builder;
  explicit ArrayBuilder(bson_t* array) : bson_(array) {}
  std::string NextKey();
  ArrayBuilder& AppendDocument(Builder::Callback fill, void* context);
  ArrayBuilder& AppendArray(Builder::Callback fill, void* context);

  bson_t* bson_;
  uint32_t next_ = 0;
};

// One-line forms: mongo::Filter("_id", id) is the document {_id: id}.
mongo::Doc Filter(std::string_view key, std::string_view value);
mongo::Doc Filter(std::string_view key, int64_t value);

}  // namespace mongo
