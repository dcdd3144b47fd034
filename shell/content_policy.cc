/*
 * Builds a page's Content-Security-Policy header value from two lists of hash sources. source_list
 * splits each list on whitespace and keeps only the tokens that is_sha256_source accepts, and
 * content_security_policy places the two results between fixed directives.
 */
#include "content_policy.h"

namespace nemra {
namespace {

constexpr std::string_view kHashPrefix = "'sha256-";
// 32 digest bytes make 43 Base64 characters plus one "=", so a whole source is 8 + 44 + 1 = 53
// characters long.
constexpr std::size_t kDigestBase64Length = 44;  // 32 bytes, padded

bool is_base64_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The directive's value: the well-formed sources of `list`, or 'none'.
std::string source_list(std::string_view list) {
  std::string kept;
  std::size_t start = 0;
  while (start < list.size()) {
    while (start < list.size() && is_space(list[start])) ++start;
    std::size_t end = start;
    while (end < list.size() && !is_space(list[end])) ++end;
    const std::string_view token = list.substr(start, end - start);
    if (is_sha256_source(token)) {
      if (!kept.empty()) kept += ' ';
      kept += token;
    }
    start = end;
  }
  // An empty or wholly rejected list gives "'none'", so the directive is never written without a
  // value.
  return kept.empty() ? std::string("'none'") : kept;
}

}  // namespace

bool is_sha256_source(std::string_view token) {
  if (token.size() != kHashPrefix.size() + kDigestBase64Length + 1) return false;
  if (token.substr(0, kHashPrefix.size()) != kHashPrefix || token.back() != '\'') return false;
  const std::string_view digest = token.substr(kHashPrefix.size(), kDigestBase64Length);
  // Only the first 43 characters are checked against the alphabet; the 44th must be the padding
  // "=", which is checked after the loop.
  for (std::size_t i = 0; i + 1 < digest.size(); ++i) {
    if (!is_base64_character(digest[i])) return false;
  }
  return digest.back() == '=';
}

std::string content_security_policy(std::string_view script_sources, std::string_view style_sources) {
  std::string policy = "default-src 'none'; script-src ";
  policy += source_list(script_sources);
  policy += "; style-src ";
  policy += source_list(style_sources);
  policy +=
      "; style-src-attr 'none'; form-action 'none'; "
      "frame-ancestors 'none'; base-uri 'none'";
  return policy;
}

}  // namespace nemra
