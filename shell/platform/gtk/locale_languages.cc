#include "locale_languages.h"

#include <glib.h>

#include <algorithm>

namespace nemra::gtk {
namespace {

bool is_tag_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// "C" and "POSIX" name the untranslated locale, not a language; passing them
// on would make WebKit announce a language nobody speaks.
bool names_a_language(std::string_view name) {
  if (name.empty() || name == "C" || name == "POSIX") return false;
  return std::all_of(name.begin(), name.end(), is_tag_character);
}

}  // namespace

std::vector<std::string> language_tags(std::span<const std::string_view> locale_names) {
  std::vector<std::string> tags;
  for (std::string_view name : locale_names) {
    if (!names_a_language(name)) continue;
    std::string tag(name);
    std::replace(tag.begin(), tag.end(), '_', '-');
    if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(std::move(tag));
  }
  return tags;
}

std::vector<std::string> system_language_tags() {
  std::vector<std::string_view> names;
  for (const gchar* const* name = g_get_language_names(); name && *name; ++name) names.emplace_back(*name);
  return language_tags(names);
}

}  // namespace nemra::gtk
