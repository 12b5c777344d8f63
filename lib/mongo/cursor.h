// Iterating the results of a find in batches.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "base/result.h"
#include "mongo/doc.h"

namespace mongo {

namespace detail {
struct CursorState;
}

// A server-side cursor. Move-only; it keeps one pooled connection until it is
// exhausted or destroyed, so keep it short-lived. Not for concurrent use.
class Cursor {
 public:
  explicit Cursor(std::unique_ptr<detail::CursorState> state);
  ~Cursor();
  Cursor(Cursor&&) noexcept;
  Cursor& operator=(Cursor&&) noexcept;

  // The next document, nullopt at the end. The view is valid until the next
  // call or the cursor's end.
  base::Result<std::optional<DocView>> Next();
  // Up to max documents (owning copies); an empty vector at the end.
  base::Result<std::vector<Doc>> NextBatch(size_t max);
  // Every remaining document.
  base::Result<std::vector<Doc>> All();

 private:
  std::unique_ptr<detail::CursorState> state_;
};

}  // namespace mongo
