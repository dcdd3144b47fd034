#pragma once

// The few words the host itself shows (dialog buttons, the file chooser's
// title, the download notice), in the page's language rather than the
// desktop's: the user reads one language in the whole window.

#include <string>
#include <string_view>

namespace nemra {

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

}  // namespace nemra

namespace nemra {

/// The language for the host's words before any page is shown, from the
/// desktop's first display language tag ("es-MX", "en-US"): Spanish for any
/// Spanish tag, English for every other (a desktop in a third language
/// reads English more often than Spanish).
PageLanguage desktop_language(std::string_view tag);

/// The title of the message shown when the web engine is missing.
inline constexpr const char* kEngineMissingTitle = "Error";

/// Microsoft's page for the WebView2 Runtime, which the message links to.
inline constexpr const char* kWebView2RuntimePage = "https://developer.microsoft.com/microsoft-edge/webview2/";

/// The message shown when Microsoft's WebView2 Runtime cannot be found: a
/// first line that says so, an empty line, then where to get it (the page's
/// address written out) and that the program fetches nothing itself;
/// `detail` (the technical reason) follows in brackets when not empty.
std::string webview2_missing_text(PageLanguage language, std::string_view detail);

}  // namespace nemra
