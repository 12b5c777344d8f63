// The request loader's look-ups as a page of logs makes them, over a batch
// function that answers from memory (no database), so only the loader's own
// work shows:
//
//   BM_CharactersOfLogs/shared   each of 100 logs looks up its 5 characters
//                                with SharedCharacters (what the resolvers use)
//   BM_CharactersOfLogs/copied   the same with Characters, a copy per look-up
//
// Each iteration is one request: a fresh loader, 100 list look-ups of 5 IDs
// out of 50 characters, one batch, every list read.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "api/loader/loader.h"

namespace taldex::api::loader {
namespace {

constexpr int kLogs = 100;
constexpr int kPerLog = 5;
constexpr int kCharacters = 50;

character::Character MakeCharacter(int i) {
  const std::string n = std::to_string(i);
  return {"C" + n, {"Nick" + n, "Other" + n + "_away"}, "Character Number " + n, "Character", "player" + n,
          "A longer description of character " + n + ", of the kind a player writes for the archive."};
}

std::vector<NamedLoader> MemoryLoaders() {
  return {{"Character.id", [](const std::vector<std::string>& ids) -> base::Result<std::vector<base::Result<Record>>> {
             std::vector<base::Result<Record>> out;
             out.reserve(ids.size());
             for (const std::string& id : ids) out.emplace_back(Record(MakeCharacter(std::stoi(id.substr(1)))));
             return out;
           }}};
}

std::vector<std::vector<std::string>> IDsOfLogs() {
  std::vector<std::vector<std::string>> logs(kLogs);
  for (int l = 0; l < kLogs; ++l)
    for (int c = 0; c < kPerLog; ++c) logs[l].push_back("C" + std::to_string((l * 7 + c * 3) % kCharacters));
  return logs;
}

template <bool kShared>
void BM_CharactersOfLogs(benchmark::State& state) {
  const auto logs = IDsOfLogs();
  for (auto _ : state) {
    auto loader = Loader::WithLoaders(MemoryLoaders());
    size_t names = 0;
    if constexpr (kShared) {
      std::vector<graphql::Deferred<std::vector<std::shared_ptr<const character::Character>>>> pending;
      for (const auto& ids : logs) pending.push_back(loader->SharedCharacters("id", ids));
      for (auto& p : pending)
        for (const auto& c : p.Wait().value()) names += c->Name.size();
    } else {
      std::vector<graphql::Deferred<std::vector<character::Character>>> pending;
      for (const auto& ids : logs) pending.push_back(loader->Characters("id", ids));
      for (auto& p : pending)
        for (const auto& c : p.Wait().value()) names += c.Name.size();
    }
    benchmark::DoNotOptimize(names);
  }
  state.SetItemsProcessed(state.iterations() * kLogs * kPerLog);
}
BENCHMARK(BM_CharactersOfLogs<true>)->Name("BM_CharactersOfLogs/shared");
BENCHMARK(BM_CharactersOfLogs<false>)->Name("BM_CharactersOfLogs/copied");

}  // namespace
}  // namespace taldex::api::loader

BENCHMARK_MAIN();
