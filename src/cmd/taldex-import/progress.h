// How far an import has come, on one line of the terminal that it rewrites.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

namespace taldex::import {

// "read 5000 lines, added 1200 of 4990 posts (410 posts/s)"; the rate is left
// out while nothing was added.
std::string ProgressLine(size_t lines, size_t added, size_t total, double posts_per_second);

class Progress {
 public:
  // Writes to out only when enabled (out is a terminal); clock gives seconds.
  Progress(std::ostream& out, bool enabled, std::function<double()> clock);

  // The file is read and the posts to add are known; already of the total
  // are in the log (from an earlier run); adding starts now.
  void Start(size_t lines, size_t already, size_t total);
  // added of the total posts are in the log.
  void Added(size_t added);
  // Ends the progress line, so that what follows starts on a line of its own.
  void Done();

 private:
  void Show();

  std::ostream& out_;
  bool enabled_;
  std::function<double()> clock_;
  double started_ = 0;
  size_t lines_ = 0;
  size_t total_ = 0;
  size_t added_ = 0;
  size_t already_ = 0;
  bool shown_ = false;
};

}  // namespace taldex::import
