/*
 * Keeps results in arena memory, writes them as JSON text and converts them to and from
 * boost::json values. Arena moves a pointer through fixed-size blocks that return to a
 * process-wide cache when the arena ends, so keys, strings and arrays placed there must not be
 * used after it. RenderKey stores an object key as an escaped literal with its colon; Writer then
 * copies it unchanged, and ToJSONValue parses it back. Writer appends to the caller's string,
 * whose length is right only once the Writer is destroyed.
 */
#include "graphql/execution/response.h"

#include <boost/json/parse.hpp>

#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>

namespace graphql::detail {

namespace {

// Free arena blocks kept for the next requests (at most kMaxCached).
class BlockCache {
 public:
  static constexpr size_t kMaxCached = 512;  // 32 MiB

  // The size counts only when a new block is made: a cached block is returned whatever was asked
  // for, so callers must all pass the same size, as Arena::Allocate does with kBlockSize.
  char* Take(size_t size) {
    {
      std::lock_guard lock(mutex_);
      if (!free_.empty()) {
        char* block = free_.back();
        free_.pop_back();
        return block;
      }
    }
    return new char[size];  // left uninitialised on purpose
  }

  void Give(char* block) {
    {
      std::lock_guard lock(mutex_);
      if (free_.size() < kMaxCached) {
        free_.push_back(block);
        return;
      }
    }
    delete[] block;
  }

