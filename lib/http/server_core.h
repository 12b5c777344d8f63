// What every connection of one server shares (internal to the HTTP layer).
#pragma once

#include <mutex>
#include <unordered_set>

#include "base/task.h"
#include "http/limits.h"
#include "http/router.h"

namespace http::detail {

class StreamBody;

// Streamed bodies that a handler may be waiting on, so that a stopping server
// can release those handlers.
class StreamRegistry {
 public:
  void Add(StreamBody* body);
  void Remove(StreamBody* body);
  // Fails every registered body with kServerStopped.
  void AbortAll();

 private:
  std::mutex mutex_;
  std::unordered_set<StreamBody*> bodies_;
};

struct ServerCore {
  Router router;
  Limits limits;
  base::ThreadPool* handlers = nullptr;
  StreamRegistry streams;
};

}  // namespace http::detail
