#pragma once

// Builds the one window with its web view and runs it until it is closed.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/host.h"

namespace nemra::gtk {

/// Observes the finished window. Only the test build supplies one; the
/// shipped module passes none, so no test facility exists in it.
class HostHooks {
 public:
  virtual ~HostHooks() = default;
  /// Called once, when the window and its view are built but before the
  /// start page is requested or the window shown. The objects stay valid
  /// until the event loop ends.
  virtual void attach(GtkWindow* window, WebKitWebView* view, WebKitWebContext* context) = 0;
};

/// Runs the program as a GtkApplication with `config.identifier` as its id:
/// the first instance creates the web context, the web view and the window
/// from `config`, loads the start page and runs until the window is closed or
/// the process gets SIGTERM, SIGHUP or SIGINT; either way the window is
/// hidden at once and the loop ends once the engine has taken in the page's
/// writes, or after a bounded wait (see orderly_exit.h).
/// A later launch while it runs only brings that window to the front and
/// returns 0 at once. Returns 0 after such an end, 1 when GTK cannot open the
/// display or the web view cannot be created. Never throws.
int run_window(const platform::HostConfig& config, HostHooks* hooks);

}  // namespace nemra::gtk
