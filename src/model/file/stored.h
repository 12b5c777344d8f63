// The stored form of file records (layout in file.h), for this package only.
#pragma once

#include <vector>

#include "base/result.h"
#include "model/file/file.h"
#include "mongo/collection.h"
#include "mongo/doc.h"

namespace taldex::file::internal {

// "file.headers", as the set-up function opened it.
const mongo::Collection& Headers();

mongo::Doc Encode(const File& file);
base::Result<File> Decode(mongo::DocView doc);
base::Result<std::vector<File>> DecodeAll(const std::vector<mongo::Doc>& docs);

}  // namespace taldex::file::internal
