// Turning a store's failure answer into an error of stable text.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace s3 {

// "<Code>: <Message>" (or just the code) of an S3 XML error body, with XML
// entities decoded; empty when the body holds no error code.
std::string ErrorTextFromBody(std::string_view body);

// The error for an answer with a failure status: the body's error text, or
// "HTTP status <n>" when the body has none. A 404 carries s3::kNotFound.
base::Error StatusError(long status, std::string_view body);

}  // namespace s3
