// The stored layout of a change (see change.h), written and read in one place.
#pragma once

#include "base/result.h"
#include "model/change/change.h"
#include "mongo/doc.h"

namespace taldex::change {

// The document of a change, keys in the declared order.
mongo::Doc ToDocument(const Change& change);
// A change from its document; an error names a key that is missing or of
// the wrong type.
base::Result<Change> FromDocument(mongo::DocView document);

}  // namespace taldex::change
