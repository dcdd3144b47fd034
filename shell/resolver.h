#pragma once

#include <span>
#include <string>
#include <string_view>

#include "page_set.h"

namespace nemra {

/// What the resolver answers for one request under the internal origin.
struct ResolvedPage {
  std::string key;   ///< the page-set key that was served, e.g. "/index.html"
  std::string mime;  ///< content type of the served key (pages: "text/html")
  std::string body;  ///< the decompressed bytes
  /// Content-Security-Policy header value for the served entry, built by
  /// content_security_policy() from the entry's hash sources.
  std::string content_policy;
};

/// Turns a request path (as it arrives, still percent-encoded, without query)
/// into the page-set name: drops one trailing "/", decodes percent-escapes
/// (a "%" without two hex digits stays literal; byte sequences that are not
/// UTF-8 become U+FFFD), strips the leading "/", and gives "index.html" for
/// an empty result. Linear in the length of the path; never throws except
/// std::bad_alloc.
std::string request_name(std::string_view raw_path);

/// Turns a name into a key: "/" and "\\" both separate components, and the
/// components are joined behind a leading "/". Empty components are dropped,
/// so a name without components gives "/". "." and ".." are kept as they
/// are: keys are only ever looked up in the compiled set, never on disk.
std::string name_to_key(std::string_view name);

/// MIME type for a page-set key (or any name), chosen by its extension
/// without regard to case; pages are "text/html". An extension outside the
/// table gives "application/octet-stream". The resolver applies this to the
/// key it actually serves, never to the requested name: a request for
/// "x.png" is answered with the Lab page, which must still be "text/html".
std::string mime_for_name(std::string_view name);

/// Answers one request: tries the key of the name, the name + ".html", the
/// name + "/index.html", then "index.html"; decompresses the entry afresh
/// and gives the policy it must be served with.
/// Returns false only for a broken build (no "/index.html" in `set`, or an
/// entry that does not decompress) or when memory runs out; `out` is then
/// left empty. Never throws. Safe to call from any thread: the set is
/// read-only and nothing is cached.
bool resolve_request(std::span<const PageEntry> set, std::string_view raw_path,
                     ResolvedPage& out);

/// Decompresses one complete Brotli stream into `out`. Returns false, with
/// `out` empty, on corrupt or truncated input, on bytes after the end of the
/// stream and when memory runs out. Never throws.
bool brotli_decompress(const unsigned char* data, std::size_t size, std::string& out);

}  // namespace nemra
