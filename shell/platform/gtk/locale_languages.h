#pragma once

// Turns the user's locale names into web language tags, so that
// navigator.language follows the system language.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nemra::gtk {

/// Converts locale names in preference order (as g_get_language_names()
/// gives them: "es_MX.UTF-8", "es_MX", "es", "C") into language tags
/// ("es-MX", "es"). Names with an encoding or modifier, "C", "POSIX" and
/// anything that is not letters, digits and "_" / "-" are skipped;
/// duplicates keep their first place. An empty result means "no preference".
std::vector<std::string> language_tags(std::span<const std::string_view> locale_names);

/// The tags for the current process, from g_get_language_names().
std::vector<std::string> system_language_tags();

}  // namespace nemra::gtk
