/*
 * Keeps counters, histograms and callback-backed gauges, and writes them in the Prometheus text
 * format. Counters and histograms store one series per combination of label values, each family
 * under its own lock, while gauges store nothing and ask their callback at each exposition.
 * Bounded caps the stored series, so unforeseen label values cannot grow memory without end.
 * Expose takes the registry's lock first and the families take theirs inside it, an order that new
 * code has to keep.
 */
#include "metrics/registry.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace metrics {

namespace {

// HELP texts escape backslashes and line feeds only.
std::string EscapeHelp(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

}  // namespace

// Label values stand between double quotes, so a raw quote would end the value early and a raw
// line feed would split the sample.
std::string EscapeLabelValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

std::string FormatValue(double value) {
  // fmt would write "nan" and "inf", but the text format spells them NaN, +Inf and -Inf.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  return fmt::format("{}", value);
}

Family::Family(std::string name, std::string help, std::vector<std::string> label_names)
    : name_(std::move(name)), help_(std::move(help)), label_names_(std::move(label_names)) {}

// Call with the family's lock held, as it reads series_. The key gets one value per label name:
// missing ones become empty, surplus ones are dropped. At the limit, known series keep counting
// and new combinations share one overflow series, which itself comes on top of the limit.
LabelValues Family::Bounded(std::span<const std::string> labels, bool known) const {
  LabelValues key(labels.begin(), labels.end());
  key.resize(label_names_.size());
  if (known || series_ < kMaxSeriesPerFamily) return key;
  return LabelValues(label_names_.size(), std::string(kOverflowLabel));
}

void Family::WriteHead(std::string& out, std::string_view type) const {
  out += fmt::format("# HELP {} {}\n# TYPE {} {}\n", name_, EscapeHelp(help_), name_, type);
}

void Family::WriteSample(std::string& out, std::string_view suffix, const LabelValues& labels, double value,
                         std::string_view extra_name, std::string_view extra_value) const {
  out += name_;
  out += suffix;
  if (!label_names_.empty() || !extra_name.empty()) {
    out += '{';
    bool first = true;
    auto pair = [&](std::string_view name, std::string_view label) {
      if (!first) out += ',';
      first = false;
      out += fmt::format("{}=\"{}\"", name, EscapeLabelValue(label));
    };
    for (size_t i = 0; i < label_names_.size(); ++i) pair(label_names_[i], labels[i]);
    if (!extra_name.empty()) pair(extra_name, extra_value);
    out += '}';
  }
  out += ' ';
  out += FormatValue(value);
  out += '\n';
}

void Counter::Add(const LabelValues& labels, double delta) {
  if (!(delta >= 0)) return;  // a counter never goes down (NaN neither)
  std::lock_guard lock(mutex_);
  // Lookup, limit check and insertion share one lock, so two threads cannot both take the last
  // free series.
  LabelValues key = Bounded(labels, values_.contains(labels));
  auto [it, added] = values_.try_emplace(std::move(key), 0.0);
  if (added) ++series_;
  it->second += delta;
}

double Counter::Value(const LabelValues& labels) const {
  std::lock_guard lock(mutex_);
  // Reading creates no series: labels without one of their own, also those counted under the
  // overflow label, give 0.
  auto it = values_.find(labels);
  return it == values_.end() ? 0 : it->second;
}

void Counter::Write(std::string& out) const {
  WriteHead(out, "counter");
  std::lock_guard lock(mutex_);
  for (const auto& [labels, value] : values_) WriteSample(out, "", labels, value);
}

Histogram::Histogram(std::string name, std::string help, std::vector<std::string> label_names,
                     std::span<const double> bounds)
    : Family(std::move(name), std::move(help), std::move(label_names)), bounds_(bounds.begin(), bounds.end()) {
  // Both the binary search in Observe and the running totals in Write need ascending bounds.
  std::sort(bounds_.begin(), bounds_.end());
}

void Histogram::Observe(const LabelValues& labels, double value) {
  // One NaN would turn the sum into NaN for good.
  if (std::isnan(value)) return;
  std::lock_guard lock(mutex_);
  LabelValues key = Bounded(labels, series_map_.contains(labels));
  auto [it, added] = series_map_.try_emplace(std::move(key));
  Series& series = it->second;
  if (added) {
    ++series_;
    // The extra slot holds values above the last bound. With bounds 0.1, 0.5 and 1, a value of 0.5
    // falls in slot 1 and 2 in slot 3.
    series.counts.assign(bounds_.size() + 1, 0);
  }
  // The first bound at or above the value: "le" is inclusive.
  const size_t slot = std::lower_bound(bounds_.begin(), bounds_.end(), value) - bounds_.begin();
  ++series.counts[slot];
  series.sum += value;
  ++series.count;
}

void Histogram::Write(std::string& out) const {
  WriteHead(out, "histogram");
  std::lock_guard lock(mutex_);
  for (const auto& [labels, series] : series_map_) {
    // Slots count separately but buckets are written cumulatively: counts 2, 3, 0, 1 come out as
    // 2, 5, 5 and, for +Inf, the total of 6.
    uint64_t cumulative = 0;
    for (size_t i = 0; i < bounds_.size(); ++i) {
      cumulative += series.counts[i];
      WriteSample(out, "_bucket", labels, static_cast<double>(cumulative), "le", FormatValue(bounds_[i]));
    }
    WriteSample(out, "_bucket", labels, static_cast<double>(series.count), "le", "+Inf");
    WriteSample(out, "_sum", labels, series.sum);
    WriteSample(out, "_count", labels, static_cast<double>(series.count));
  }
}

Gauge::Gauge(std::string name, std::string help, std::vector<std::string> label_names, Read read,
             std::string_view type)
    : Family(std::move(name), std::move(help), std::move(label_names)), read_(std::move(read)), type_(type) {}

void Gauge::Write(std::string& out) const {
  WriteHead(out, type_);
  for (Sample& sample : read_()) {
    // WriteSample indexes labels by label name, so a sample with too few values has to be padded
    // first.
    sample.labels.resize(label_names_.size());
    WriteSample(out, "", sample.labels, sample.value);
  }
}

Counter& Registry::AddCounter(std::string name, std::string help, std::vector<std::string> label_names) {
  auto family = std::make_unique<Counter>(std::move(name), std::move(help), std::move(label_names));
  // The family lives on the heap, so this reference stays good when families_ grows.
  Counter& counter = *family;
  std::lock_guard lock(mutex_);
  families_.push_back(std::move(family));
  return counter;
}

Histogram& Registry::AddHistogram(std::string name, std::string help, std::vector<std::string> label_names,
                                  std::span<const double> bounds) {
  auto family = std::make_unique<Histogram>(std::move(name), std::move(help), std::move(label_names), bounds);
  Histogram& histogram = *family;
  std::lock_guard lock(mutex_);
  families_.push_back(std::move(family));
  return histogram;
}

void Registry::AddGauge(std::string name, std::string help, std::vector<std::string> label_names, Gauge::Read read) {
  auto family = std::make_unique<Gauge>(std::move(name), std::move(help), std::move(label_names), std::move(read));
  std::lock_guard lock(mutex_);
  families_.push_back(std::move(family));
}

void Registry::AddCounterReader(std::string name, std::string help, std::vector<std::string> label_names,
                                Gauge::Read read) {
  // The callback has to return a running total that does not fall, since the check in Counter::Add
  // plays no part here.
  auto family = std::make_unique<Gauge>(std::move(name), std::move(help), std::move(label_names), std::move(read),
                                        "counter");
  std::lock_guard lock(mutex_);
  families_.push_back(std::move(family));
}

std::string Registry::Expose() const {
  std::string out;
  std::lock_guard lock(mutex_);
  // Gauge callbacks run under the registry's lock, so they should not call back into the registry,
  // and a slow one holds up registration.
  for (const auto& family : families_) family->Write(out);
  return out;
}

}  // namespace metrics
