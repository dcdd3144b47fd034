#pragma once

// The page's alert and confirm (ScriptDialogOpening) as dialogs of the
// host's own: owned by the window, titled with the program's name (never
// the internal address), the page's message as plain text, and buttons in
// the page's language.

#include <WebView2.h>

#include "host_context.h"

namespace nemra::windows {

/// Installs the dialogs on `view`, whose settings have the runtime's own
/// dialogs switched off.
HRESULT handle_script_dialogs(ICoreWebView2* view, HostContext& context);

/// The window message that shows the next waiting dialog; the window
/// procedure passes it to show_waiting_dialog().
UINT script_dialog_message();

/// Shows the dialog that waits, answers the page and lets it go on. A
/// dialog still waiting when the window closes is declined.
void show_waiting_dialog(HostContext& context);

/// Declines every dialog that still waits (the window is closing).
void decline_waiting_dialogs();

}  // namespace nemra::windows
