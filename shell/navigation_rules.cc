/*
 * Turns the web view's navigation and new-window requests into verdicts. A blob: address is
 * unwrapped and checked against the internal origin, and other addresses are checked as they
 * stand. A new-window request passes only when a person made it and allowed_outside_url accepts
 * it.
 */
#include "navigation_rules.h"

#include "internal_origin.h"
#include "open_request.h"

namespace nemra {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `prefix` is given in lower case.
bool has_scheme(std::string_view uri, std::string_view prefix) {
  if (uri.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (ascii_lower(uri[i]) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

NavigationVerdict judge_navigation(std::string_view uri, std::string_view scheme, std::string_view host) {
  if (has_scheme(uri, "blob:")) {
    return is_internal_address(uri.substr(5), scheme, host) ? NavigationVerdict::kDownload : NavigationVerdict::kRefuse;
  }
  return is_internal_address(uri, scheme, host) ? NavigationVerdict::kAllow : NavigationVerdict::kRefuse;
}

std::optional<std::string> new_window_outside_url(std::string_view uri, bool user_initiated) {
  if (!user_initiated) return std::nullopt;
  return allowed_outside_url(uri);
}

}  // namespace nemra
