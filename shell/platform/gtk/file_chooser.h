#pragma once

// The page's file field opens the desktop's file chooser, titled and
// labelled in the page's language rather than the desktop's.

#include <webkit2/webkit2.h>

#include "page_language_watch.h"

namespace nemra::gtk {

/// Answers every file-chooser request of `view` with a modal native file
/// chooser (GtkFileChooserNative, so a sandboxed desktop's portal serves it)
/// transient for the view's window: its title and buttons follow the page's
/// current language (`language`, which must outlive the view); it keeps the
/// field's multiple choice and type filter. Accepting hands the chosen files
/// to the page; anything else leaves the field as it was.
void install_file_chooser(WebKitWebView* view, const PageLanguageWatch& language);

}  // namespace nemra::gtk
