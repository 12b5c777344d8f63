/*
 * Runs the archive's GraphQL operations over a shared transport and turns the JSON answers into
 * plain structs. Each method counts its request, sends a document through RunGraphQL, passes a
 * transport failure on, and then looks for its field in the data. If the field is missing, the
 * server's first error becomes the failure, except that the two single-log lookups report "not
 * found" as an empty optional. AddPosts differs: it maps errors back to positions in the batch, so
 * a partly stored batch is a successful result that says how far it got.
 */
#include "client/archive.h"

#include <algorithm>

#include <fmt/format.h>

#include "client/graphql.h"

namespace taldex::client {
namespace {

// Spliced into the queries whose answers ReadLogHeader reads. It looks up these same names, so the
// two must change together.
constexpr std::string_view kLogHeaderFields = "id shortId date channelName";

// Compared for equality with an error's message; any other wording counts as a failure, not as an
// absent log.
constexpr const char* kNotFound = "not found";

// The server names a failure in the first error's message.
base::Error FirstError(const Answer& answer) {
  if (answer.errors.empty()) return base::Error("the server's answer holds no data");
  const std::string& message = answer.errors.front().message;
  return base::Error(message.empty() ? "the server reported an error without a message" : message);
}

// Null when data is not an object, the key is absent, or its value is not an object, which
// includes a GraphQL null. The pointer borrows from data, so the answer must outlive it.
const boost::json::object* ObjectAt(const boost::json::value& data, std::string_view key) {
  const boost::json::object* object = data.if_object();
  if (object == nullptr) return nullptr;
  const boost::json::value* value = object->if_contains(key);
  return value == nullptr ? nullptr : value->if_object();
}

// A missing or non-string value becomes an empty string, so callers cannot tell it from one that
// was sent empty.
std::string StringAt(const boost::json::object& object, std::string_view key) {
  const boost::json::value* value = object.if_contains(key);
  return value != nullptr && value->is_string() ? std::string(value->get_string()) : std::string();
}

// Unlike StringAt, this fails on a bad value and names the key in the error, because a time has no
// harmless substitute.
base::Result<base::Time> TimeAt(const boost::json::object& object, std::string_view key) {
  auto time = base::ParseRFC3339(StringAt(object, key));
  if (!time) return base::Fail(fmt::format("the server sent a {} that is no time: {}", key, time.error().message()));
  return time;
}

base::Result<LogHeader> ReadLogHeader(const boost::json::object& log) {
  auto date = TimeAt(log, "date");
  if (!date) return base::Fail(date.error());
  return LogHeader{.id = StringAt(log, "id"),
                   .short_id = StringAt(log, "shortId"),
                   .channel = StringAt(log, "channelName"),
                   .date = *date};
}

// Looks through all the errors, whereas FirstError reports only the front one.
bool IsNotFound(const Answer& answer) {
  return std::ranges::any_of(answer.errors, [](const GraphQLError& error) { return error.message == kNotFound; });
}

// The value of one AddPostInput variable. The log's identifier is repeated in each, since every
// aliased addPost field stands on its own.
boost::json::object PostInput(std::string_view log_id, const NewPost& post) {
  boost::json::object input;
  input["logId"] = log_id;
  input["time"] = base::FormatRFC3339(post.time);
  input["kind"] = post.kind;
  input["nick"] = post.nick;
  input["text"] = post.text;
  return input;
}

}  // namespace

bool User::Holds(std::string_view permission) const {
  return std::ranges::find(permissions, permission) != permissions.end();
}

// For count 2 this gives: mutation AddPosts($p0: AddPostInput!, $p1: AddPostInput!) { p0:
// addPost(input: $p0) { position } p1: addPost(input: $p1) { position } }. Count must be at least
// 1, because GraphQL does not allow an empty variable list in parentheses; AddPosts returns early
// for an empty batch.
std::string AddPostsDocument(size_t count) {
  std::string variables;
  std::string fields;
  for (size_t i = 0; i < count; ++i) {
    variables += fmt::format("{}$p{}: AddPostInput!", i == 0 ? "" : ", ", i);
    fields += fmt::format(" p{0}: addPost(input: $p{0}) {{ position }}", i);
  }
  return fmt::format("mutation AddPosts({}) {{{} }}", variables, fields);
}

base::Result<User> Archive::Login(std::string_view user, std::string_view password) {
  // Counted before sending, so a request that fails is counted too.
  ++requests_;
  auto answer = RunGraphQL(transport_,
                           "mutation Login($username: String!, $password: String!) { login(username: $username, "
                           "password: $password) { user { id permissions } } }",
                           {{"username", user}, {"password", password}});
  if (!answer) return base::Fail(answer.error());
  const boost::json::object* login = ObjectAt(answer->data, "login");
  if (login == nullptr) return base::Fail(FirstError(*answer));
  const boost::json::value* logged = login->if_contains("user");
  // The login field can be an object and still carry a null user, so both levels are checked.
  if (logged == nullptr || !logged->is_object()) return base::Fail("the server logged nobody in");
  User out{.id = StringAt(logged->get_object(), "id"), .permissions = {}};
  // Missing permissions, or entries that are not strings, do not fail the login; Holds then simply
  // answers false for them.
  if (const boost::json::value* permissions = logged->get_object().if_contains("permissions");
      permissions != nullptr && permissions->is_array()) {
    for (const boost::json::value& permission : permissions->get_array()) {
      if (permission.is_string()) out.permissions.emplace_back(permission.get_string());
    }
  }
  return out;
}

base::Status Archive::Logout() {
  ++requests_;
  auto answer = RunGraphQL(transport_, "mutation Logout { logout { user { id } } }", {});
  if (!answer) return base::Fail(answer.error());
  // Nothing is read from the data here, so the errors alone decide the outcome.
  if (!answer->errors.empty()) return base::Fail(FirstError(*answer));
  return base::Ok();
}

base::Result<std::optional<LogHeader>> Archive::FindLog(std::string_view id) {
  ++requests_;
  auto answer = RunGraphQL(transport_, fmt::format("query FindLog($id: String!) {{ log(id: $id) {{ {} }} }}", kLogHeaderFields),
                           {{"id", id}});
  if (!answer) return base::Fail(answer.error());
  const boost::json::object* log = ObjectAt(answer->data, "log");
  // A null log can mean that it does not exist or that reading it failed; only the error's message
  // tells the two apart.
  if (log == nullptr) {
    if (IsNotFound(*answer)) return std::optional<LogHeader>();
    return base::Fail(FirstError(*answer));
  }
  auto header = ReadLogHeader(*log);
  if (!header) return base::Fail(header.error());
  return std::optional<LogHeader>(std::move(*header));
}

base::Result<std::vector<LogHeader>> Archive::LogsInChannel(std::string_view channel) {
  ++requests_;
  auto answer = RunGraphQL(
      transport_,
      fmt::format("query LogsInChannel($channel: String!) {{ logs(filter: {{channels: [$channel], limit: 0}}) {{ {} }} }}",
                  kLogHeaderFields),
      {{"channel", channel}});
  if (!answer) return base::Fail(answer.error());
  const boost::json::object* data = answer->data.if_object();
  const boost::json::value* logs = data == nullptr ? nullptr : data->if_contains("logs");
  // An empty array passes this check, so a channel without logs gives an empty list, not an error.
  if (logs == nullptr || !logs->is_array()) return base::Fail(FirstError(*answer));
  std::vector<LogHeader> out;
  for (const boost::json::value& log : logs->get_array()) {
    if (!log.is_object()) continue;
    auto header = ReadLogHeader(log.get_object());
    // One unreadable date fails the whole call, so a caller never takes a shortened list for the
    // full one.
    if (!header) return base::Fail(header.error());
    out.push_back(std::move(*header));
  }
  return out;
}

base::Result<LogHeader> Archive::AddLog(const NewLog& log) {
  ++requests_;
  boost::json::object input;
  input["date"] = base::FormatRFC3339(log.date);
  input["channel"] = log.channel;
  auto answer = RunGraphQL(
      transport_, fmt::format("mutation AddLog($input: LogAddInput!) {{ addLog(input: $input) {{ {} }} }}", kLogHeaderFields),
      {{"input", std::move(input)}});
  if (!answer) return base::Fail(answer.error());
  const boost::json::object* added = ObjectAt(answer->data, "addLog");
  if (added == nullptr) return base::Fail(FirstError(*answer));
  return ReadLogHeader(*added);
}

base::Result<std::vector<StoredPost>> Archive::Posts(std::string_view log_id) {
  ++requests_;
  auto answer = RunGraphQL(transport_,
                           "query Posts($id: String!) { log(id: $id) { posts { time kind nick text position } } }",
                           {{"id", log_id}});
  if (!answer) return base::Fail(answer.error());
  const boost::json::object* log = ObjectAt(answer->data, "log");
  const boost::json::value* posts = log == nullptr ? nullptr : log->if_contains("posts");
  // An unknown log ends here as an error, unlike in FindLog, which returns an empty optional for
  // it.
  if (posts == nullptr || !posts->is_array()) return base::Fail(FirstError(*answer));
  std::vector<StoredPost> out;
  out.reserve(posts->get_array().size());
  for (const boost::json::value& entry : posts->get_array()) {
    if (!entry.is_object()) continue;
    const boost::json::object& post = entry.get_object();
    auto time = TimeAt(post, "time");
    if (!time) return base::Fail(time.error());
    // A position that is missing or not a signed integer is read as 0.
    const boost::json::value* position = post.if_contains("position");
    out.push_back({.time = *time,
                   .kind = StringAt(post, "kind"),
                   .nick = StringAt(post, "nick"),
                   .text = StringAt(post, "text"),
                   .position = position != nullptr && position->is_int64() ? position->get_int64() : 0});
  }
  return out;
}

base::Result<BatchResult> Archive::AddPosts(std::string_view log_id, std::span<const NewPost> posts) {
  // An empty batch sends nothing and is not counted as a request.
  if (posts.empty()) return BatchResult{};
  ++requests_;
  boost::json::object variables;
  // These names must match the $p0, $p1, ... that AddPostsDocument declares.
  for (size_t i = 0; i < posts.size(); ++i) variables[fmt::format("p{}", i)] = PostInput(log_id, posts[i]);
  auto answer = RunGraphQL(transport_, AddPostsDocument(posts.size()), variables);
  if (!answer) return base::Fail(answer.error());

  BatchResult result;
  // Mutation fields run in document order and stop at the first failure, so
  // the aliases before the first failing one went in.
  for (const GraphQLError& error : answer->errors) {
    // An error belongs to a post when its path starts with an alias: "p12" gives index 12. Paths
    // of another shape, or with an index outside the batch, are passed over here and handled after
    // the loop.
    if (error.path.empty() || !error.path.front().starts_with('p')) continue;
    size_t index = 0;
    const std::string_view digits = std::string_view(error.path.front()).substr(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) continue;
    for (char c : digits) index = index * 10 + static_cast<size_t>(c - '0');
    if (index >= posts.size()) continue;
    // Keeps the lowest index, whatever order the errors are listed in, since only the posts before
    // it are known to be stored.
    if (!result.refused || index < *result.refused) {
      result.refused = index;
      result.message = error.message;
    }
  }
  if (result.refused) {
    // Index and count coincide because indexes start at 0: if p3 of five posts is refused, p0 to
    // p2 went in, which makes 3.
    result.added = *result.refused;
    return result;
  }
  // Errors that name no post concern the request as a whole.
  if (!answer->errors.empty()) return base::Fail(FirstError(*answer));
  const boost::json::object* data = answer->data.if_object();
  if (data == nullptr) return base::Fail("the server's answer holds no data");
  // Without errors, the leading run of answered aliases is counted. If p1 of three is missing,
  // added is 1 and refused becomes 1, even if p2 is there.
  for (size_t i = 0; i < posts.size(); ++i) {
    const boost::json::value* added = data->if_contains(fmt::format("p{}", i));
    if (added == nullptr || !added->is_object()) break;
    ++result.added;
  }
  if (result.added < posts.size()) {
    result.refused = result.added;
    result.message = "the server's answer holds no post for it";
  }
  return result;
}

base::Result<std::optional<boost::json::value>> Archive::LogWithPosts(std::string_view id) {
  ++requests_;
  auto answer = RunGraphQL(transport_,
                           "query LogWithPosts($id: String!) { log(id: $id) { id shortId date channelName title event "
                           "description open characters { id name shortName nick nicks } "
                           "posts { id logId time kind nick text position } } }",
                           {{"id", id}});
  if (!answer) return base::Fail(answer.error());
  const boost::json::object* log = ObjectAt(answer->data, "log");
  if (log == nullptr) {
    if (IsNotFound(*answer)) return std::optional<boost::json::value>();
    return base::Fail(FirstError(*answer));
  }
  // Copies the object out, because log points into the answer, which ends with this call.
  return std::optional<boost::json::value>(boost::json::value(*log));
}

}  // namespace taldex::client
