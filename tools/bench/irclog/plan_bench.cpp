// MakePlan over 100,000 lines of one evening's kind, for each format: spoken
// lines, actions (some worded like events), joins, parts, quits, nick and mode
// changes and the client's notes, as each client writes them by default. Each
// iteration parses, dates and places every line (Europe/Berlin), so the time
// is the import's reading before any request.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cmd/taldex-import/plan.h"

namespace taldex::import {
namespace {

constexpr size_t kLines = 100'000;

// The bodies of one format's lines, after the time stamp, in a repeating order.
struct Shape {
  irclog::Format format;
  std::vector<std::string> bodies;
};

std::vector<Shape> Shapes() {
  return {
      {irclog::Format::kIrssi,
       {"<@Bram> Welcome to the Prancing Pony, traveller.", " * Alice shakes the rain from her cloak.",
        "<+Alice> A room for the night, if you have one.", " * Thorne has kicked the door open",
        "-!- Ren [~ren@198.51.100.7] has joined #tavern", "-!- Ren [~ren@198.51.100.7] has quit [Ping timeout]",
        "-!- mode/#tavern [+v Alice] by ChanServ", "-!- Corin is now known as Corin_away"}},
      {irclog::Format::kHexChat,
       {"<@Bram>\tWelcome to the Prancing Pony, traveller.", "*\tAlice shakes the rain from her cloak.",
        "<Alice>\tA room for the night, if you have one.", "*\tThorne has kicked the door open",
        "*\tRen (~ren@198.51.100.7) has joined", "*\tRen has quit (Ping timeout: 240 seconds)",
        "*\tBram sets channel limit to 10", "*\tUsers on #tavern: @Bram Alice Ren"}},
      {irclog::Format::kMirc,
       {"<@Bram> Welcome to the Prancing Pony, traveller.", "* Alice shakes the rain from her cloak.",
        "<Alice> A room for the night, if you have one.", "* Mira was kicked by her horse",
        "* Ren (~ren@198.51.100.7) has joined #tavern", "* Ren (~ren@198.51.100.7) Quit (Ping timeout)",
        "* ChanServ sets mode: +v Alice", "* Corin is now known as Corin_away"}},
  };
}

// "HH:MM:SS" of the i-th line: one a second from 20:00, so no day passes
// backwards; the header line states the date.
std::string Stamp(size_t i) {
  const size_t seconds = 20 * 3600 + i % (4 * 3600);
  return fmt::format("{:02}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

std::vector<SourceLine> File(const Shape& shape) {
  std::vector<SourceLine> lines;
  lines.reserve(kLines);
  const auto add = [&](std::string text) { lines.push_back({.number = lines.size() + 1, .text = std::move(text)}); };
  for (size_t i = 0; lines.size() < kLines; ++i) {
    const std::string& body = shape.bodies[i % shape.bodies.size()];
    switch (shape.format) {
      case irclog::Format::kIrssi:
        if (i % 14400 == 0) add("--- Day changed Sat Oct 25 2025");
        add(Stamp(i) + " " + body);
        break;
      case irclog::Format::kHexChat:
        if (i == 0) add("**** BEGIN LOGGING AT Sat Oct 25 20:00:00 2025");
        add("Oct 25 " + Stamp(i) + " " + body);
        break;
      default:
        if (i == 0) add("Session Start: Sat Oct 25 20:00:00 2025");
        add("[" + Stamp(i).substr(0, 5) + "] " + body);
        break;
    }
  }
  return lines;
}

void BM_Plan(benchmark::State& state) {
  const Shape shape = Shapes()[static_cast<size_t>(state.range(0))];
  const std::vector<SourceLine> lines = File(shape);
  const PlanOptions options{.format = std::nullopt,
                            .first_date = irclog::Date{2025, 10, 25},
                            .zone = *irclog::Zone::Named("Europe/Berlin"),
                            .events = false,
                            .file_name = ""};
  size_t posts = 0;
  for (auto _ : state) {
    auto plan = MakePlan(lines, options);
    if (!plan) {
      state.SkipWithError(plan.error().message().c_str());
      return;
    }
    posts = plan->posts.size();
    benchmark::DoNotOptimize(plan->posts.data());
  }
  state.SetLabel(std::string(irclog::FormatName(shape.format)) + ", " + std::to_string(posts) + " posts");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(BM_Plan)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace taldex::import

BENCHMARK_MAIN();
