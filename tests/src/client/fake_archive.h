// A stand-in for the archive server behind a client::Transport, for tests of
// the command-line tools that need no server process.
//
// It answers the operations the tools send (by operation name) from logs and
// posts in memory, as the API does: "Unauthorized" without a login or a
// permission, "not found" for unknown logs, "Missing/empty parameters" for a
// post without kind, nick or text, positions from 1, the short identifier as
// a post's logId, aliased mutation fields run in order up to the first that
// fails. Every request document is parsed with the server's token limit and
// validated against the API's schema; a document that fails is counted in
// invalid_documents and answered with the validation errors.
//
// Knobs make it refuse a post by its text, or lose the connection once a
// number of posts is stored (the request then fails without an answer).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/time.h"
#include "client/transport.h"

namespace taldex::testing {

class FakeArchive final : public client::Transport {
 public:
  struct Entry {
    std::string id;
    base::Time time;
    std::string kind;
    std::string nick;
    std::string text;
    int64_t position = 0;
  };
  struct Log {
    std::string id;
    std::string short_id;
    std::string channel;
    base::Time date;
    std::string title;
    std::vector<Entry> posts;
    int64_t next_position = 0;
  };

  FakeArchive();

  base::Result<client::HttpAnswer> Post(std::string_view body) override;

  // Makes a log as addLog would; returns its short identifier.
  std::string AddLog(const std::string& channel, const base::Time& date);
  // Adds a post as addPost would.
  void AddPost(const std::string& short_id, const Entry& post);
  const Log* FindLog(std::string_view id) const;

  // The account and what it may do.
  std::string user = "Tester";
  std::string password = "secret";
  std::vector<std::string> permissions = {"member", "log.add", "post.add"};

  // addPost of a post with this text fails with "refused: " and the text.
  std::string refuse_text;
  // Once this many posts are stored in all, the request that stored the last
  // of them gets no answer (as when the connection breaks).
  std::optional<size_t> lose_connection_at;

  std::vector<Log> logs;
  std::vector<std::string> operations;  // operation names, in order
  std::vector<size_t> batch_sizes;      // posts per AddPosts request
  size_t invalid_documents = 0;
  size_t posts_stored = 0;
  bool logged_in = false;
  size_t logins = 0;
};

}  // namespace taldex::testing
