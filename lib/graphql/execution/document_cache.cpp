/*
 * Keeps prepared documents by query text within limits on entry count and estimated bytes,
 * dropping the least recently used first. A query is stored only when it is offered a second time
 * while its hash is still remembered, so one-off queries do not push out repeated ones. Each
 * entry's size comes from walking its syntax tree outside the lock. The recency list owns the
 * entries and the index holds iterators into it, so both change together under one mutex.
 */
#include "graphql/execution/document_cache.h"

#include <functional>
#include <vector>

namespace graphql::detail {
namespace {

// Heap bytes of a string beyond the object itself (short strings have none).
size_t HeapBytes(const std::string& text) {
  // An empty string's capacity is the inline buffer size, so a larger capacity means a heap block,
  // plus one byte for the terminator. With an inline capacity of 15, capacity 15 counts 0 and
  // capacity 30 counts 31.
  return text.capacity() > std::string().capacity() ? text.capacity() + 1 : 0;
}

template <class T>
size_t HeapBytes(const std::vector<T>& items) {
  // Covers the array alone, by capacity rather than size; whatever the elements own on the heap is
  // added by the callers.
  return items.capacity() * sizeof(T);
}

// Adds up the nodes of a document with explicit stacks: values and
// selection sets nest as deep as the parser allows.
class TreeBytes {
 public:
  size_t Of(const language::Document& document) {
    // Assigned rather than added, so a second call starts from zero.
    total_ = HeapBytes(document.definitions);
    for (const language::Definition& definition : document.definitions) {
      if (const auto* operation = definition.AsOperation()) {
        if (operation->name) Add(*operation->name);
        total_ += HeapBytes(operation->variables);
        for (const language::VariableDefinition& variable : operation->variables) {
          Add(variable.variable);
          Add(variable.type);
          if (variable.default_value) Add(*variable.default_value);
          Add(variable.directives);
        }
        Add(operation->directives);
        Add(operation->selection_set);
      } else if (const auto* fragment = definition.AsFragment()) {
        Add(fragment->name);
        Add(fragment->type_condition);
        Add(fragment->directives);
        Add(fragment->selection_set);
      }
      // Type-system definitions never validate in a request: never kept.
    }
    return total_;
  }

 private:
  void Add(const language::Name& name) { total_ += HeapBytes(name.value); }
  void Add(const language::TypeRef& type) {
    // The outermost node lies inside its owner and is already counted there, so a chain of three
    // nodes adds two TypeRef sizes.
    for (const language::TypeRef* at = &type; at != nullptr; at = at->of ? at->of->get() : nullptr) {
      Add(at->name);
      if (at->of) total_ += sizeof(language::TypeRef);
    }
  }
  void Add(const std::vector<language::Directive>& directives) {
    total_ += HeapBytes(directives);
    for (const language::Directive& directive : directives) {
      Add(directive.name);
      Add(directive.arguments);
    }
  }
  void Add(const std::vector<language::Argument>& arguments) {
    total_ += HeapBytes(arguments);
    for (const language::Argument& argument : arguments) {
      Add(argument.name);
      Add(argument.value);
    }
  }
  void Add(const language::Value& root) {
    std::vector<const language::Value*> stack{&root};
    while (!stack.empty()) {
      const language::Value& value = *stack.back();
      stack.pop_back();
      // The two arrays already include the nested Value objects themselves, so visiting them later
      // adds only what they own.
      total_ += HeapBytes(value.text) + HeapBytes(value.list) + HeapBytes(value.fields);
      for (const language::Value& item : value.list) stack.push_back(&item);
      for (const language::ObjectField& field : value.fields) {
        Add(field.name);
        stack.push_back(&field.value);
      }
    }
  }
  void Add(const language::SelectionSet& root) {
    std::vector<const language::SelectionSet*> stack{&root};
    while (!stack.empty()) {
      const language::SelectionSet& set = *stack.back();
      stack.pop_back();
      total_ += HeapBytes(set.selections);
      for (const language::Selection& selection : set.selections) {
        if (const auto* field = selection.AsField()) {
          if (field->alias) Add(*field->alias);
          Add(field->name);
          Add(field->arguments);
          Add(field->directives);
          if (field->selection_set) stack.push_back(&*field->selection_set);
        } else if (const auto* spread = selection.AsFragmentSpread()) {
          Add(spread->name);
          Add(spread->directives);
        } else if (const auto* fragment = selection.AsInlineFragment()) {
          if (fragment->type_condition) Add(*fragment->type_condition);
          Add(fragment->directives);
          stack.push_back(&fragment->selection_set);
        }
      }
    }
  }

