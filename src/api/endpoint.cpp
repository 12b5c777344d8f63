#include "api/endpoint.h"

#include <utility>

#include "api/loader/request.h"
#include "graphql/http/handler.h"
#include "session/session.h"

namespace taldex::api {

namespace {

void SetAnswerOf(graphql::http::Response answer, http::Response& response) {
  response.status = answer.status;
  if (!answer.content_type.empty()) response.SetContentType(answer.content_type);
  response.body = std::move(answer.body);
}

}  // namespace

base::Context RequestContext(http::Request& request, http::Response& response) {
  session::Load(response, request);
  return loader::WithRequestLoaders(request.context);
}

void ServeGraphQL(const graphql::Executor& executor, http::Request& request, http::Response& response) {
  const base::Context ctx = RequestContext(request, response);
  SetAnswerOf(graphql::http::Handle(executor, request.body, ctx), response);
}

namespace {

// I/O thread: answers what cannot block, passes the rest on.
http::Continuation Triage(const std::shared_ptr<const graphql::Executor>& executor, http::Request& request,
                          http::Response& response) {
  if (request.body.size() > kMaxQuickBodyBytes || request.Cookie(session::kCookieName)) {
    return [executor](http::Request& req, http::Response& res) { ServeGraphQL(*executor, req, res); };
  }
  auto parsed = graphql::http::ParseBody(request.body);
  if (!parsed) {
    SetAnswerOf(std::move(parsed.error()), response);
    return nullptr;
  }
  auto prepared = executor->Prepare((*parsed)->request.query);
  auto run = [executor, parsed = std::move(*parsed), prepared](http::Request& req, http::Response& res) {
    const base::Context ctx = RequestContext(req, res);
    const graphql::Request& body = parsed->request;
    SetAnswerOf(graphql::http::Answer(executor->ExecutePrepared(ctx, *prepared, body.operation_name, body.variables)),
              res);
  };
  // Errors before execution and introspection never wait for anything.
  if (!prepared->errors.empty() || prepared->introspection_only) {
    run(request, response);
    return nullptr;
  }
  return run;
}

}  // namespace

http::QuickHandler GraphQLHandler(std::shared_ptr<const graphql::Executor> executor) {
  return [executor = std::move(executor)](http::Request& request, http::Response& response) {
    return Triage(executor, request, response);
  };
}

}  // namespace taldex::api
