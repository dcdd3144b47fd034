#pragma once

// The one thing the program can do without its web engine: say so.

#include <string_view>

namespace nemra::windows {

/// Shows, modally and in the desktop's language, that the WebView2 Runtime
/// is missing and how to get it, with a link to Microsoft's page that opens
/// in the default browser; `detail` is the technical reason. Returns
/// when the user closes the message. When the environment variable
/// NEMRA_TEST_MESSAGE_FILE names a file, the same title and text are also
/// written there (UTF-8), so a test can read what the user was shown.
void show_runtime_missing(std::string_view detail);

}  // namespace nemra::windows
