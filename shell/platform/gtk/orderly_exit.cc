#include "orderly_exit.h"

#include <glib-unix.h>

#include <csignal>
#include <iterator>
#include <memory>

#include "storage_settle.h"

namespace nemra::gtk {
namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT};
static_assert(std::size(kEndingSignals) == 3, "one signal source slot per ending signal");
constexpr int kSettleRounds = 2;

// Windows that belong to the main window would stay on screen after it is
// hidden. The program's own script dialogs are destroyed: that answers the
// page, whose confirm() would otherwise hold its script (and so the exit)
// until the limit. Every other one (a file chooser, GTK's own tooltip and
// menu windows) belongs to someone who still holds it: destroying it under
// them is how GTK ended up reading a freed tooltip window; it is only hidden.
void put_away_transients_of(GtkWindow* window) {
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    GtkWindow* other = GTK_WINDOW(item->data);
    if (other == window || gtk_window_get_transient_for(other) != window) continue;
    if (GTK_IS_MESSAGE_DIALOG(other)) gtk_widget_destroy(GTK_WIDGET(other));
    else gtk_widget_hide(GTK_WIDGET(other));
  }
  g_list_free(toplevels);
}

}  // namespace

OrderlyExit::OrderlyExit(GtkWindow* window, WebKitWebView* view, std::chrono::milliseconds limit)
    : window_(retain(window)),
      view_(retain(view)),
      data_(retain(webkit_web_view_get_website_data_manager(view))),
      limit_(limit),
      alive_(std::make_shared<bool>(true)) {
  delete_handler_ = g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), this);
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    signal_sources_[i] = g_unix_signal_add(kEndingSignals[i], on_signal, this);
  }
}

OrderlyExit::~OrderlyExit() {
  for (guint& source : signal_sources_) {
    if (source) g_source_remove(source);
  }
  if (delete_handler_ && g_signal_handler_is_connected(window_.get(), delete_handler_)) {
    g_signal_handler_disconnect(window_.get(), delete_handler_);
  }
}

gboolean OrderlyExit::on_delete_event(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<OrderlyExit*>(self)->begin();
  return TRUE;  // the window is destroyed by finish(), not by GTK now
}

gboolean OrderlyExit::on_signal(gpointer self) {
  static_cast<OrderlyExit*>(self)->begin();
  return G_SOURCE_CONTINUE;
}

void OrderlyExit::begin() {
  if (begun_) return;
  begun_ = true;
  put_away_transients_of(window_.get());
  gtk_widget_hide(GTK_WIDGET(window_.get()));

  deadline_ = g_get_monotonic_time() + std::chrono::duration_cast<std::chrono::microseconds>(limit_).count();
  // The close may come while the page's script is still writing (a restore
  // writes every key in one go): the storage is asked only once that script
  // has finished. A view with no page to run in goes straight on.
  std::weak_ptr<bool> alive = alive_;
  settle_page(view_.get(), limit_, [this, alive](SettleOutcome outcome) {
    if (!alive.lock()) return;
    if (outcome == SettleOutcome::kTimedOut) finish();
    else settle(kSettleRounds);
  });
}

// The page's writes and the host's question reach the engine's storage by
// different channels, so an answer proves only that the writes which got
// there before the question were taken in. A write the page handed over just
// before the close request may still be on its way then; a second question,
// asked after the first answer, covers it as well.
void OrderlyExit::settle(int rounds) {
  const gint64 left_us = deadline_ - g_get_monotonic_time();
  if (left_us <= 0) {
    finish();
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::microseconds(left_us));
  if (rounds == 0) {
    // Every write is in: the Record store folds its log into the file and
    // closes, so that the file alone holds every record once the program
    // has ended (a user who copies it misses nothing).
    close_page_store(view_.get(), left, [this, alive](SettleOutcome) {
      if (alive.lock()) finish();
    });
    return;
  }
  settle_local_storage(data_.get(), left, [this, alive, rounds](SettleOutcome outcome) {
    if (!alive.lock()) return;
    if (outcome == SettleOutcome::kAnswered) settle(rounds - 1);
    else finish();
  });
}

void OrderlyExit::finish() { gtk_widget_destroy(GTK_WIDGET(window_.get())); }

}  // namespace nemra::gtk