 private:
  std::mutex mutex_;
  std::vector<char*> free_;
};

BlockCache& Blocks() {
  static BlockCache* cache = new BlockCache();  // never destroyed: arenas may outlive static destruction
  return *cache;
}

}  // namespace

// Only memory is released: no destructors run for what was built in the blocks. Oversized
// allocations in large_ are freed by their owning pointers and bypass the cache, whose blocks must
// have one size.
Arena::~Arena() {
  for (char* block : blocks_) Blocks().Give(block);
}

// Returns uninitialised memory; align must be a power of two, since the padding is found by
// masking. With align 8 and an address 5 past a multiple of 8 it is (8 - 5) & 7 = 3; on an aligned
// address the outer mask turns 8 into 0.
void* Arena::Allocate(size_t bytes, size_t align) {
  size_t padding = (align - (reinterpret_cast<uintptr_t>(next_) & (align - 1))) & (align - 1);
  if (next_ == nullptr || padding + bytes > left_) {
    // Too big for a block at worst alignment: it gets memory of its own, with align spare bytes
    // for shifting the start. next_ and left_ stay as they are, so the current block goes on
    // serving smaller requests.
    if (bytes + align > kBlockSize) {
      large_.emplace_back(new char[bytes + align]);
      char* start = large_.back().get();
      size_t shift = (align - (reinterpret_cast<uintptr_t>(start) & (align - 1))) & (align - 1);
      used_ += bytes;
      return start + shift;
    }
    blocks_.push_back(Blocks().Take(kBlockSize));
    next_ = blocks_.back();
    left_ = kBlockSize;
    padding = (align - (reinterpret_cast<uintptr_t>(next_) & (align - 1))) & (align - 1);
  }
  char* out = next_ + padding;
  next_ = out + bytes;
  left_ -= padding + bytes;
  used_ += bytes;
  return out;
}

const char* Arena::Copy(std::string_view text) {
  if (text.empty()) return "";
  char* out = static_cast<char*>(Allocate(text.size(), 1));
  std::memcpy(out, text.data(), text.size());
  return out;
}

namespace {

// Whether any of the 8 bytes needs escaping: below 0x20, '"' or '\\'.
bool NeedsEscape(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHighs = 0x8080808080808080ULL;
  // Subtracting 0x20 sets the high bit of a smaller byte: 0x1F becomes 0xFF. Masking with ~word
  // drops bytes that had the high bit already, such as those of UTF-8 sequences. A borrow can
  // spill into the next byte, but only out of one that is itself a hit, so the answer for the
  // whole word stays right.
  uint64_t below_space = (word - kOnes * 0x20) & ~word;
  uint64_t quote = word ^ (kOnes * '"');
  uint64_t backslash = word ^ (kOnes * '\\');
  uint64_t quotes = (quote - kOnes) & ~quote;
  uint64_t backslashes = (backslash - kOnes) & ~backslash;
  return ((below_space | quotes | backslashes) & kHighs) != 0;
}

// Writes JSON into a string through a raw cursor: one capacity check per
// value instead of one per character.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out), used_(out.size()) {
    Grow(out.capacity() > used_ ? out.capacity() - used_ : 256);
  }
  ~Writer() { out_.resize(static_cast<size_t>(p_ - out_.data())); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  [[gnu::always_inline]] void Reserve(size_t bytes) {
    if (static_cast<size_t>(end_ - p_) < bytes) [[unlikely]]
      Grow(bytes);
  }
  // Put doesn't check for room: an earlier Reserve must cover all bytes written up to the next
  // one.
  [[gnu::always_inline]] void Put(char c) { *p_++ = c; }
  [[gnu::always_inline]] void Put(const char* text, size_t size) {
    // Keys and most values are short: copied inline, not by a call.
    if (size <= 16)
      CopyShort(p_, text, size);
    else
      std::memcpy(p_, text, size);
    p_ += size;
  }

  // Two overlapping words cover 4 to 16 bytes; nothing outside [to, to + size) is touched.
  [[gnu::always_inline]] static void CopyShort(char* to, const char* from, size_t size) {
    if (size >= 8) {
      uint64_t head, tail;
      std::memcpy(&head, from, 8);
      std::memcpy(&tail, from + size - 8, 8);
      std::memcpy(to, &head, 8);
      std::memcpy(to + size - 8, &tail, 8);
    } else if (size >= 4) {
      uint32_t head, tail;
      std::memcpy(&head, from, 4);
      std::memcpy(&tail, from + size - 4, 4);
      std::memcpy(to, &head, 4);
      std::memcpy(to + size - 4, &tail, 4);
    } else if (size > 0) {
      // One to three bytes without a loop: size 2 writes indexes 0, 1, 1 and size 3 writes 0, 1,
      // 2.
      to[0] = from[0];
      to[size / 2] = from[size / 2];
      to[size - 1] = from[size - 1];
    }
  }

  void Value(const ResultValue& value) {
    switch (value.kind) {
      case ResultValue::kNull:
        Reserve(4);
        Put("null", 4);
        return;
      case ResultValue::kBool:
        Reserve(5);
        if (value.boolean)
          Put("true", 4);
        else
          Put("false", 5);
        return;
      case ResultValue::kInt:
        Reserve(24);
        p_ = std::to_chars(p_, end_, value.integer).ptr;
        return;
      case ResultValue::kFloat:
        // Shortest text that reads back as the same double; values are finite.
        Reserve(32);
        if (!Hundredths(value.number)) p_ = std::to_chars(p_, end_, value.number).ptr;
        return;
      case ResultValue::kString:
        String(std::string_view(value.text, value.size));
        return;
      case ResultValue::kObject:
        Reserve(2);
        Put('{');
        for (uint32_t i = 0; i < value.size; ++i) {
          const ResultField& field = value.fields[i];
          // Room for the comma and the key. The nested Value reserves for itself and may use up
          // what was left, hence the separate Reserve before the closing brace.
          Reserve(field.key_size + 1);
          if (i > 0) Put(',');
          Put(field.key, field.key_size);
          Value(field.value);
        }
        Reserve(1);
        Put('}');
        return;
      case ResultValue::kList:
        Reserve(2);
        Put('[');
        for (uint32_t i = 0; i < value.size; ++i) {
          if (i > 0) {
            Reserve(1);
            Put(',');
          }
          Value(value.items[i]);
        }
        Reserve(1);
        Put(']');
        return;
    }
  }

  // Writes a number with one or two decimals below 2^40 (prices, scores:
  // 1000.25) as the digits it is made of, which is the text to_chars gives
  // (the only such decimal that reads back as this double, and shorter than
  // its exponent form), without to_chars's search. False for any other number.
  bool Hundredths(double number) {
    // 1000.25 gives 100025, which passes the tests and is written as 1000, a point, 2 and 5. 1.1
    // gives 110.00000000000001, which isn't whole, so it is left to to_chars.
    const double scaled = number * 100;
    // The comparison is negated so that NaN fails too. Below 2^40 the scaled value stays under
    // 2^47, so the cast to int64_t is exact.
    if (!(std::fabs(number) < 0x1p40) || scaled != std::trunc(scaled)) return false;
    const int64_t hundredths = static_cast<int64_t>(scaled);
    // Dividing back rejects a double whose product was merely rounded to a whole number.
    if (hundredths % 100 == 0 || static_cast<double>(hundredths) / 100 != number) return false;
    uint64_t magnitude = hundredths < 0 ? static_cast<uint64_t>(-hundredths) : static_cast<uint64_t>(hundredths);
    // The sign is written apart, since the whole part of -0.5 is 0 and would lose it.
    if (hundredths < 0) Put('-');
    p_ = std::to_chars(p_, end_, magnitude / 100).ptr;
    Put('.');
    const unsigned fraction = static_cast<unsigned>(magnitude % 100);
    Put(static_cast<char>('0' + fraction / 10));
    if (fraction % 10 != 0) Put(static_cast<char>('0' + fraction % 10));
    return true;
  }

  void String(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    Reserve(text.size() * 6 + 2);
    Put('"');
    size_t i = 0;
    // Plain text goes by words of 8 bytes.
    while (i + 8 <= text.size()) {
      uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      // The words passed so far are not copied yet: run starts at 0, so the first Put of a run
      // takes them along. From this word on the text is scanned byte by byte.
      if (NeedsEscape(word)) break;
      i += 8;
    }
    size_t run = 0;
    for (; i < text.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      if (c >= 0x20 && c != '"' && c != '\\') continue;
      Put(text.data() + run, i - run);
      run = i + 1;
      Put('\\');
      switch (c) {
        case '"': Put('"'); break;
        case '\\': Put('\\'); break;
        case '\n': Put('n'); break;
        case '\r': Put('r'); break;
        case '\t': Put('t'); break;
        case '\b': Put('b'); break;
        case '\f': Put('f'); break;
        default:
          Put("u00", 3);
          Put(kHex[c >> 4]);
          Put(kHex[c & 15]);
      }
    }
    Put(text.data() + run, text.size() - run);
    Put('"');
  }

 private:
  [[gnu::noinline]] void Grow(size_t bytes) {
    // The string's size is the room, not the text, so the length comes from the cursor. Only in
    // the constructor's call, with p_ still null, is it the length the string came with.
    size_t used = p_ == nullptr ? used_ : static_cast<size_t>(p_ - out_.data());
    size_t size = std::max(out_.size() * 2, used + bytes + 64);
    // Capacity without zeroing: every byte up to the cursor gets written.
    out_.resize_and_overwrite(size, [](char*, size_t n) { return n; });
    // The string may have moved to another buffer, so both pointers are set again.
    p_ = out_.data() + used;
    end_ = out_.data() + out_.size();
  }

  std::string& out_;
  size_t used_;
  char* p_ = nullptr;
  char* end_ = nullptr;
};

}  // namespace

