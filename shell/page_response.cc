/*
 * Turns an intercepted request address into a response. blob: and data: addresses go back to the
 * engine, and other schemes or origins get plain-text refusals with the strictest policy. Internal
 * addresses have their path, with the query and fragment removed, resolved against the compiled
 * page set.
 */
#include "page_response.h"

#include <utility>

#include "content_policy.h"
#include "internal_origin.h"
#include "resolver.h"

namespace nemra {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool has_scheme(std::string_view uri, std::string_view scheme) {
  // Needs at least one byte after the scheme and a colon right there, so "blob" alone and
  // "blobs:x" do not match "blob".
  if (uri.size() <= scheme.size() || uri[scheme.size()] != ':') return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    if (ascii_lower(uri[i]) != ascii_lower(scheme[i])) return false;
  }
  return true;
}

PageResponse refusal(int status, std::string_view reason) {
  PageResponse response;
  response.status = status;
  response.reason = reason;
  response.content_type = content_type_for("text/plain");
  response.content_policy = content_security_policy("", "");
  return response;
}

}  // namespace

std::string content_type_for(std::string_view mime) {
  std::string type(mime.empty() ? std::string_view("application/octet-stream") : mime);
  const bool textual = mime.starts_with("text/") || mime == "application/javascript" ||
                       mime == "application/json" || mime == "image/svg+xml";
  // The test looks at `mime`, so an existing charset parameter is kept; "text/html" becomes
  // "text/html; charset=utf-8", and an empty MIME becomes "application/octet-stream" with no
  // charset.
  if (textual && type.find("charset") == std::string::npos) type += "; charset=utf-8";
  return type;
}

std::optional<PageResponse> answer_request(std::span<const PageEntry> pages, std::string_view uri,
                                           std::string_view scheme, std::string_view host) {
  if (has_scheme(uri, "blob") || has_scheme(uri, "data")) return std::nullopt;
  if (!has_scheme(uri, scheme)) return refusal(403, "Forbidden");
  if (!is_internal_address(uri, scheme, host)) return refusal(404, "Not Found");
  // is_internal_address has checked "scheme://host" and what may follow it.
  std::string_view path = uri.substr(scheme.size() + 3 + host.size());
  path = path.substr(0, path.find_first_of("?#"));
  ResolvedPage page;
  if (!resolve_request(pages, path, page)) return refusal(500, "Internal Server Error");
  PageResponse response;
  response.status = 200;
  response.reason = "OK";
  response.content_type = content_type_for(page.mime);
  response.content_policy = std::move(page.content_policy);
  response.body = std::move(page.body);
  return response;
}

std::string response_headers(const PageResponse& response) {
  // The two headers are joined by one CR LF, with none after the last.
  return "Content-Type: " + response.content_type + "\r\nContent-Security-Policy: " + response.content_policy;
}

}  // namespace nemra
