// The "/graphql" endpoint: every request runs under its own context, which
// carries the session of its cookie, a fresh batch loader (so nothing is
// cached across requests), the batch loader of story chapters and the
// request's cancellation (it fires when the client goes away), and is handed
// to the engine's HTTP glue.
//
//   router.HandleQuick("/graphql", api::GraphQLHandler(executor));
//
// A request without a session cookie, whose body is at most
// kMaxQuickBodyBytes, is decoded on the I/O thread that read it; one that
// cannot block (a body that is no request, a document with errors, only
// `__typename` and introspection) is answered right there, anything else runs
// on a handler thread with what was decoded. Other requests run on a handler
// thread throughout: finding a session reads the database.
//
// Any method is accepted; the query comes from the JSON body only, never from
// the URL. A POST whose Content-Type is not application/json (or
// application/graphql-response+json) gets 415 before anything else: browsers
// send other types from any site's page without asking first. A body that is
// no JSON object gets 400 with the decoder's text; an answer is otherwise 200
// with application/json, also when it holds errors, unless Accept asks for
// application/graphql-response+json (graphql/http/handler.h).
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "base/context.h"
#include "graphql/execution/executor.h"
#include "http/request.h"
#include "http/response.h"
#include "http/router.h"

namespace taldex::api {

// What the endpoint tells the server's observer (http/observer.h) about each
// request beside the user (http::kUserAnnotation): the name of the operation
// that ran, as picked or else as sent; its type ("query", "mutation",
// "subscription"), when one could be picked; and how it ended: "data" (no
// errors), "errors", or "refused" (a limit of the engine refused it).
inline constexpr std::string_view kOperationNameAnnotation = "graphql.operation";
inline constexpr std::string_view kOperationTypeAnnotation = "graphql.type";
inline constexpr std::string_view kOutcomeAnnotation = "graphql.outcome";

// Bodies above this go to a handler thread undecoded: decoding and parsing
// them would hold up the other connections of the I/O thread.
inline constexpr size_t kMaxQuickBodyBytes = 64 * 1024;

// Loads the session of request's cookie (which may set or refresh the cookie
// on response) and returns the request's context with it, a new batch loader
// and a new chapter loader. All live as long as the request.
base::Context RequestContext(http::Request& request, http::Response& response);

// Answers one request on "/graphql" with executor.
void ServeGraphQL(const graphql::Executor& executor, http::Request& request, http::Response& response);

// The handler of "/graphql" for the router (Router::HandleQuick).
http::QuickHandler GraphQLHandler(std::shared_ptr<const graphql::Executor> executor);

}  // namespace taldex::api
