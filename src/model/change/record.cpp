#include "model/change/record.h"

#include "mongo/builder.h"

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
  auto id = document.GetInt("_id");
  if (!id) return base::Fail(id.error());
  auto time = document.GetTime("time");
  if (!time) return base::Fail(time.error());
  auto model = document.GetString("model");
  if (!model) return base::Fail(model.error());
  auto op = document.GetString("op");
  if (!op) return base::Fail(op.error());
  auto author = document.GetOr<std::string>("author", "");
  if (!author) return base::Fail(author.error());
  auto object_id = document.GetOr<std::string>("objectId", "");
  if (!object_id) return base::Fail(object_id.error());

  change.ID = *id;
  change.Time = *time;
  change.Model = std::move(*model);
  change.Op = std::move(*op);
  change.Author = std::move(*author);
  change.ObjectID = std::move(*object_id);
  if (auto data = document.Find("data"); data && !data->IsNull()) change.Data = Data::FromElement(*data);
  return change;
}

}  // namespace taldex::change
