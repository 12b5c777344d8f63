/*
 * Reads Cookie header text into name/value pairs and writes a Cookie out as the value of a
 * Set-Cookie header. The two directions treat bad input differently: parsing drops a bad pair and
 * goes on, while formatting fails on the first bad member and yields no text. Both lean on the
 * byte-class checks below, and no state is kept between calls. Dates are turned to UTC before they
 * are printed, so the fixed GMT suffix holds.
 */
#include "http/cookie.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace http {

namespace {

// Bytes from 0x80 up match none of the ranges or marks, so a name with UTF-8 in it is no token.
bool IsTokenChar(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// The empty test is needed because all_of holds for an empty range, which would let a pair such as
// "=x" through.
bool IsToken(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return IsTokenChar(c); });
}

// The bytes a cookie value may carry: printable ASCII but space, '"', ',', ';' and '\'.
bool IsCookieValueChar(unsigned char c) { return c > 0x20 && c < 0x7f && c != '"' && c != ',' && c != ';' && c != '\\'; }

// Empty text passes, so a cookie can be written with no value, as "name=".
bool IsCookieValue(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return IsCookieValueChar(c); });
}

// What a browser accepts from the Cookie header it sent: spaces and commas too.
bool IsReceivedValue(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char ch) {
    auto c = static_cast<unsigned char>(ch);
    // As an unsigned char, a byte above 0x7f stays large and fails the upper bound.
    return c >= 0x20 && c < 0x7f && c != '"' && c != ';' && c != '\\';
  });
}

// A ';' would end the Path attribute and begin another one, and a CR or LF would end the header
// line, so neither passes. Empty text passes and leaves the attribute out.
bool IsPathValue(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char ch) {
    auto c = static_cast<unsigned char>(ch);
    return c >= 0x20 && c < 0x7f && c != ';';
  });
}

bool IsDomainValue(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-';
  });
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

const char* SameSiteText(SameSite same_site) {
  switch (same_site) {
    case SameSite::kLax: return "Lax";
    case SameSite::kStrict: return "Strict";
    case SameSite::kNone: return "None";
    case SameSite::kUnset: break;
  }
  // Reached for kUnset, which FormatSetCookie filters out before it calls.
  return "";
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ParseCookieHeader(std::string_view header) {
  std::vector<std::pair<std::string, std::string>> out;
  while (!header.empty()) {
    size_t end = header.find(';');
    std::string_view part = Trim(header.substr(0, end));
    // The rest of the header is stepped forward before any continue below, so a skipped pair
    // cannot stall the loop.
    header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
    // The first "=" splits the pair: "a=b=c" gives the name a and the value b=c.
    size_t eq = part.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view name = Trim(part.substr(0, eq));
    std::string_view value = Trim(part.substr(eq + 1));
    // The size test matters for a value that is one lone quote, which is both front and back. It
    // stays as it is and IsReceivedValue then refuses it, instead of it turning into an empty
    // value.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (!IsToken(name) || !IsReceivedValue(value)) continue;
    // Repeated names are all kept, so the caller chooses which one counts.
    out.emplace_back(name, value);
  }
  return out;
}

base::Result<std::string> FormatSetCookie(const Cookie& cookie) {
  // The name is checked first because the later messages quote it. The refused value, path or
  // domain is not put in its message.
  if (!IsToken(cookie.name)) return base::Fail("invalid cookie name");
  if (!IsCookieValue(cookie.value)) return base::Fail(fmt::format("invalid value for cookie {}", cookie.name));
  if (!IsPathValue(cookie.path)) return base::Fail(fmt::format("invalid path for cookie {}", cookie.name));
  if (!IsDomainValue(cookie.domain)) return base::Fail(fmt::format("invalid domain for cookie {}", cookie.name));
  std::string out = cookie.name + "=" + cookie.value;
  if (!cookie.path.empty()) out += "; Path=" + cookie.path;
  if (!cookie.domain.empty()) out += "; Domain=" + cookie.domain;
  if (cookie.expires) out += "; Expires=" + FormatHTTPDate(*cookie.expires);
  if (cookie.http_only) out += "; HttpOnly";
  if (cookie.secure) out += "; Secure";
  if (cookie.same_site != SameSite::kUnset) out += std::string("; SameSite=") + SameSiteText(cookie.same_site);
  return out;
}

std::string FormatHTTPDate(const base::Time& t) {
  static constexpr std::array<const char*, 7> kDays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // weekday counts from 0 for Sunday and month from 1, hence the minus one: weekday 0, day 6,
  // month 11 picks "Sun" and kMonths[10], "Nov".
  base::CivilTime c = base::ToCivil(base::ToUTC(t));
  return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} GMT", kDays[c.weekday], c.day, kMonths[c.month - 1], c.year,
                     c.hour, c.minute, c.second);
}

}  // namespace http
