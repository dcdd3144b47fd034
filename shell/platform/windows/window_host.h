#pragma once

// The program's one window: a Win32 top-level window holding the web view
// and the download notice, brought to the front when a second start asks,
// closed in order (the page's running script first).

#include <string>

#include "host_context.h"
#include "store_calls.h"
#include "webview2_loader.h"

namespace nemra::windows {

/// Makes the window (class `context.config->program_name`), its web view
/// and runs the message loop until the window is gone. Returns the exit
/// status: 0 after a close, 1 when the web view could not be made (the
/// runtime message has then been shown).
int run_window(HostContext& context, const WebView2Loader& loader, const std::wstring& user_data_folder,
               const std::wstring& language, StoreHost& store);

}  // namespace nemra::windows
