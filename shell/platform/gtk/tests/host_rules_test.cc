// Rules of the GTK host that need no window: the engine's languages from
// the locale.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "locale_languages.h"

namespace nemra::gtk {
namespace {

TEST(LanguageTags, FollowTheLocaleInPreferenceOrder) {
  const std::vector<std::string_view> spanish = {"es_MX.UTF-8", "es_MX", "es.UTF-8", "es", "C"};
  EXPECT_EQ(language_tags(spanish), (std::vector<std::string>{"es-MX", "es"}));

  const std::vector<std::string_view> chosen_list = {"es_MX", "es", "en_US", "en", "es", "C"};
  EXPECT_EQ(language_tags(chosen_list), (std::vector<std::string>{"es-MX", "es", "en-US", "en"}));

  const std::vector<std::string_view> modifier = {"ca_ES@valencia", "ca_ES", "ca", "POSIX"};
  EXPECT_EQ(language_tags(modifier), (std::vector<std::string>{"ca-ES", "ca"}));

  const std::vector<std::string_view> untranslated = {"C.UTF-8", "C"};
  EXPECT_TRUE(language_tags(untranslated).empty());
}

}  // namespace
}  // namespace nemra::gtk
