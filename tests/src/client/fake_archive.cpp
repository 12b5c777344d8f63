/*
 * Answers GraphQL requests from logs and posts held in memory. Post reads the body as JSON, parses
 * and validates its document against a schema built once, then branches on the operation's name
 * and takes the arguments from the request's variables. The document's selections and field
 * arguments are not executed, so each branch answers with a fixed set of fields. Writes go through
 * AddLog and AddPost, which a test can also call directly to fill the archive. The login flag,
 * counters and fault settings are public members that carry over from one request to the next.
 */
#include "fake_archive.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <fmt/format.h>

#include <algorithm>

#include "graphql/language/parser.h"
#include "graphql/type/schema.h"
#include "graphql/validation/validate.h"

namespace taldex::testing {
namespace {

// The part of the API's schema that the tools use, as the API describes it.
constexpr std::string_view kSchema = R"graphql(
type Query {
  log(id: String!): Log
  logs(filter: LogsFilter): [LogHeader!]!
  post(id: String!): Post
  posts(ids: [String!]!): [Post!]!
  session: Session!
}
type Mutation {
  addLog(input: LogAddInput!): Log!
  addPost(input: AddPostInput!): Post!
  login(username: String!, password: String!): Session!
  logout: Session!
}
type Session { user: User }
type User { id: String! permissions: [String!]! }
type Channel { name: String! logged: Boolean! hub: Boolean! }
type Character {
  id: String! nick: String nicks: [String!]! author: String! name: String! shortName: String! description: String!
}
type Log {
  id: String! shortId: String! date: String! channelName: String! channel: Channel! title: String! event: String!
  description: String! open: Boolean! characters: [Character!]! posts(kinds: [String!]): [Post!]!
}
type LogHeader {
  id: String! shortId: String! date: String! channelName: String! channel: Channel! title: String! event: String!
  description: String! open: Boolean! characters: [Character!]!
}
type Post { id: String! logId: String! time: String! kind: String! nick: String! text: String! position: Int! }
input LogsFilter {
  channels: [String!] events: [String!] characters: [String!] search: String open: Boolean limit: Int
}
input LogAddInput { date: String! channel: String! title: String open: Boolean event: String description: String }
input AddPostInput { logId: String! time: String! kind: String! nick: String! text: String! }
schema { query: Query mutation: Mutation }
)graphql";

constexpr size_t kServerTokenLimit = 20000;

// Parsed on the first call and kept for the whole process, so the returned reference stays valid.
// A schema text that does not parse throws instead of returning.
const graphql::Schema& TheSchema() {
  static const std::shared_ptr<const graphql::Schema> schema = [] {
    auto parsed = graphql::Schema::Parse(kSchema);
    if (!parsed) throw std::runtime_error(parsed.error().message());
    return *parsed;
  }();
  return *schema;
}

std::string Answer(boost::json::object answer) { return boost::json::serialize(answer); }

// An empty field leaves "path" out, which is how errors about the whole document are told from
// errors of one field. Without a data argument the answer holds "data": null.
std::string Error(std::string_view message, std::string_view field, boost::json::value data = nullptr) {
  boost::json::object error{{"message", message}};
  if (!field.empty()) error["path"] = boost::json::array{field};
  return Answer({{"errors", boost::json::array{error}}, {"data", std::move(data)}});
}

std::string Utc(const base::Time& time) { return base::FormatRFC3339(base::ToUTC(time)); }

boost::json::object Header(const FakeArchive::Log& log) {
  return {{"id", log.id}, {"shortId", log.short_id}, {"date", Utc(log.date)}, {"channelName", log.channel}};
}

// logId carries the short identifier, so it can be sent back as is: FindLog accepts both forms.
boost::json::object PostJSON(const FakeArchive::Log& log, const FakeArchive::Entry& post) {
  return {{"id", post.id},     {"logId", log.short_id}, {"time", Utc(post.time)}, {"kind", post.kind},
          {"nick", post.nick}, {"text", post.text},     {"position", post.position}};
}

// A missing key and a value that is not a string both give "", so callers need one check for empty
// input and no exception handling.
std::string StringOf(const boost::json::object& object, std::string_view key) {
  const boost::json::value* value = object.if_contains(key);
  return value != nullptr && value->is_string() ? std::string(value->get_string()) : std::string();
}

// The long identifier the API makes from a log's date and channel.
std::string LongID(const base::Time& date, const std::string& channel) {
  // Converting to UTC first gives one instant the same identifier whatever offset it was written
  // with. For example, 2024-01-02T03:04:05.006Z in "#tavern" gives 2024-01-02_030405006_tavern:
  // 6,000,000 ns / 1,000,000 is 6, padded to 006. The channel loses its first character and must
  // not be empty, since substr(1) throws on an empty string.
  const base::CivilTime civil = base::ToCivil(base::ToUTC(date));
  return fmt::format("{:04}-{:02}-{:02}_{:02}{:02}{:02}{:03}_{}", civil.year, civil.month, civil.day, civil.hour,
                     civil.minute, civil.second, date.nanos / 1'000'000, channel.substr(1));
}

}  // namespace

