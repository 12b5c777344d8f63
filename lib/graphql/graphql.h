// The GraphQL engine in one include: parsing, the schema, validation,
// execution with bound resolvers and batch loaders, and the HTTP glue.
// See lib/graphql/README.md for the design.
#pragma once

#include "graphql/error/graphql_error.h"
#include "graphql/execution/batch_loader.h"
#include "graphql/execution/bindings.h"
#include "graphql/execution/deferred.h"
#include "graphql/execution/executor.h"
#include "graphql/execution/record.h"
#include "graphql/execution/resolved.h"
#include "graphql/execution/worker_pool.h"
#include "graphql/http/handler.h"
#include "graphql/language/ast.h"
#include "graphql/language/parser.h"
#include "graphql/language/printer.h"
#include "graphql/type/schema.h"
#include "graphql/validation/validate.h"
