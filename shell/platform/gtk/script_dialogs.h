#pragma once

// alert(), confirm() and prompt() as native dialogs carrying the
// application's title rather than the internal address.

#include <webkit2/webkit2.h>

#include <string_view>

namespace nemra::gtk {

/// Shows every script dialog of `view` as a modal GTK message dialog titled
/// `title`, transient for the view's window, and returns the user's answer
/// to the page: OK confirms, Cancel, Escape or closing the dialog declines.
/// The page's text is shown as plain text, never as markup.
void install_script_dialogs(WebKitWebView* view, std::string_view title);

}  // namespace nemra::gtk
