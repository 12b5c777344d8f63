// Input object field uniqueness (GraphQL specification, section 5.6.3).
#include <string>
#include <unordered_map>
#include <vector>

#include "graphql/validation/rules/rules.h"
#include "graphql/validation/validation_context.h"

namespace graphql::validation {
namespace {

// Keeps a stack of name maps that grows on entering an object value and shrinks on leaving it, so
// each field is compared with its siblings alone. In "{a: {a: 1}, a: 2}" the inner a has its own
// map, while the last a clashes with the first.
class UniqueInputFieldNames : public Rule {
 public:
  explicit UniqueInputFieldNames(ValidationContext& context) : context_(context) {}

  void EnterValue(const language::Value& value) override {
    if (value.kind == language::ValueKind::kObject) known_.emplace_back();
  }
  void LeaveValue(const language::Value& value) override {
    // Must mirror the push in EnterValue(), or later fields would be compared with the wrong
    // object.
    if (value.kind == language::ValueKind::kObject) known_.pop_back();
  }
  void EnterObjectField(const language::ObjectField& field) override {
    // Relies on the enclosing object having been entered first; back() on an empty stack is
    // undefined.
    auto [first, inserted] = known_.back().try_emplace(field.name.value, &field.name);
    if (inserted) return;
    context_.ReportError("There can be only one input field named \"" + field.name.value + "\".",
                         {first->second->loc, field.name.loc});
  }

 private:
  ValidationContext& context_;
  // The field names seen so far, one map per object value being visited.
  std::vector<std::unordered_map<std::string_view, const language::Name*>> known_;
};

}  // namespace

std::unique_ptr<Rule> UniqueInputFieldNamesRule(ValidationContext& context) {
  return std::make_unique<UniqueInputFieldNames>(context);
}

}  // namespace graphql::validation
