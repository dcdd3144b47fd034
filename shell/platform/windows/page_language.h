#pragma once

// The page's language, for the host's own words: a script added to every
// document reports the top document's lang attribute at start and on every
// change (WebMessageReceived). WebView2 runs such scripts in the page's own
// world, so a page could at worst switch the host's words between Spanish
// and English.

#include <WebView2.h>

#include "host_context.h"

namespace nemra::windows {

/// Installs the report script and the message handler on `view`; sets
/// `context.language` and calls `context.language_changed`.
HRESULT watch_page_language(ICoreWebView2* view, HostContext& context);

}  // namespace nemra::windows
