// Binds an operation that takes its arguments as a typed record to the
// engine, which hands every resolver its coerced arguments as one generic
// record: the adapter converts with Args::FromRecord and calls the operation.
#pragma once

#include "base/context.h"
#include "graphql/execution/record.h"

namespace taldex::api::resolver {

template <class Half, class Args, class Result>
auto WithArgs(Result (Half::*operation)(const base::Context&, const Args&) const) {
  return [operation](const Half& half, const base::Context& ctx, const graphql::Arguments& arguments) {
    return (half.*operation)(ctx, Args::FromRecord(arguments));
  };
}

}  // namespace taldex::api::resolver
