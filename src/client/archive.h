// The archive's GraphQL API as the command-line tools use it: log in, find,
// make and read logs, and add posts in batches. Every call is one request;
// writes need the session that Login set up on the same transport.
#pragma once

#include <boost/json/value.hpp>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/time.h"
#include "client/transport.h"

namespace taldex::client {

struct User {
  std::string id{};
  std::vector<std::string> permissions{};
  bool Holds(std::string_view permission) const;
};

struct LogHeader {
  std::string id{};        // the long identifier
  std::string short_id{};  // "L" and a number
  std::string channel{};
  base::Time date{};
};

struct StoredPost {
  base::Time time{};
  std::string kind{};
  std::string nick{};
  std::string text{};
  int64_t position = 0;
};

struct NewPost {
  base::Time time{};
  std::string kind{};
  std::string nick{};
  std::string text{};
};

struct NewLog {
  base::Time date{};
  std::string channel{};
};

// What became of one batch of posts: the first `added` went in; when the
// server refused one, `refused` is its index in the batch and `message` the
// server's error, and none after it went in.
struct BatchResult {
  size_t added = 0;
  std::optional<size_t> refused{};
  std::string message{};
};

class Archive {
 public:
  explicit Archive(Transport& transport) : transport_(transport) {}

  // Logs in with the wiki's user name and password. Fails with the server's
  // message, e.g. "Error logging in: WrongPass".
  base::Result<User> Login(std::string_view user, std::string_view password);
  // Ends the session on the server.
  base::Status Logout();

  // The log with this long or short identifier; none when there is none.
  base::Result<std::optional<LogHeader>> FindLog(std::string_view id);
  // Every log of the channel, newest first.
  base::Result<std::vector<LogHeader>> LogsInChannel(std::string_view channel);
  // Makes a log (needs "log.add"); its title, event and description stay empty.
  base::Result<LogHeader> AddLog(const NewLog& log);
  // The log's posts in their order.
  base::Result<std::vector<StoredPost>> Posts(std::string_view log_id);
  // Adds the posts to the log, in order, as aliased addPost fields of one
  // mutation (needs "post.add"); the server runs them one after another and
  // stops at the first it refuses. Fails only when the server did not answer
  // or refused the request as a whole.
  base::Result<BatchResult> AddPosts(std::string_view log_id, std::span<const NewPost> posts);
  // The log with every field, its characters and its posts, as the server
  // answers the log query; none when there is no such log.
  base::Result<std::optional<boost::json::value>> LogWithPosts(std::string_view id);

  // Requests sent so far.
  size_t requests() const { return requests_; }

 private:
  Transport& transport_;
  size_t requests_ = 0;
};

// The mutation document that AddPosts sends for count posts: variables $p0 to
// $pN, fields aliased p0 to pN.
std::string AddPostsDocument(size_t count);

}  // namespace taldex::client
