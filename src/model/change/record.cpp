/*
 * Maps a Change to its BSON document and back; the two functions must agree on key names and on
 * which keys may be missing.
 */
#include "model/change/record.h"

#include "mongo/builder.h"
#include "mongo/fields.h"

namespace taldex::change {

mongo::Doc ToDocument(const Change& change) {
  mongo::Builder builder;
  builder.Int("_id", change.ID)
      .Time("time", change.Time)
      .Str("model", change.Model)
      .Str("op", change.Op)
      .Str("author", change.Author, mongo::Empty::kOmit)
      .Str("objectId", change.ObjectID, mongo::Empty::kOmit);
  change.Data.AppendTo(builder, "data");
  return std::move(builder).Build();
}

base::Result<Change> FromDocument(mongo::DocView document) {
  Change change;
  mongo::FieldReader read(document);
  read.Required("_id", change.ID)
      .Required("time", change.Time)
      .Required("model", change.Model)
      .Required("op", change.Op)
      .Optional("author", change.Author)
      .Optional("objectId", change.ObjectID);
  // Checked once for the whole chain of reads, before the half-filled change can be returned.
  if (const auto& status = read.status(); !status) return base::Fail(status.error());
  // A stored null counts as absent, so such a change gets no data key when written again.
  if (auto data = document.Find("data"); data && !data->IsNull()) change.Data = Data::FromElement(*data);
  return change;
}

}  // namespace taldex::change
