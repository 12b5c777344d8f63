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
// The matching files in the options' order, each once at its first place,
// decoded as the read delivers them.
base::Result<std::vector<File>> FindAll(mongo::DocView filter, const mongo::FindOptions& options);

}  // namespace taldex::file::internal
