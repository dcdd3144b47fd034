#pragma once

// The Content-Security-Policy every page is served with. The pages carry
// their scripts and styles inline, so the policy allows exactly those (by
// the SHA-256 hashes the page build step computes) and nothing that could
// load, send or run anything else: text that ever got past the pages'
// display rules can neither run script nor reach the network.

#include <string>
#include <string_view>

namespace nemra {

/// Builds the header value for one page from the hash sources of its inline
/// scripts and of its style elements, each a list separated by spaces of
/// "'sha256-<base64>'" sources as the page build step writes them. Tokens
/// that are not such a source are dropped, so nothing in the lists can
/// widen the policy; an empty list gives 'none' for that directive.
/// Besides those two lists the policy is fixed: nothing by default (no
/// connection, image, font, media, frame, object or worker, from anywhere),
/// and, among what does not fall back to that default, no form submissions,
/// no framing of the page and no <base>, and no style attributes (modules
/// style elements through their classes or the CSSOM). The pages need
/// nothing else. What no policy governs is kept off the network by the
/// window host itself.
/// Never throws except std::bad_alloc.
std::string content_security_policy(std::string_view script_sources, std::string_view style_sources);

/// True when `token` is one hash source: "'sha256-", 44 characters of
/// standard Base64 (the digest's 32 bytes, one "=" of padding) and "'".
bool is_sha256_source(std::string_view token);

}  // namespace nemra
