#include "graphql/validation/validate.h"

namespace graphql::validation {

std::vector<GraphQLError> Validate(const Schema&, const language::Document&, const ValidateOptions&) {
  return {};
}

}  // namespace graphql::validation
