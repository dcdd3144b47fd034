#pragma once

// Where the window may go (NavigationStarting, FrameNavigationStarting),
// no second window and outside links to the desktop (NewWindowRequested),
// and no context-menu item that would open a window or download a link or
// an image (ContextMenuRequested).

#include <WebView2.h>

#include "host_context.h"

namespace nemra::windows {

/// Installs the three guards on `view`.
HRESULT guard_navigation(ICoreWebView2* view, HostContext& context);

}  // namespace nemra::windows
