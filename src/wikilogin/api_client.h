// A client of one wiki's web API: form POSTs to the api.php URL, JSON answers,
// and an in-memory cookie store of its own, so that the cookies one answer sets
// go with the next call of the same client. Internal to the login check.
#pragma once

#include <boost/json/value.hpp>

#include <cstddef>
#include <memory>
#include <span>
#include <string>

#include "base/result.h"
#include "wikilogin/form.h"
#include "wikilogin/wikilogin.h"

namespace taldex::wikilogin {

// Answers larger than this are refused; a login answer is a few hundred bytes.
inline constexpr size_t kMaxAnswerBytes = 1024 * 1024;

class ApiClient {
 public:
  // A client for url with an empty cookie store; fails only when libcurl
  // cannot make a handle. Only http and https are ever called.
  static base::Result<ApiClient> New(const std::string& url, Limits limits);

  ApiClient(ApiClient&&) noexcept;
  ApiClient& operator=(ApiClient&&) noexcept;
  ~ApiClient();

  // POSTs the fields (application/x-www-form-urlencoded) and reads the JSON
  // answer. Fails with the transport's text, with "The wiki answered with HTTP
  // status N" for a non-JSON answer with a status other than 2xx, or with the
  // JSON reader's text for another answer that is not JSON. No text holds the
  // form's values.
  base::Result<boost::json::value> Post(std::span<const FormField> fields);

  struct State;  // the libcurl handle and the answer buffer; opaque

 private:
  explicit ApiClient(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace taldex::wikilogin
