#pragma once

// What a host that intercepts every request of its web view answers: the
// page set for the internal origin, a refusal for anything else that would
// leave the machine. WebView2 hands such a host each request as an address
// and takes the answer as a status, one block of headers and a body.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "page_set.h"

namespace nemra {

/// One answer to an intercepted request.
struct PageResponse {
  int status = 0;              ///< 200, 403, 404 or 500
  std::string reason;          ///< the status line's words: "OK", "Forbidden", …
  std::string content_type;    ///< the Content-Type header's value
  std::string content_policy;  ///< the Content-Security-Policy header's value
  std::string body;            ///< the decompressed page, empty for a refusal
};

/// The Content-Type header value for a resolver MIME type: text types are
/// declared UTF-8, because the pages are assembled as UTF-8.
std::string content_type_for(std::string_view mime);

/// Answers a request for `uri`: an address of the internal origin
/// (nemra::is_internal_address) gets the resolver's page for its path
/// (the query and fragment set aside) with its own policy, or 500 when the
/// page set is broken; any other address of `scheme` gets 404 (the same
/// host under another origin would show an empty Record store); "blob:" and
/// "data:" addresses, which the engine answers from memory, get nothing
/// (the engine goes on); everything else gets 403, so no request leaves the
/// machine whatever the page asked. Refusals carry the strictest policy.
/// Never throws except std::bad_alloc.
std::optional<PageResponse> answer_request(std::span<const PageEntry> pages, std::string_view uri,
                                           std::string_view scheme, std::string_view host);

/// The response's headers as one block, "Name: value" lines joined by CR LF,
/// as WebView2's CreateWebResourceResponse takes them.
std::string response_headers(const PageResponse& response);

}  // namespace nemra