// Builds the schema now, so that a mistake in its text fails when the archive is made and not in
// the middle of a request.
FakeArchive::FakeArchive() { (void)TheSchema(); }

// Does not look for duplicates; the AddLog operation does that before it calls here. The push_back
// may move the logs, so pointers from an earlier FindLog must not be used afterwards.
std::string FakeArchive::AddLog(const std::string& channel, const base::Time& date) {
  Log log;
  // Numbered from the current size, so the first log is L1 and the second L2. The numbers stay
  // unique as long as no log is taken out of the list.
  log.short_id = fmt::format("L{}", logs.size() + 1);
  log.id = LongID(date, channel);
  log.channel = channel;
  log.date = date;
  logs.push_back(log);
  return log.short_id;
}

// Matches the short identifier alone, not the long one, and does nothing when no log has it. The
// id and position of the given post are replaced.
void FakeArchive::AddPost(const std::string& short_id, const Entry& post) {
  for (Log& log : logs) {
    if (log.short_id != short_id) continue;
    Entry stored = post;
    // Incremented before use, so the first post of a log has position 1 and next_position holds
    // the last position given out.
    stored.position = ++log.next_position;
    // Post numbers run across all logs and start at P0, because the counter is raised after the
    // identifier is made.
    stored.id = fmt::format("P{}", posts_stored);
    log.posts.push_back(stored);
    ++posts_stored;
    return;
  }
}

const FakeArchive::Log* FakeArchive::FindLog(std::string_view id) const {
  for (const Log& log : logs) {
    if (log.id == id || log.short_id == id) return &log;
  }
  return nullptr;
}

