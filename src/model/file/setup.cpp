// Set-up of "file.headers": the handle and its plain indexes, which serve the
// list filters (author, public, both) and look-ups by kind.
#include "model/file/stored.h"
#include "store/store.h"

namespace taldex::file {
namespace internal {
namespace {

mongo::Collection headers;

void setupFiles(const mongo::Database& db) {
  headers = db.GetCollection("file.headers");
  store::EnsureIndex(headers, mongo::Index({"author"}));
  store::EnsureIndex(headers, mongo::Index({"public"}));
  store::EnsureIndex(headers, mongo::Index({"kind", "name", "author"}));
  store::EnsureIndex(headers, mongo::Index({"author", "public"}));
  store::EnsureIndex(headers, mongo::Index({"kind"}));
}

}  // namespace

const mongo::Collection& Headers() { return headers; }

}  // namespace internal

void Register() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  store::HandleInit(internal::setupFiles);
}

}  // namespace taldex::file
