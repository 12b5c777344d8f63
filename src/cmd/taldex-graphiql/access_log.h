// The access log: one line in the process log per finished request, when the
// configuration turns it on ("log": {"access": true}; off by default, so the
// process log holds only its own lines otherwise):
//
//   2027/01/04 01:05:12 access: POST /graphql 200 1234 12.345ms op=ListChannels user=Alice
//   2027/01/04 01:05:13 access: GET / 200 2210 0.210ms op=- user=-
//   2027/01/04 01:05:14 access: POST /upload 413 29 1.002ms op=- user=- unanswered
//
// Fields: method, path (without the query), status, body bytes sent, duration
// in milliseconds, the GraphQL operation's name, the logged-in user's ID; the
// word "unanswered" ends the line of a request whose client went away first.
// Missing values are "-"; a request the layer refused before reading its
// header has "-" as method and path. Nothing else of the request is logged:
// never a header, a cookie, a password, a query string or a variable.
//
// Every field is written with bytes outside the printable ASCII range, spaces
// and "%" as %XX, so a field is one word and a line is one line whatever the
// client sent; each is cut to kMaxAccessFieldBytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "http/observer.h"

namespace taldex::server {

inline constexpr size_t kMaxAccessFieldBytes = 256;

// The line of request, without the time stamp.
std::string FormatAccessLine(const http::FinishedRequest& request);

// One field as the line writes it.
std::string AccessField(std::string_view value);

}  // namespace taldex::server
