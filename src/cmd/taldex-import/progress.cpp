/*
 * Keeps a progress counter on one terminal line by redrawing it in place. Start must come first,
 * as it sets the count and the clock reading from which Added's redraws work out the rate; Done
 * closes the line.
 */
#include "cmd/taldex-import/progress.h"

#include <fmt/format.h>

namespace taldex::import {

std::string ProgressLine(size_t lines, size_t added, size_t total, double posts_per_second) {
  std::string line = fmt::format("read {} lines, added {} of {} posts", lines, added, total);
  if (posts_per_second > 0) line += fmt::format(" ({:.0f} posts/s)", posts_per_second);
  return line;
}

Progress::Progress(std::ostream& out, bool enabled, std::function<double()> clock)
    : out_(out), enabled_(enabled), clock_(std::move(clock)) {}

void Progress::Start(size_t lines, size_t already, size_t total) {
  lines_ = lines;
  already_ = already;
  added_ = already;
  total_ = total;
  started_ = clock_();
  Show();
}

void Progress::Added(size_t added) {
  added_ = added;
  Show();
}

void Progress::Done() {
  // Without a drawn line there is nothing to end, so a second Done writes no extra line feed.
  if (enabled_ && shown_) out_ << '\n' << std::flush;
  shown_ = false;
}

void Progress::Show() {
  if (!enabled_) return;
  const double elapsed = clock_() - started_;
  // Posts from an earlier run do not count: 1000 already there, 1400 now and 2 seconds gone give
  // 200 posts/s.
  const double rate = elapsed > 0 ? static_cast<double>(added_ - already_) / elapsed : 0;
  // Carriage return, the line, and "erase to the end of the line" for a shorter line after a longer one.
  out_ << '\r' << ProgressLine(lines_, added_, total_, rate) << "\x1b[K" << std::flush;
  shown_ = true;
}

}  // namespace taldex::import
