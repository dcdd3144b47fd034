#pragma once

// What a second launch says when it finds the data folder locked by the
// program that already runs (there was no session bus to hand the launch
// over to it): one short dialog, in the desktop's language.

#include <string_view>

namespace nemra::gtk {

/// The dialog's text for the desktop language tag `tag` ("es-MX", "en-US",
/// "" when the locale names none): English for "en" and its regions,
/// Spanish otherwise, as the pages choose.
std::string_view already_open_text(std::string_view tag);

/// Shows the dialog and returns once the user has closed it. GTK must be
/// initialised. Never throws.
void show_already_open();

}  // namespace nemra::gtk
