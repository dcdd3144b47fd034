#pragma once

// alert(), confirm() and prompt() as native dialogs carrying the
// application's title rather than the internal address.

#include <webkit2/webkit2.h>

#include <string_view>

#include "page_language_watch.h"

namespace nemra::gtk {

/// Shows every script dialog of `view` as a modal GTK message dialog titled
/// `title`, transient for the view's window, and returns the user's answer
/// to the page: OK confirms, Cancel, Escape or closing the dialog declines.
/// The buttons are labelled in the page's current language (`language`,
/// which must outlive the view). The page's text is shown as plain text,
/// never as markup.
void install_script_dialogs(WebKitWebView* view, std::string_view title, const PageLanguageWatch& language);

}  // namespace nemra::gtk
