#pragma once

// Downloads (DownloadStarting): only the pages' own blob: exports, saved
// into the user's Downloads folder under a name of the core's rules that
// never replaces a file; the notice says where each went.

#include <WebView2.h>

#include "host_context.h"

namespace nemra::windows {

/// Installs the download rule on `view`. Fails with E_NOINTERFACE on a
/// runtime without ICoreWebView2_4 (older than the SDK's target version,
/// which the environment refuses anyway).
HRESULT handle_downloads(ICoreWebView2* view, HostContext& context);

}  // namespace nemra::windows
