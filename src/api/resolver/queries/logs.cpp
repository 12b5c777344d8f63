#include "api/resolver/queries/errors.h"
#include "api/resolver/queries/query_resolver.h"

namespace taldex::api::queries {
namespace {

// The filter's limit; else none once the filter narrows the listing, even by
// an empty list or search, and the default otherwise (open narrows nothing).
int32_t LimitOf(const LogsFilter& filter) {
  if (filter.limit) return *filter.limit;
  const bool narrowed = filter.search || filter.channels || filter.characters || filter.events;
  return narrowed ? 0 : kDefaultLogsLimit;
}

}  // namespace

base::Result<std::vector<types::LogResolver>> QueryResolver::Logs(const base::Context&, const LogsArgs& args) const {
  auto listed = [&]() -> base::Result<std::vector<log::Log>> {
    if (!args.filter) return log::List(kDefaultLogsLimit);
    const LogsFilter& filter = *args.filter;
    const int32_t limit = LimitOf(filter);
    if (limit < 0) return base::Fail(kNegativeLimit);
    const std::vector<std::string> none;
    return log::ListSearch(filter.search.value_or(""), filter.channels.value_or(none),
                           filter.characters.value_or(none), filter.events.value_or(none),
                           filter.open.value_or(false), limit);
  }();
  if (!listed) return base::Fail(listed.error());
  std::vector<types::LogResolver> logs;
  logs.reserve(listed->size());
  for (log::Log& found : *listed) logs.emplace_back(std::move(found));
  return logs;
}

}  // namespace taldex::api::queries
