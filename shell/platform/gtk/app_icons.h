#pragma once

// The application icon, compiled in so the window shows it even when the
// program runs uninstalled.

#include <cstddef>
#include <span>

namespace nemra::gtk {

/// One square PNG rendering of the application icon.
struct IconImage {
  int size;  ///< width and height in pixels
  const unsigned char* png;
  std::size_t length;
};

/// Every compiled rendering, smallest first (generated at build time).
std::span<const IconImage> app_icon_images();

/// Makes the compiled renderings the default icon of every window the
/// process opens, dialogs included. Renderings that fail to decode are
/// skipped; with none left, GTK's own default stays.
void set_default_window_icons();

}  // namespace nemra::gtk
