#pragma once

// Keeps the window on its own pages and never opens a second window.

#include <webkit2/webkit2.h>

#include "platform/host.h"

namespace nemra::gtk {

/// Connects the navigation policy to `view`: navigations are judged by
/// judge_navigation() against the internal origin of `config`, requests for a
/// new window are refused, and response decisions keep WebKit's default
/// (which turns attachments and unshowable types into downloads).
void install_navigation_policy(WebKitWebView* view, const platform::HostConfig& config);

}  // namespace nemra::gtk
