/*
 * Checks the metrics registry through the text it writes and the values it keeps. Most tests build
 * a registry of their own, add families to it, record through the returned references and then
 * compare either the whole output of Expose or a single Value. The references point to what the
 * registry set up, so the registry is declared first and outlives their use. Beyond the layout,
 * the tests pin down escaping, totals that cannot fall, a cap on series per family, and counting
 * from several threads at once.
 */
#include "metrics/registry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace metrics {
namespace {

// Families come out in the order they were added, but series within one are sorted by label
// values: "/" is printed before "/graphql" although it was counted later.
TEST(RegistryTest, WritesEachKindInTheTextFormat) {
  Registry registry;
  Counter& requests = registry.AddCounter("app_requests_total", "Answers sent.", {"route", "status"});
  requests.Add({"/graphql", "200"});
  requests.Add({"/graphql", "200"}, 2);
  requests.Add({"/", "405"});
  // Buckets are cumulative: of 0.1, 0.5 and 3, one is at most 0.1, two are at most 1 and all three
  // fall under +Inf. The sum is 3.6.
  const double bounds[] = {0.1, 1};
  Histogram& latency = registry.AddHistogram("app_seconds", "Time taken.", {"route"}, bounds);
  latency.Observe({"/"}, 0.1);  // a bound is inclusive
  latency.Observe({"/"}, 0.5);
  latency.Observe({"/"}, 3);
  // A gauge takes its samples from a callback; one with no labels is written without braces.
  registry.AddGauge("app_open", "Open now.", {}, [] { return Samples{{{}, 7}}; });
  EXPECT_EQ(registry.Expose(),
            "# HELP app_requests_total Answers sent.\n"
            "# TYPE app_requests_total counter\n"
            "app_requests_total{route=\"/\",status=\"405\"} 1\n"
            "app_requests_total{route=\"/graphql\",status=\"200\"} 3\n"
            "# HELP app_seconds Time taken.\n"
            "# TYPE app_seconds histogram\n"
            "app_seconds_bucket{route=\"/\",le=\"0.1\"} 1\n"
            "app_seconds_bucket{route=\"/\",le=\"1\"} 2\n"
            "app_seconds_bucket{route=\"/\",le=\"+Inf\"} 3\n"
            "app_seconds_sum{route=\"/\"} 3.6\n"
            "app_seconds_count{route=\"/\"} 3\n"
            "# HELP app_open Open now.\n"
            "# TYPE app_open gauge\n"
            "app_open 7\n");
}

TEST(RegistryTest, EscapesLabelValuesAndHelp) {
  Registry registry;
  Counter& counter = registry.AddCounter("app_total", "Back\\slash and\nbreak.", {"name"});
  counter.Add({"a\"b\\c\nd"});
  EXPECT_EQ(registry.Expose(),
            "# HELP app_total Back\\\\slash and\\nbreak.\n"
            "# TYPE app_total counter\n"
            "app_total{name=\"a\\\"b\\\\c\\nd\"} 1\n");
}

TEST(RegistryTest, CountersNeverGoDown) {
  Registry registry;
  Counter& counter = registry.AddCounter("app_total", "x", {});
  counter.Add({}, 2);
  counter.Add({}, -1);
  // Comparisons with NaN are false, so a test for negative amounts alone would let it in, and the
  // total would stay NaN from then on.
  counter.Add({}, std::nan(""));
  EXPECT_EQ(counter.Value({}), 2);
}

// A client that sends a new label value with every request must not make the
// process keep a series per request.
TEST(RegistryTest, LabelSetsPastTheBoundShareOneSeries) {
  Registry registry;
  Counter& counter = registry.AddCounter("app_total", "x", {"path"});
  const double bounds[] = {1};
  Histogram& histogram = registry.AddHistogram("app_seconds", "x", {"path"}, bounds);
  // The first kMaxSeriesPerFamily paths get their own series, and the remaining 500 go into the
  // shared one.
  const size_t sent = kMaxSeriesPerFamily + 500;
  for (size_t i = 0; i < sent; ++i) {
    counter.Add({"/p" + std::to_string(i)});
    histogram.Observe({"/p" + std::to_string(i)}, 0.5);
  }
  counter.Add({"/p0"});  // a known set still counts as itself
  const std::string text = registry.Expose();
  size_t counter_lines = 0;
  // The newline and the brace tie each match to the start of a sample line, so HELP and TYPE lines
  // are not counted.
  for (size_t at = text.find("\napp_total{"); at != std::string::npos; at = text.find("\napp_total{", at + 1))
    ++counter_lines;
  // One more than the bound, for the shared series.
  EXPECT_EQ(counter_lines, kMaxSeriesPerFamily + 1);
  EXPECT_EQ(counter.Value({"/p0"}), 2);
  EXPECT_EQ(counter.Value({std::string(kOverflowLabel)}), 500);
  EXPECT_NE(text.find("app_seconds_count{path=\"other\"} 500\n"), std::string::npos);
}

TEST(RegistryTest, CountsFromManyThreads) {
  Registry registry;
  Counter& counter = registry.AddCounter("app_total", "x", {"kind"});
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) counter.Add({"a"});
    });
  // All threads must be done before the total is read; 8 threads of 1000 additions make 8000, and
  // a lost update would show as less.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter.Value({"a"}), 8000);
}

TEST(RegistryTest, FormatsNumbersAsTheFormatReadsThem) {
  EXPECT_EQ(FormatValue(1), "1");
  EXPECT_EQ(FormatValue(0.25), "0.25");
  EXPECT_EQ(FormatValue(std::numeric_limits<double>::infinity()), "+Inf");
  EXPECT_EQ(FormatValue(-std::numeric_limits<double>::infinity()), "-Inf");
  EXPECT_EQ(FormatValue(std::nan("")), "NaN");
}

}  // namespace
}  // namespace metrics
