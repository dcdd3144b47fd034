#pragma once

// How the program ends: closing the window or a termination signal ends it
// only once the web engine has taken in every write the page made.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <memory>

#include "gobject_ptr.h"

namespace nemra::gtk {

/// The longest the program waits, hidden, for the engine to take in the
/// page's writes before it ends anyway (a hung engine must not keep it alive).
inline constexpr std::chrono::milliseconds kStorageSettleLimit{10000};

/// Takes over the end of the program for one window and its view. A close
/// request of the window (its close button, the window manager's close,
/// gtk_window_close()) or SIGTERM, SIGHUP or SIGINT:
///   1. hides the window at once and puts away the windows that belong to
///      it (its own script dialogs destroyed, which the page sees dismissed;
///      any other one hidden), so closing feels immediate;
///   2. waits until the page's running script (if any) has finished
///      (settle_page()), then until the engine's storage has taken in every
///      write the page made (two settle_local_storage() rounds, one after the
///      other), then until the Record store has folded its log into its file
///      and closed (close_page_store()), for at most `limit` in all;
///   3. destroys the window; the application ends once it has no window.
/// Later requests while this runs are ignored. The page keeps running until
/// step 3, so a write that is still on its way is never cut off.
/// Must outlive the main loop; its destructor removes the signal handlers.
class OrderlyExit {
 public:
  OrderlyExit(GtkWindow* window, WebKitWebView* view, std::chrono::milliseconds limit = kStorageSettleLimit);
  ~OrderlyExit();
  OrderlyExit(const OrderlyExit&) = delete;
  OrderlyExit& operator=(const OrderlyExit&) = delete;

  /// Starts the sequence above; does nothing when it already runs.
  void begin();

 private:
  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_signal(gpointer self);
  void settle(int rounds);
  void finish();

  GObjectPtr<GtkWindow> window_;
  GObjectPtr<WebKitWebView> view_;
  GObjectPtr<WebKitWebsiteDataManager> data_;
  std::chrono::milliseconds limit_;
  gulong delete_handler_ = 0;
  guint signal_sources_[3] = {0, 0, 0};  // one per ending signal
  bool begun_ = false;
  gint64 deadline_ = 0;  // monotonic µs after which the program ends regardless
  std::shared_ptr<bool> alive_;  // the settle callback checks it before touching this
};

}  // namespace nemra::gtk
