// The table of schema files that the build generates (embed.cmake).
#pragma once

#include <cstddef>

#include "api/schema/schema.h"

namespace taldex::api::schema {

extern const File kEmbeddedFiles[];
extern const size_t kEmbeddedFileCount;

}  // namespace taldex::api::schema
