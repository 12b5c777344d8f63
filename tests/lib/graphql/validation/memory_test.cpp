// What validation holds at its peak for documents built to make it hold
// much: the bytes allocated and not yet freed are counted by the replaced
// global operator new of this test binary.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "graphql/language/parser.h"
#include "graphql/validation/specified_rules.h"
#include "harness.h"

namespace {

// Each block carries its size in front, so that delete can count it off.
constexpr size_t kHeader = alignof(std::max_align_t);
std::atomic<int64_t> live_bytes{0};
std::atomic<int64_t> peak_bytes{0};

void* Allocate(size_t size) {
  void* block = std::malloc(size + kHeader);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<size_t*>(block) = size;
  int64_t live = live_bytes.fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
  int64_t peak = peak_bytes.load();
  while (live > peak && !peak_bytes.compare_exchange_weak(peak, live)) {
  }
  return static_cast<char*>(block) + kHeader;
}

void Free(void* pointer) {
  if (pointer == nullptr) return;
  void* block = static_cast<char*>(pointer) - kHeader;
  live_bytes.fetch_sub(static_cast<int64_t>(*static_cast<size_t*>(block)));
  std::free(block);
}

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void operator delete(void* pointer) noexcept { Free(pointer); }
void operator delete[](void* pointer) noexcept { Free(pointer); }
void operator delete(void* pointer, size_t) noexcept { Free(pointer); }
void operator delete[](void* pointer, size_t) noexcept { Free(pointer); }

namespace graphql::validation::testing {
namespace {

// The bytes that validating query held at its peak beyond what was live before.
int64_t PeakBytesOfValidation(const std::string& query) {
  auto document = language::Parse(query);
  EXPECT_TRUE(document.has_value());
  if (!document) return 0;
  const int64_t before = live_bytes.load();
  peak_bytes.store(before);
  auto errors = Validate(TestSchema(), *document);
  EXPECT_FALSE(errors.empty());
  return peak_bytes.load() - before;
}

// Names of 85 bytes: a different field of the same name each time.
std::string LongName(int i) { return "f" + std::to_string(i) + std::string(80, 'x'); }

TEST(ValidationMemoryTest, StaysSmallForHostileDocuments) {
  const struct {
    const char* name;
    std::string query;
  } kCases[] = {
      {"710 different fields under one response name", [] {
         std::string out = "{ dog {";
         for (int i = 0; i < 710; ++i) out += " same: " + LongName(i);
         return out + " } }";
       }()},
      {"a cycle through 10,000 fragments, each also spreading the first", [] {
         std::string out = "{ dog { ...F0 } }";
         for (int i = 0; i < 10000; ++i)
           out += " fragment F" + std::to_string(i) + " on Dog { ...F" + std::to_string((i + 1) % 10000) + " ...F0 }";
         return out;
       }()},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const int64_t peak = PeakBytesOfValidation(c.query);
    EXPECT_LT(peak, 8 << 20);
    RecordProperty(c.name, std::to_string(peak));
  }
}

}  // namespace
}  // namespace graphql::validation::testing