// A body that is not a JSON object gets status 400. GraphQL errors come with status 200 and an
// "errors" list, so a client has to look into the body to see them. The one failed Result is the
// simulated loss of connection.
base::Result<client::HttpAnswer> FakeArchive::Post(std::string_view body) {
  const auto ok = [](std::string text) { return client::HttpAnswer{200, "application/json", std::move(text)}; };
  boost::system::error_code parse_error;
  boost::json::value request = boost::json::parse(body, parse_error);
  if (parse_error || !request.is_object()) return client::HttpAnswer{400, "text/plain", "not JSON\n"};
  const std::string query = StringOf(request.get_object(), "query");
  const boost::json::value* variables_value = request.get_object().if_contains("variables");
  const boost::json::object variables =
      variables_value != nullptr && variables_value->is_object() ? variables_value->get_object() : boost::json::object();

  graphql::language::ParseOptions options;
  options.max_tokens = kServerTokenLimit;
  auto document = graphql::language::Parse(query, options);
  if (!document) {
    ++invalid_documents;
    return ok(Error(document.error().message, ""));
  }
  // Checks the document before its operation name is recorded, so an invalid request shows up in
  // invalid_documents and not in operations.
  const auto errors = graphql::validation::Validate(TheSchema(), *document);
  if (!errors.empty()) {
    ++invalid_documents;
    return ok(Error(errors.front().message, ""));
  }
  std::string operation;
  for (const auto& definition : document->definitions) {
    if (const auto* op = definition.AsOperation()) {
      operation = op->name ? op->name->value : "";
    }
  }
  operations.push_back(operation);

  if (operation == "Login") {
    // Counts attempts, including those with a wrong password. A failed attempt leaves an earlier
    // login in force.
    ++logins;
    if (StringOf(variables, "username") != user || StringOf(variables, "password") != password) {
      return ok(Error("Error logging in: WrongPass", "login"));
    }
    logged_in = true;
    boost::json::array granted;
    for (const std::string& permission : permissions) granted.push_back(boost::json::value(permission));
    return ok(Answer({{"data", {{"login", {{"user", {{"id", user}, {"permissions", granted}}}}}}}}));
  }
  if (operation == "Logout") {
    logged_in = false;
    return ok(Answer({{"data", {{"logout", {{"user", nullptr}}}}}}));
  }
  if (operation == "FindLog" || operation == "Posts" || operation == "LogWithPosts") {
    const Log* log = FindLog(StringOf(variables, "id"));
    if (log == nullptr) return ok(Error("not found", "log", boost::json::object{{"log", nullptr}}));
    boost::json::object found = Header(*log);
    std::vector<const FakeArchive::Entry*> ordered;
    for (const FakeArchive::Entry& post : log->posts) ordered.push_back(&post);
    // Sorts pointers, so the stored order is left alone even if a test changed positions in the
    // public list; equal positions keep their stored order.
    std::ranges::stable_sort(ordered, {}, &FakeArchive::Entry::position);
    boost::json::array posts;
    for (const FakeArchive::Entry* post : ordered) posts.push_back(PostJSON(*log, *post));
    // Posts replaces the header with the list of posts, LogWithPosts extends the header, and
    // FindLog returns it unchanged.
    if (operation == "Posts") found = {{"posts", posts}};
    if (operation == "LogWithPosts") {
      found["title"] = log->title;
      found["event"] = "";
      found["description"] = "";
      found["open"] = false;
      found["characters"] = boost::json::array{{{"id", "C1"},
                                                {"name", "Bram Butterbur"},
                                                {"shortName", "Bram"},
                                                {"nick", "Bram"},
                                                {"nicks", boost::json::array{"Bram"}}}};
      found["posts"] = posts;
    }
    return ok(Answer({{"data", {{"log", found}}}}));
  }
  if (operation == "LogsInChannel") {
    const std::string channel = StringOf(variables, "channel");
    std::vector<const Log*> found;
    for (const Log& log : logs) {
      if (log.channel == channel) found.push_back(&log);
    }
    // Newest first: a goes before b when b's date is earlier. Logs with the same date come in no
    // fixed order.
    std::ranges::sort(found, [](const Log* a, const Log* b) { return b->date.Before(a->date); });
    boost::json::array out;
    for (const Log* log : found) out.push_back(Header(*log));
    return ok(Answer({{"data", {{"logs", out}}}}));
  }
  if (operation == "AddLog") {
    if (!logged_in || std::ranges::find(permissions, "log.add") == permissions.end()) {
      return ok(Error("Unauthorized", "addLog"));
    }
    const boost::json::object& input = variables.at("input").as_object();
    auto date = base::ParseRFC3339(StringOf(input, "date"));
    if (!date) return ok(Error(date.error().message(), "addLog"));
    const std::string channel = StringOf(input, "channel");
    // The long identifier serves as the unique key, so two logs of one channel within the same
    // millisecond collide.
    if (FindLog(LongID(*date, channel)) != nullptr) {
      return ok(Error("E11000 duplicate key error collection: scrivo3.logs", "addLog"));
    }
    const std::string short_id = AddLog(channel, *date);
    return ok(Answer({{"data", {{"addLog", Header(*FindLog(short_id))}}}}));
  }
  if (operation == "AddPosts") {
    // Counts p0, p1 and so on up to the first gap: p0, p1 and p3 give 2. The size is recorded
    // before any check, so refused batches are in batch_sizes too.
    size_t count = 0;
    while (variables.contains(fmt::format("p{}", count))) ++count;
    batch_sizes.push_back(count);
    boost::json::object data;
    // Posts are stored one by one and not rolled back. If p2 fails, p0 and p1 stay stored although
    // the error answer carries no data for them.
    for (size_t i = 0; i < count; ++i) {
      const std::string alias = fmt::format("p{}", i);
      if (!logged_in || std::ranges::find(permissions, "post.add") == permissions.end()) {
        return ok(Error("Unauthorized", alias));
      }
      const boost::json::object& input = variables.at(alias).as_object();
      auto time = base::ParseRFC3339(StringOf(input, "time"));
      if (!time) return ok(Error(time.error().message(), alias));
      const std::string log_id = StringOf(input, "logId");
      const Log* log = FindLog(log_id);
      if (log == nullptr) return ok(Error("not found", alias));
      const FakeArchive::Entry post{.id = "",
                                   .time = *time,
                                   .kind = StringOf(input, "kind"),
                                   .nick = StringOf(input, "nick"),
                                   .text = StringOf(input, "text"),
                                   .position = 0};
      if (post.kind.empty() || post.nick.empty() || post.text.empty()) {
        return ok(Error("Missing/empty parameters", alias));
      }
      if (!refuse_text.empty() && post.text == refuse_text) return ok(Error("refused: " + post.text, alias));
      // Passes the log's own short identifier because the request may have named the log by its
      // long one.
      AddPost(log->short_id, post);
      data[alias] = {{"position", FindLog(log_id)->next_position}};
      // Compares the total over all requests, including posts a test added directly, and needs an
      // exact match. With 1 post stored and the limit at 3, a batch of five stores p0 and p1 and
      // then fails. The reset lets a retry get through.
      if (lose_connection_at && posts_stored == *lose_connection_at) {
        lose_connection_at.reset();
        return base::Fail("Recv failure: Connection reset by peer");
      }
    }
    return ok(Answer({{"data", data}}));
  }
  return ok(Error("the fake archive does not know the operation \"" + operation + "\"", ""));
}

}  // namespace taldex::testing
