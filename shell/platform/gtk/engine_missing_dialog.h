#pragma once

// What the user sees when WebKitGTK is not installed.

#include <string_view>

namespace nemra::gtk {

/// Debian package that provides the web engine.
inline constexpr std::string_view kEnginePackage = "libwebkit2gtk-4.1-0";

/// Shows a modal error dialog titled "Error" saying that the web engine is
/// missing, naming kEnginePackage and linking to its download page, with the
/// loader's `detail` in small print; returns when the user closes it. Without
/// a display, writes the same advice to stderr instead.
void show_engine_missing(std::string_view detail);

}  // namespace nemra::gtk
