// The result tree of one request: compact values in an arena that the request
// fills on its executor thread, written out as JSON at the end. Building it
// costs a bump of a pointer per value, and the tree goes away as one block.
#pragma once

#include <boost/json/value.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace graphql::detail {

// A bump allocator; memory stays until the arena goes. Its blocks come from
// and go back to a process-wide cache, so a request does not touch fresh pages.
class Arena {
 public:
  Arena() = default;
  ~Arena();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  void* Allocate(size_t bytes, size_t align = alignof(std::max_align_t));
  template <class T>
  T* AllocateArray(size_t count) {
    return static_cast<T*>(Allocate(sizeof(T) * (count == 0 ? 1 : count), alignof(T)));
  }
  // A copy of text in the arena (not terminated).
  const char* Copy(std::string_view text);
  // Bytes handed out so far.
  size_t used() const { return used_; }

 private:
  std::vector<char*> blocks_;       // of kBlockSize bytes, from the cache
  std::vector<std::unique_ptr<char[]>> large_;  // oversized single allocations
  char* next_ = nullptr;
  size_t left_ = 0;
  size_t used_ = 0;
  // Blocks stay below the size at which malloc maps fresh pages per request.
  static constexpr size_t kBlockSize = 64 * 1024;
};

struct ResultField;

struct ResultValue {
  enum Kind : uint8_t { kNull, kBool, kInt, kFloat, kString, kObject, kList };
  Kind kind = kNull;
  bool boolean = false;
  uint32_t size = 0;  // string length, field count or item count
  union {
    int64_t integer = 0;
    double number;
    const char* text;
    ResultField* fields;
    ResultValue* items;
  };
};

struct ResultField {
  // The key as JSON text with its colon, e.g. `"name":`.
  const char* key;
  uint32_t key_size;
  ResultValue value;
};

// `"key":` in the arena, for ResultField::key.
const char* RenderKey(std::string_view key, Arena& arena, uint32_t* size);

struct ResultTree {
  Arena arena;
  ResultValue root;
  // The wrapper objects whose strings the tree refers to without copying.
  std::vector<std::shared_ptr<const void>> keep;
};

// Appends value as JSON text.
void WriteJSON(const ResultValue& value, std::string& out);
// Appends text as a JSON string literal.
void WriteJSONString(std::string_view text, std::string& out);
// The value as a Boost.JSON value (a copy).
boost::json::value ToJSONValue(const ResultValue& value);
// A JSON value copied into the tree's arena.
ResultValue FromJSONValue(const boost::json::value& value, Arena& arena);

}  // namespace graphql::detail
