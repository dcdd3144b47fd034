#pragma once

// The seam between the platform-free program and a window host. A host
// (GTK + WebKitGTK today; WebView2 could sit beside it) receives everything it
// needs in one HostConfig and owns the window from then on.

#include <span>
#include <string_view>

#include "page_set.h"

namespace nemra::platform {

/// What a host needs to open the application's single window.
struct HostConfig {
  std::string_view title;         ///< window title and script-dialog title
  std::string_view program_name;  ///< program name, and the window class desktop entries match
  std::string_view identifier;  ///< names the web view's persistent data folder
  std::string_view scheme;      ///< internal scheme, e.g. "nemra"
  std::string_view host;        ///< the only host the internal scheme answers
  std::string_view start_url;   ///< first page loaded into the window
  int width = 0;                ///< default inner width in logical pixels
  int height = 0;               ///< default inner height in logical pixels
  std::span<const PageEntry> pages;  ///< compiled page set served from memory
};

/// Opens the main window on `config.start_url` and runs the event loop until
/// the window is closed (a request to terminate the process counts as a
/// close). It returns only once the web view has kept every write the pages
/// made, or a bounded wait for that has passed. Returns the process exit
/// status: 0 after a normal close, non-zero when the window or its web view
/// could not be created.
/// A missing web engine is first reported to the user in a modal dialog.
/// Never throws.
int run_app(const HostConfig& config);

}  // namespace nemra::platform
