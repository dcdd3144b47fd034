#pragma once

#include <span>
#include <string>
#include <string_view>

#include "page_set.h"

namespace nemra {

/// What the resolver answers for one request under the internal origin.
struct ResolvedPage {
  std::string key;   ///< the page-set key that was served, e.g. "/index.html"
  std::string mime;  ///< content type chosen from the requested name
  std::string body;  ///< the decompressed bytes
};

/// Turns a request path (as it arrives, still percent-encoded, without query)
/// into the page-set name: drops one trailing "/", decodes percent-escapes
/// (undecodable byte sequences become U+FFFD), strips the leading "/", and
/// gives "index.html" for an empty result.
std::string request_name(std::string_view raw_path);

/// Turns a name into a key: "/" and "\\" both separate components, and the
/// components are joined behind a leading "/". Empty components are dropped.
std::string name_to_key(std::string_view name);

/// MIME type for a requested name, chosen by its extension; pages are
/// "text/html". Unknown extensions give "text/html" too, because every
/// unknown name is answered with the Lab page.
std::string mime_for_name(std::string_view name);

/// Answers one request: tries the key of the name, the name + ".html", the
/// name + "/index.html", then "index.html"; decompresses the entry afresh.
/// Returns false only when decompression fails (a broken build); `out` is
/// then left empty. Never throws.
bool resolve_request(std::span<const PageEntry> set, std::string_view raw_path,
                     ResolvedPage& out);

/// Decompresses one Brotli stream into `out`. Returns false on corrupt input.
bool brotli_decompress(const unsigned char* data, std::size_t size, std::string& out);

}  // namespace nemra
