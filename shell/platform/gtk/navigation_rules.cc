#include "navigation_rules.h"

#include <glib.h>

#include <string>

#include "gobject_ptr.h"

namespace nemra::gtk {
namespace {

bool is_internal(std::string_view uri, std::string_view scheme, std::string_view host) {
  const std::string text(uri);
  GUriPtr parsed(g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr));
  if (!parsed) return false;
  const char* parsed_host = g_uri_get_host(parsed.get());
  return scheme == g_uri_get_scheme(parsed.get()) && parsed_host && host == parsed_host;
}

bool has_scheme(std::string_view uri, std::string_view scheme_with_colon) {
  if (uri.size() < scheme_with_colon.size()) return false;
  return g_ascii_strncasecmp(uri.data(), scheme_with_colon.data(), scheme_with_colon.size()) == 0;
}

}  // namespace

NavigationVerdict judge_navigation(std::string_view uri, std::string_view scheme, std::string_view host) {
  if (has_scheme(uri, "about:")) return NavigationVerdict::kAllow;
  if (has_scheme(uri, "blob:")) {
    return is_internal(uri.substr(5), scheme, host) ? NavigationVerdict::kDownload : NavigationVerdict::kRefuse;
  }
  return is_internal(uri, scheme, host) ? NavigationVerdict::kAllow : NavigationVerdict::kRefuse;
}

}  // namespace nemra::gtk
