#include "irclog/calendar.h"

#include <cstdlib>

namespace irclog {
namespace {

Date AddDays(const Date& date, int64_t days) { return DateFromDays(DaysSinceEpoch(date) + days); }

// The date with this month and day nearest to near: in its year, the year
// before or the year after; the later one on a tie.
Date Nearest(const MonthDay& month_day, const Date& near) {
  const int64_t target = DaysSinceEpoch(near);
  std::optional<Date> best;
  int64_t best_distance = 0;
  for (int year = near.year - 1; year <= near.year + 1; ++year) {
    const Date candidate{year, month_day.month, month_day.day};
    if (!IsValidDate(candidate)) continue;
    const int64_t distance = std::llabs(DaysSinceEpoch(candidate) - target);
    if (!best || distance <= best_distance) {
      best = candidate;
      best_distance = distance;
    }
  }
  // Feb 29 in three years without a leap day: the nearest 28th of February.
  return best ? *best : Nearest({2, 28}, near);
}

}  // namespace

// In the file's own dates once a line stated one: a stamp's month and day are
// the file's, and the user's date moves every session only afterwards (Finish).
std::optional<Date> Calendar::CurrentDate() const {
  if (first_statement_) return AddDays(first_statement_->date, day_ - first_statement_->day);
  if (options_.first_date) return AddDays(*options_.first_date, day_ - first_stamped_day_.value_or(day_));
  if (options_.file_date) return AddDays(*options_.file_date, day_ - first_stamped_day_.value_or(day_));
  return std::nullopt;
}

void Calendar::State(const Date& date, bool with_time) {
  if (!first_statement_) {
    // A day change ("Day changed", without a time) after stamped lines: those
    // were on the day before.
    if (!with_time && first_stamped_day_) ++day_;
    first_statement_ = Statement{date, day_};
  } else {
    day_ = first_statement_->day + (DaysSinceEpoch(date) - DaysSinceEpoch(first_statement_->date));
  }
  previous_.reset();
}

base::Status Calendar::Add(const Line& line) {
  if (line.date) {
    State(*line.date, line.time.has_value());
  } else if (line.month_day) {
    const std::optional<Date> current = CurrentDate();
    if (!current) return base::Fail(kNoYear);
    State(Nearest(*line.month_day, *current), line.time.has_value());
  }
  Entry entry;
  if (line.kind == LineKind::kDate) {
    // A stated time (a log opened at 23:59) tells whether the next stamp passed midnight.
    if (line.time) previous_ = line.time->SecondsOfDay();
  } else if (line.time) {
    const int seconds = line.time->SecondsOfDay();
    if (previous_ && seconds < *previous_ - kClockSetBackSeconds) ++day_;
    previous_ = seconds;
    if (!first_stamped_day_) first_stamped_day_ = day_;
    entry = Entry{.stamped = true, .day = day_, .time = *line.time};
  }
  entries_.push_back(entry);
  return base::Ok();
}

base::Result<std::vector<std::optional<LocalTime>>> Calendar::Finish() const {
  std::vector<std::optional<LocalTime>> times(entries_.size());
  if (!first_stamped_day_) return times;
  // The date of day 0, the first line's day.
  Date origin;
  if (options_.first_date) {
    origin = AddDays(*options_.first_date, -*first_stamped_day_);
  } else if (first_statement_) {
    origin = AddDays(first_statement_->date, -first_statement_->day);
  } else if (options_.file_date) {
    origin = AddDays(*options_.file_date, -*first_stamped_day_);
  } else {
    return base::Fail(kNoDate);
  }
  const int64_t origin_days = DaysSinceEpoch(origin);
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& entry = entries_[i];
    if (!entry.stamped) continue;
    const Date date = DateFromDays(origin_days + entry.day);
    if (!IsValidDate(date)) return base::Fail(kDateOutOfRange);
    times[i] = LocalTime{date, entry.time};
  }
  return times;
}

std::optional<Date> Calendar::first_stated_date() const {
  if (!first_statement_) return std::nullopt;
  return first_statement_->date;
}

}  // namespace irclog
