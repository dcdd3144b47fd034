#pragma once

// Serves the compiled page set under the internal origin, and refuses
// every other request before it leaves the machine (WebResourceRequested).

#include <WebView2.h>

#include "host_context.h"

namespace nemra::windows {

/// Answers every request of `view` through nemra::answer_request.
HRESULT serve_pages(ICoreWebView2* view, HostContext& context);

}  // namespace nemra::windows
