#pragma once

// The few words the host itself shows (dialog buttons, the file chooser's
// title, the download notice), in the page's language rather than the
// desktop's: the user reads one language in the whole window.

#include <string>
#include <string_view>

namespace nemra::gtk {

enum class PageLanguage { kSpanish, kEnglish };

/// The language a page's `lang` attribute stands for, by the pages' own
/// rule: exactly "en" is English, anything else (missing included) Spanish.
PageLanguage language_of_tag(std::string_view tag);

/// Every text the host shows, in one language.
struct HostTexts {
  const char* ok;              ///< accepts a script dialog
  const char* cancel;          ///< declines a script dialog or the file chooser
  const char* choose_title;    ///< title of the file chooser (the page's one file field is the backup's)
  const char* choose_accept;   ///< accepts the file chooser
  const char* choose_filter;   ///< names the file chooser's type filter
  const char* open_folder;     ///< the download notice's button
  const char* close_notice;    ///< names the notice's close button, an icon alone
};

/// The texts of `language`; static storage, never null members.
const HostTexts& host_texts(PageLanguage language);

/// The download notice after a file was saved: its final name (after any
/// " (n)" renaming) and the folder it is in, both as display text.
std::string download_saved_text(PageLanguage language, std::string_view name, std::string_view folder);

/// The download notice after a download failed; `detail` is the technical
/// reason, appended in brackets when not empty.
std::string download_failed_text(PageLanguage language, std::string_view name, std::string_view folder,
                                 std::string_view detail);

/// The download notice after the folder could not be opened.
std::string folder_failed_text(PageLanguage language, std::string_view folder, std::string_view detail);

}  // namespace nemra::gtk
