/*
 * Steps through the driver's cursor one document at a time. The two collecting readers loop over
 * that step and copy each view into an owning document, because the next step may invalidate the
 * view.
 */
#include "mongo/cursor.h"

#include "mongo/internal.h"
#include "mongo/cursor_state.h"

namespace mongo {

Cursor::Cursor(std::unique_ptr<detail::CursorState> state) : state_(std::move(state)) {}
Cursor::~Cursor() = default;
Cursor::Cursor(Cursor&&) noexcept = default;
Cursor& Cursor::operator=(Cursor&&) noexcept = default;

base::Result<std::optional<DocView>> Cursor::Next() {
  if (!state_ || !state_->cursor) return std::optional<DocView>();
  const bson_t* document = nullptr;
  if (mongoc_cursor_next(state_->cursor, &document)) {
    return std::optional<DocView>(DocView(bson_get_data(document), document->len));
  }
  bson_error_t error;
  const bool failed = mongoc_cursor_error(state_->cursor, &error);
  // error holds its message inline, so it outlives the cursor destroyed here. Later calls stop at
  // the guard on top and report the end, even after a failure.
  state_.reset();  // exhausted: give the connection back
  if (failed) return std::unexpected(detail::FromBsonError(error));
  return std::optional<DocView>();
}

base::Result<std::vector<Doc>> Cursor::NextBatch(size_t max) {
  std::vector<Doc> out;
  // With max 0 the cursor is not touched, so an empty result then says nothing about the end.
  while (out.size() < max) {
    auto next = Next();
    if (!next) return std::unexpected(next.error());
    if (!*next) break;
    out.push_back(Doc::CopyOf(**next));
  }
  return out;
}

base::Result<std::vector<Doc>> Cursor::All() {
  std::vector<Doc> out;
  for (;;) {
    auto next = Next();
    if (!next) return std::unexpected(next.error());
    if (!*next) return out;
    out.push_back(Doc::CopyOf(**next));
  }
}

}  // namespace mongo
