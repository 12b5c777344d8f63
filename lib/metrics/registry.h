// Metrics of the process in the Prometheus text exposition format, version
// 0.0.4 (https://prometheus.io/docs/instrumenting/exposition_formats/).
//
//   metrics::Registry registry;
//   auto& requests = registry.AddCounter("app_requests_total", "Requests answered.", {"route", "status"});
//   requests.Add({"/graphql", "200"});
//   auto& latency = registry.AddHistogram("app_request_duration_seconds", "Time to answer.", {"route"},
//                                         metrics::kLatencyBuckets);
//   latency.Observe({"/graphql"}, 0.012);
//   registry.AddGauge("app_connections_open", "Open connections.", {}, [] { return Samples{{{}, 3}}; });
//   std::string text = registry.Expose();
//
// Counters and histograms are safe to update from any thread; each family has
// its own lock, held only to find a series and add to it. Gauges are read by
// their callback when the text is written. Names and label names are the
// caller's literals and must follow the format's rules; label values may be
// anything and are escaped.
//
// A family keeps at most kMaxSeriesPerFamily label sets: a label value that a
// client chooses must never make the process keep one series per request. Past
// the bound, every label value of a new set counts as kOverflowLabel, so the
// totals stay right and one more series holds the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace metrics {

inline constexpr size_t kMaxSeriesPerFamily = 1000;
inline constexpr std::string_view kOverflowLabel = "other";

// Upper bounds in seconds for the time of requests and database commands.
inline constexpr double kLatencyBuckets[] = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                             0.1,   0.25,   0.5,   1,    2.5,   5, 10};

using LabelValues = std::vector<std::string>;

// One value of a gauge with its label values.
struct Sample {
  LabelValues labels;
  double value = 0;
};
using Samples = std::vector<Sample>;

class Family {
 public:
  Family(std::string name, std::string help, std::vector<std::string> label_names);
  virtual ~Family() = default;
  // The family's lines: HELP, TYPE and its samples.
  virtual void Write(std::string& out) const = 0;

 protected:
  // The key of labels, or of the overflow set once the bound is reached;
  // called with mutex_ held. known tells whether the key has a series already.
  LabelValues Bounded(std::span<const std::string> labels, bool known) const;
  void WriteHead(std::string& out, std::string_view type) const;
  void WriteSample(std::string& out, std::string_view suffix, const LabelValues& labels, double value,
                   std::string_view extra_name = {}, std::string_view extra_value = {}) const;

  std::string name_;
  std::string help_;
  std::vector<std::string> label_names_;
  mutable std::mutex mutex_;
  size_t series_ = 0;
};

class Counter final : public Family {
 public:
  using Family::Family;
  // Adds delta (at least 0) to the series of labels, one value per label name.
  void Add(const LabelValues& labels, double delta = 1);
  // The value of the series of labels (0 when it has none).
  double Value(const LabelValues& labels) const;
  void Write(std::string& out) const override;

 private:
  std::map<LabelValues, double> values_;
};

class Histogram final : public Family {
 public:
  Histogram(std::string name, std::string help, std::vector<std::string> label_names, std::span<const double> bounds);
  void Observe(const LabelValues& labels, double value);
  void Write(std::string& out) const override;

 private:
  struct Series {
    std::vector<uint64_t> counts;  // per bound, not cumulative; the last is above every bound
    double sum = 0;
    uint64_t count = 0;
  };
  std::vector<double> bounds_;
  std::map<LabelValues, Series> series_map_;
};

// A gauge, or a counter that someone else keeps, read by its callback.
class Gauge final : public Family {
 public:
  using Read = std::function<Samples()>;
  Gauge(std::string name, std::string help, std::vector<std::string> label_names, Read read,
        std::string_view type = "gauge");
  void Write(std::string& out) const override;

 private:
  Read read_;
  std::string_view type_;
};

class Registry {
 public:
  Counter& AddCounter(std::string name, std::string help, std::vector<std::string> label_names);
  Histogram& AddHistogram(std::string name, std::string help, std::vector<std::string> label_names,
                          std::span<const double> bounds);
  void AddGauge(std::string name, std::string help, std::vector<std::string> label_names, Gauge::Read read);
  // A counter whose values read gives (they never go down).
  void AddCounterReader(std::string name, std::string help, std::vector<std::string> label_names, Gauge::Read read);
  // Every family, in the order they were added.
  std::string Expose() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Family>> families_;
};

// The content type of Expose's text.
inline constexpr std::string_view kContentType = "text/plain; version=0.0.4; charset=utf-8";

// Helpers for the text: a label value with \, " and line feeds escaped, and a
// number as the format writes it ("+Inf", "NaN", shortest round-trip digits).
std::string EscapeLabelValue(std::string_view value);
std::string FormatValue(double value);

}  // namespace metrics
