#pragma once

// Test build only: a control channel that lets the application tests drive
// the real window. Compiled into the test module and test executable alone;
// the shipped module has no trace of it.

#include "window_host.h"

namespace nemra::gtk {

/// Connects to the Unix socket named by NEMRA_TEST_SOCKET (when set) and
/// serves line commands from it:
///   "<id> <op> <base64 argument>" → {"id":…,"ok":true,"value":…} or
///                                   {"id":…,"ok":false,"error":"…"}
/// ops: eval (async function body, main world), click ("x y [mods]" in view
/// pixels; mods: ctrl,shift,alt,meta,middle), dialogs (open message dialogs),
/// answer ("ok" | "cancel" on the newest dialog), window (title, size, URI),
/// load (URI), close (closes the main window as a user would), choosers
/// (open file chooser dialogs), choose (path: selects that file in the newest
/// file chooser and accepts it; empty: cancels it; see test_file_chooser.h),
/// notices (the window's shown notice bars: type, text, button labels,
/// height), notice-button (label: presses that button of a shown notice).
/// A message dialog is listed with the labels of its Cancel and OK buttons.
/// Events sent unasked: {"event":"load","uri":…,"title":…} whenever a page
/// finishes, {"event":"load-failed","uri":…,"error":…} when a load fails
/// (a refused navigation included), {"event":"load-started","uri":…},
/// {"event":"policy","kind":"navigation"|"new-window","uri":…} whenever a
/// navigation reaches the navigation policy, before it is decided,
/// {"event":"policy-violation","violation":{directive,blocked,sample,uri}}
/// whenever a frame's Content-Security-Policy stops something, and
/// {"event":"mouseup","button":…} whenever the top frame receives a button
/// release, and {"event":"activate"} whenever a second launch of the program
/// activates this one.
/// With NEMRA_TEST_BENCH_BEACON set, every page also logs "NEMRA-LOAD <ms>"
/// (wall clock of its load event) to stdout, exactly as the benchmark's
/// reference browser is made to. With NEMRA_TEST_START_SCRIPT naming a file,
/// its text runs at the start of every page, before the page's own scripts.
class TestProbe final : public HostHooks {
 public:
  void attach(GtkWindow* window, WebKitWebView* view, WebKitWebContext* context) override;
};

}  // namespace nemra::gtk
