/*
 * Sorts a navigation address for the internal origin; a blob: prefix is matched without regard to
 * letter case.
 */
#include "navigation_rules.h"

#include <glib.h>

#include "internal_origin.h"

namespace nemra::gtk {
namespace {

bool has_scheme(std::string_view uri, std::string_view scheme_with_colon) {
  if (uri.size() < scheme_with_colon.size()) return false;
  return g_ascii_strncasecmp(uri.data(), scheme_with_colon.data(), scheme_with_colon.size()) == 0;
}

}  // namespace

NavigationVerdict judge_navigation(std::string_view uri, std::string_view scheme, std::string_view host) {
  if (has_scheme(uri, "blob:")) {
    return is_internal_address(uri.substr(5), scheme, host) ? NavigationVerdict::kDownload : NavigationVerdict::kRefuse;
  }
  return is_internal_address(uri, scheme, host) ? NavigationVerdict::kAllow : NavigationVerdict::kRefuse;
}

}  // namespace nemra::gtk
