// A small scripted stand-in of a wiki's api.php for tests: an HTTP server on a
// free loopback port that answers each call from a script and records what it
// received, for the answers a real wiki will not give on demand.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace taldex::wikilogin::testing {

// One call the server received.
struct ReceivedCall {
  std::string method;
  std::string content_type;
  std::string cookie;                       // the Cookie header, as sent
  std::map<std::string, std::string> form;  // the decoded form fields
};

// The scripted answer to one call.
struct ScriptedAnswer {
  int status = 200;
  std::string body;
  std::vector<std::string> set_cookies;  // one Set-Cookie header each
  bool hang = false;                     // never answer (until the server ends)
};

// Answers a call; the index counts the calls of the server from 0.
using Script = std::function<ScriptedAnswer(const ReceivedCall& call, size_t index)>;

// A script that answers the calls in order from the list; calls beyond it get
// a 500 answer with a non-JSON body.
Script InOrder(std::vector<ScriptedAnswer> answers);

class ScriptedWiki {
 public:
  explicit ScriptedWiki(Script script);
  ~ScriptedWiki();
  ScriptedWiki(const ScriptedWiki&) = delete;
  ScriptedWiki& operator=(const ScriptedWiki&) = delete;

  // "http://127.0.0.1:<port>/api.php"
  std::string url() const;
  std::vector<ReceivedCall> calls() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A loopback URL on which nothing listens (a port that was just free).
std::string UnreachableUrl();

// Decodes an application/x-www-form-urlencoded body.
std::map<std::string, std::string> DecodeForm(const std::string& body);

}  // namespace taldex::wikilogin::testing