  size_t total_ = 0;
};

}  // namespace

size_t DocumentBytes(std::string_view query, const PreparedDocument& document) {
  size_t bytes = sizeof(PreparedDocument) + query.size();
  if (document.document) {
    bytes += sizeof(language::Document) + TreeBytes().Of(*document.document);
    if (document.document->source) bytes += sizeof(language::Source) + HeapBytes(document.document->source->body);
  }
  return bytes;
}

// A byte limit of zero also sets the entry limit to zero. One entry may take a tenth of the total:
// with 1000 bytes, at most 100.
DocumentCache::DocumentCache(size_t max_entries, size_t max_bytes)
    : max_entries_(max_bytes > 0 ? max_entries : 0), max_bytes_(max_bytes), max_entry_bytes_(max_bytes / 10) {}

std::shared_ptr<const PreparedDocument> DocumentCache::Find(std::string_view query) {
  if (!Keeps(query)) return nullptr;
  std::lock_guard lock(mutex_);
  auto found = by_query_.find(query);
  if (found == by_query_.end()) return nullptr;
  // Relinks the node at the front without copying it, so the iterator in the index stays valid.
  order_.splice(order_.begin(), order_, found->second);
  return found->second->document;
}

// Call with mutex_ held. The first sighting returns false, the second returns true and forgets the
// hash, so a third counts as a first again. Queries with equal hashes share a sighting, which
// affects only when a document is admitted, not which one is found.
bool DocumentCache::SeenBefore(std::string_view query) {
  uint64_t hash = std::hash<std::string_view>()(query);
  if (seen_once_.erase(hash) > 0) return true;  // its place in seen_order_ goes when it comes up
  while (seen_order_.size() >= kSightings) {
    seen_once_.erase(seen_order_.front());
    seen_order_.pop_front();
  }
  seen_once_.insert(hash);
  seen_order_.push_back(hash);
  return false;
}

void DocumentCache::Keep(std::string_view query, std::shared_ptr<const PreparedDocument> document) {
  if (!Keeps(query) || document->document == nullptr || !document->errors.empty()) return;
  {
    std::lock_guard lock(mutex_);
    // The index is checked first so that a query already stored does not use up a sighting.
    if (by_query_.contains(query) || !SeenBefore(query)) return;
  }
  // Estimated and made outside the lock; what it drops is freed outside it too.
  size_t bytes = DocumentBytes(query, *document);
  if (bytes > max_entry_bytes_) return;
  Order fresh;
  fresh.push_back(Entry{std::string(query), std::move(document), bytes});
  // Declared before the lock, like fresh, so both are destroyed after it is released.
  Order dropped;
  std::lock_guard lock(mutex_);
  // Another thread may have stored the same query while the lock was released.
  if (by_query_.contains(query)) return;
  // With a limit of 1000, 950 bytes held and 80 arriving, entries leave from the back until at
  // most 920 remain.
  while (!order_.empty() && (order_.size() >= max_entries_ || bytes_ + bytes > max_bytes_)) {
    auto last = std::prev(order_.end());
    bytes_ -= last->bytes;
    by_query_.erase(last->query);
    dropped.splice(dropped.begin(), order_, last);
  }
  order_.splice(order_.begin(), fresh);
  // The key is taken from the stored entry's text, since the caller's view may not outlive this
  // call.
  by_query_.emplace(order_.front().query, order_.begin());
  bytes_ += bytes;
}

size_t DocumentCache::size() const {
  std::lock_guard lock(mutex_);
  return order_.size();
}

size_t DocumentCache::bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

}  // namespace graphql::detail
