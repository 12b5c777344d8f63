// How completing one response position ends, now or later: the value-or-
// pending shape of the executor (graphql-js's PromiseOrValue). Executor
// thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "graphql/error/graphql_error.h"

namespace graphql::detail {

// A field error with its place in the response: the position of each path
// step (fields in selection order, list indices) and how many steps lead to
// the nullable position that it makes null (0: the whole data).
struct FieldError {
  GraphQLError error;
  std::vector<uint32_t> order;
  size_t boundary = 0;
};

class Future;

// Values are written into result slots in place, so outcomes carry no value:
// the position's value is written (kDone), it failed and the failure goes up
// to the nearest nullable position (kFailed), or it ends later (kPending).
struct Outcome {
  enum Kind : uint8_t { kDone, kFailed, kPending };
  Kind kind = kDone;
  std::unique_ptr<FieldError> error;
  std::shared_ptr<Future> future;

  static Outcome Done() { return Outcome(); }
  static Outcome Failed(FieldError error) {
    Outcome out;
    out.kind = kFailed;
    out.error = std::make_unique<FieldError>(std::move(error));
    return out;
  }
  static Outcome Pending(std::shared_ptr<Future> future) {
    Outcome out;
    out.kind = kPending;
    out.future = std::move(future);
    return out;
  }
};

// An outcome that arrives later.
class Future {
 public:
  using Continuation = std::function<void(Outcome)>;

  // Settles the future; a pending outcome forwards its own settlement.
  static void Resolve(const std::shared_ptr<Future>& self, Outcome outcome) {
    if (outcome.kind == Outcome::kPending) {
      std::shared_ptr<Future> inner = std::move(outcome.future);
      inner->Then([self](Outcome arrived) { Resolve(self, std::move(arrived)); });
      return;
    }
    if (self->next_) {
      Continuation next = std::move(self->next_);
      self->next_ = nullptr;
      next(std::move(outcome));
    } else {
      self->early_.emplace(std::move(outcome));
    }
  }

  void Then(Continuation next) {
    if (early_) {
      Outcome outcome = std::move(*early_);
      early_.reset();
      next(std::move(outcome));
    } else {
      next_ = std::move(next);
    }
  }

 private:
  std::optional<Outcome> early_;
  Continuation next_;
};

// Applies f to the outcome now, or when it arrives.
template <class F>
Outcome Chain(Outcome outcome, F f) {
  if (outcome.kind != Outcome::kPending) return f(std::move(outcome));
  auto out = std::make_shared<Future>();
  outcome.future->Then([out, f = std::move(f)](Outcome arrived) mutable { Future::Resolve(out, f(std::move(arrived))); });
  return Outcome::Pending(out);
}

// Called with failures that arrive after their join has settled: they still
// count when the answer's errors are put in order.
using LateFailure = std::function<void(Outcome)>;

// Waits for several pending outcomes: done when all are done, failed at the
// first failure; the failures after it go to late.
inline Outcome JoinAll(std::vector<std::shared_ptr<Future>> pending, const LateFailure& late) {
  if (pending.empty()) return Outcome::Done();
  struct Join {
    size_t remaining;
    bool settled = false;
  };
  auto join = std::make_shared<Join>(Join{pending.size()});
  auto out = std::make_shared<Future>();
  for (auto& future : pending) {
    future->Then([join, out, late](Outcome arrived) {
      if (join->settled) {
        if (arrived.kind == Outcome::kFailed) late(std::move(arrived));
        return;
      }
      if (arrived.kind == Outcome::kFailed) {
        join->settled = true;
        Future::Resolve(out, std::move(arrived));
      } else if (--join->remaining == 0) {
        join->settled = true;
        Future::Resolve(out, Outcome::Done());
      }
    });
  }
  return Outcome::Pending(out);
}

// Pending outcomes whose join failed before them: their failures go to late.
inline void Abandon(const std::vector<std::shared_ptr<Future>>& pending, const LateFailure& late) {
  for (const auto& future : pending)
    future->Then([late](Outcome arrived) {
      if (arrived.kind == Outcome::kFailed) late(std::move(arrived));
    });
}

}  // namespace graphql::detail
