// Set-up of "common.channels": the handle and four plain indexes.
#include "model/channel/stored.h"

#include <mutex>

#include "store/store.h"

namespace taldex::channel {
namespace internal {
namespace {

mongo::Collection channels;

void setupChannels(const mongo::Database& db) {
  channels = db.GetCollection("common.channels");
  for (const char* key : {"logged", "hub", "event", "location"}) store::EnsureIndex(channels, mongo::Index({key}));
}

}  // namespace

const mongo::Collection& Channels() { return channels; }

}  // namespace internal

void Register() {
  static std::once_flag registered;
  std::call_once(registered, [] { store::HandleInit(internal::setupChannels); });
}

}  // namespace taldex::channel