const char* RenderKey(std::string_view key, Arena& arena, uint32_t* size) {
  std::string rendered;
  // The Writer inside is gone when this returns, so the string has its true length before the
  // colon is appended.
  WriteJSONString(key, rendered);
  rendered += ':';
  *size = static_cast<uint32_t>(rendered.size());
  return arena.Copy(rendered);
}

void WriteJSONString(std::string_view text, std::string& out) {
  Writer writer(out);
  writer.String(text);
}

void WriteJSON(const ResultValue& value, std::string& out) {
  Writer writer(out);
  writer.Value(value);
}

boost::json::value ToJSONValue(const ResultValue& value) {
  switch (value.kind) {
    case ResultValue::kNull: return nullptr;
    case ResultValue::kBool: return value.boolean;
    case ResultValue::kInt: return value.integer;
    case ResultValue::kFloat: return value.number;
    case ResultValue::kString: return boost::json::string_view(value.text, value.size);
    case ResultValue::kObject: {
      boost::json::object out;
      out.reserve(value.size);
      for (uint32_t i = 0; i < value.size; ++i) {
        // The rendered key is a JSON string literal and a colon.
        std::string_view rendered(value.fields[i].key, value.fields[i].key_size - 1);
        // Parsing undoes the escapes. If a key occurs twice, emplace keeps the first member.
        boost::json::value key = boost::json::parse(rendered);
        out.emplace(key.as_string(), ToJSONValue(value.fields[i].value));
      }
      return out;
    }
    case ResultValue::kList: {
      boost::json::array out;
      out.reserve(value.size);
      for (uint32_t i = 0; i < value.size; ++i) out.push_back(ToJSONValue(value.items[i]));
      return out;
    }
  }
  return nullptr;
}

// Strings and keys are copied into the arena, so the result doesn't depend on value staying alive.
ResultValue FromJSONValue(const boost::json::value& value, Arena& arena) {
  ResultValue out;
  switch (value.kind()) {
    case boost::json::kind::null: break;
    case boost::json::kind::bool_:
      out.kind = ResultValue::kBool;
      out.boolean = value.get_bool();
      break;
    case boost::json::kind::int64:
      out.kind = ResultValue::kInt;
      out.integer = value.get_int64();
      break;
    case boost::json::kind::uint64:
      // An unsigned value becomes a double, which is exact up to 2^53 and may be rounded beyond.
      out.kind = ResultValue::kFloat;
      out.number = static_cast<double>(value.get_uint64());
      break;
    case boost::json::kind::double_:
      out.kind = ResultValue::kFloat;
      out.number = value.get_double();
      break;
    case boost::json::kind::string: {
      std::string_view text = value.get_string();
      out.kind = ResultValue::kString;
      out.text = arena.Copy(text);
      out.size = static_cast<uint32_t>(text.size());
      break;
    }
    case boost::json::kind::array: {
      const auto& array = value.get_array();
      out.kind = ResultValue::kList;
      out.size = static_cast<uint32_t>(array.size());
      out.items = arena.AllocateArray<ResultValue>(array.size());
      // Elements are constructed in place while the recursion allocates from the same arena;
      // blocks never move, so out.items stays valid.
      for (size_t i = 0; i < array.size(); ++i) new (&out.items[i]) ResultValue(FromJSONValue(array[i], arena));
      break;
    }
    case boost::json::kind::object: {
      const auto& object = value.get_object();
      out.kind = ResultValue::kObject;
      out.size = static_cast<uint32_t>(object.size());
      out.fields = arena.AllocateArray<ResultField>(object.size());
      size_t i = 0;
      for (const auto& member : object) {
        uint32_t key_size = 0;
        const char* key = RenderKey(member.key(), arena, &key_size);
        new (&out.fields[i++]) ResultField{key, key_size, FromJSONValue(member.value(), arena)};
      }
      break;
    }
  }
  return out;
}

}  // namespace graphql::detail
