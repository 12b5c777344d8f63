#include "api/endpoint.h"

#include <utility>

#include "api/loader/loader.h"
#include "api/resolver/chapter_loader.h"
#include "graphql/http/handler.h"
#include "session/session.h"

namespace taldex::api {

base::Context RequestContext(http::Request& request, http::Response& response) {
  session::Load(response, request);
  return resolver::WithChapterLoader(loader::Loader::New()->ToContext(request.context));
}

void ServeGraphQL(const graphql::Executor& executor, http::Request& request, http::Response& response) {
  const base::Context ctx = RequestContext(request, response);
  graphql::http::Response answer = graphql::http::Handle(executor, request.body, ctx);
  response.status = answer.status;
  if (!answer.content_type.empty()) response.SetContentType(answer.content_type);
  response.body = std::move(answer.body);
}

http::Handler GraphQLHandler(std::shared_ptr<const graphql::Executor> executor) {
  return [executor = std::move(executor)](http::Request& request, http::Response& response) {
    ServeGraphQL(*executor, request, response);
  };
}

}  // namespace taldex::api
