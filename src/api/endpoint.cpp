/*
 * Turns an HTTP request into a GraphQL execution and its result into an HTTP answer.
 * GraphQLHandler wraps the executor in a handler that calls Triage, which either fills in the
 * response at once or returns a continuation that finishes the work later. Both ways end in Run
 * once a body has been parsed, and Run executes the prepared document, writes the answer and adds
 * the notes for the log. The context from RequestContext has to exist before Run, as execution and
 * the user note both take it.
 */
#include "api/endpoint.h"

#include <utility>

#include "api/loader/request.h"
#include "graphql/http/handler.h"
#include "http/observer.h"
#include "session/session.h"

namespace taldex::api {

namespace {

// An answer without a content type leaves the response's own untouched.
void SetAnswerOf(graphql::http::Response answer, http::Response& response) {
  response.status = answer.status;
  if (!answer.content_type.empty()) response.SetContentType(answer.content_type);
  response.body = std::move(answer.body);
}

// The operation of document that operation_name picks, as the executor picks it.
const graphql::language::OperationDefinition* PickedOperation(const graphql::language::Document* document,
                                                              std::string_view operation_name) {
  // The result points into document, so it is valid only as long as the document is.
  if (document == nullptr) return nullptr;
  const graphql::language::OperationDefinition* picked = nullptr;
  for (const auto& definition : document->definitions) {
    const auto* operation = definition.AsOperation();
    if (operation == nullptr) continue;
    if (operation_name.empty()) {
      // With operations A and B and no name, B finds A already picked and the result is null; with
      // the name "B" the loop returns B directly.
      if (picked != nullptr) return nullptr;  // ambiguous: the executor refuses it
      picked = operation;
    } else if (operation->name && operation->name->value == operation_name) {
      return operation;
    }
  }
  // Null here when a name was given but matched nothing, since picked is set only in the branch
  // without a name.
  return picked;
}

std::string_view OutcomeOf(const graphql::ExecutionResult& result) {
  if (result.errors.empty()) return "data";
  // One error from a limit decides the outcome, even among ordinary errors and wherever it stands
  // in the list.
  for (const auto& error : result.errors)
    if (error.limit) return "refused";
  return "errors";
}

// Notes for the access log and the metrics; nothing of them reaches the client.
void Annotate(const graphql::PreparedDocument& prepared, std::string_view operation_name, const base::Context& ctx,
              const graphql::ExecutionResult& result, http::Response& response) {
  const auto* operation = PickedOperation(prepared.document.get(), operation_name);
  if (operation && operation->name)
    response.Annotate(kOperationNameAnnotation, operation->name->value);
  else if (!operation_name.empty())
    response.Annotate(kOperationNameAnnotation, std::string(operation_name));
  // The type is noted only for a picked operation; an unmatched name is still noted above, but
  // without a type.
  if (operation)
    response.Annotate(kOperationTypeAnnotation, graphql::language::OperationTypeName(operation->operation));
  response.Annotate(kOutcomeAnnotation, std::string(OutcomeOf(result)));
  if (auto session = session::FromContext(ctx)) {
    // A session with an empty user ID adds no user note.
    if (std::string user = session->UserID(); !user.empty()) response.Annotate(http::kUserAnnotation, std::move(user));
  }
}

graphql::http::AnswerType AnswerTypeOf(const http::Request& request) {
  return graphql::http::AnswerTypeFor(request.Header("Accept"));
}

// Runs a decoded request and answers it in the media type the client accepts.
void Run(const graphql::Executor& executor, const graphql::PreparedDocument& prepared, const graphql::Request& body,
         const base::Context& ctx, graphql::http::AnswerType answer_type, http::Response& response) {
  const graphql::ExecutionResult result = executor.ExecutePrepared(ctx, prepared, body.operation_name, body.variables);
  SetAnswerOf(graphql::http::Answer(result, answer_type), response);
  Annotate(prepared, body.operation_name, ctx, result, response);
}

}  // namespace

base::Context RequestContext(http::Request& request, http::Response& response) {
  // Load has to come first: the session reaches the returned context through request.context,
  // which the next line reads.
  session::Load(response, request);
  return loader::WithRequestLoaders(request.context);
}

void ServeGraphQL(const graphql::Executor& executor, http::Request& request, http::Response& response) {
  // The context is made before the body is parsed, so the session is loaded, and its cookie may be
  // set, even when the body is then refused.
  const base::Context ctx = RequestContext(request, response);
  auto parsed = graphql::http::ParseBody(request.body);
  if (!parsed) return SetAnswerOf(std::move(parsed.error()), response);
  const graphql::Request& body = (*parsed)->request;
  // The pointer that Prepare returns is a temporary that lives until the whole call ends, so Run
  // can use the document by reference.
  Run(executor, *executor.Prepare(body.query), body, ctx, AnswerTypeOf(request), response);
}

namespace {

// I/O thread: answers what cannot block, passes the rest on.
http::Continuation Triage(const std::shared_ptr<const graphql::Executor>& executor, http::Request& request,
                          http::Response& response) {
  // A null return from this function means the response is complete; anything else is work still
  // to be run. Only POST is held to the body type, and a missing header is checked as empty text.
  if (request.method == "POST" && !graphql::http::IsRequestBodyType(request.Header("Content-Type").value_or(""))) {
    SetAnswerOf(graphql::http::UnsupportedBody(), response);
    return nullptr;
  }
  // A body of exactly 65536 bytes still counts as quick. The cookie's presence alone sends the
  // request on; its value is not looked at here.
  if (request.body.size() > kMaxQuickBodyBytes || request.Cookie(session::kCookieName)) {
    // The continuation runs after this call has returned, so it shares ownership of the executor
    // and takes the request and response as arguments instead of capturing the references.
    return [executor](http::Request& req, http::Response& res) { ServeGraphQL(*executor, req, res); };
  }
  auto parsed = graphql::http::ParseBody(request.body);
  if (!parsed) {
    SetAnswerOf(std::move(parsed.error()), response);
    return nullptr;
  }
  auto prepared = executor->Prepare((*parsed)->request.query);
  // The parsed body and the prepared document move along with the closure, so a handler thread
  // does not decode or prepare them again.
  auto run = [executor, parsed = std::move(*parsed), prepared](http::Request& req, http::Response& res) {
    const base::Context ctx = RequestContext(req, res);
    Run(*executor, *prepared, parsed->request, ctx, AnswerTypeOf(req), res);
  };
  // Errors before execution and introspection never wait for anything.
  if (!prepared->errors.empty() || prepared->introspection_only) {
    // Only requests without a session cookie get this far, so building the context on this thread
    // has no stored session to look up.
    run(request, response);
    return nullptr;
  }
  return run;
}

}  // namespace

http::QuickHandler GraphQLHandler(std::shared_ptr<const graphql::Executor> executor) {
  // The handler holds its own share of the executor, so the caller may drop its pointer.
  return [executor = std::move(executor)](http::Request& request, http::Response& response) {
    return Triage(executor, request, response);
  };
}

}  // namespace taldex::api
