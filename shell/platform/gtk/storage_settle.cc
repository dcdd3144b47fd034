/*
 * Waits, with a time limit, for one answer from the web engine, and reports how the wait ended
 * through a callback called at most once. Each public call builds a shared Wait, starts its timer,
 * then starts one request; the timer and the request each hold their own share of the Wait.
 * Whichever of the two finishes first calls finish(), which stops the timer, cancels the request
 * and reports. The other one later finds nothing left to report and drops its share.
 */
#include "storage_settle.h"

#include <memory>
#include <utility>

#include "gobject_ptr.h"
#include "store_messages.h"

namespace nemra::gtk {
namespace {

// Shared by the request's callback and the timer: whichever comes first
// reports, the other finds `done` empty and only lets go of its share.
struct Wait {
  // Emptied by the first finish(), so only one outcome is ever reported.
  std::function<void(SettleOutcome)> done;
  // Given to the request, so a timeout can cancel it. The cancelled request still calls back
  // later, and that callback finds `done` already empty.
  GObjectPtr<GCancellable> cancellable;
  guint timer = 0;

  // `done` is moved out before `report` runs, so a finish() reached again from inside the callback
  // returns at once.
  void finish(SettleOutcome outcome) {
    if (!done) return;
    auto report = std::exchange(done, nullptr);
    // Removing the source runs release_share and drops the timer's share. The Wait stays alive
    // because the caller of finish() still holds a share of its own.
    if (timer) g_source_remove(std::exchange(timer, 0u));
    g_cancellable_cancel(cancellable.get());
    report(outcome);
  }
};

using WaitShare = std::shared_ptr<Wait>;

void on_fetched(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes over the share created for this request; it is released when this callback returns.
  std::unique_ptr<WaitShare> wait(static_cast<WaitShare*>(data));
  GErrorSlot error;
  GList* records = webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, error.out());
  // The records themselves are not needed: only the fact that the engine answered counts.
  g_list_free_full(records, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
  (*wait)->finish(error ? SettleOutcome::kFailed : SettleOutcome::kAnswered);
}

gboolean on_timeout(gpointer data) {
  auto& wait = *static_cast<WaitShare*>(data);
  wait->timer = 0;  // this source ends by returning G_SOURCE_REMOVE
  wait->finish(SettleOutcome::kTimedOut);
  return G_SOURCE_REMOVE;
}

void on_evaluated(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<WaitShare> wait(static_cast<WaitShare*>(data));
  GErrorSlot error;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, error.out());
  if (value) g_object_unref(value);
  (*wait)->finish(error ? SettleOutcome::kFailed : SettleOutcome::kAnswered);
}

void on_store_closed(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<WaitShare> wait(static_cast<WaitShare*>(data));
  GErrorSlot error;
  // A reply message means the extension answered. With no reply, whatever the error was, the
  // outcome is kFailed.
  auto reply = adopt(webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, error.out()));
  (*wait)->finish(reply ? SettleOutcome::kAnswered : SettleOutcome::kFailed);
}

void release_share(gpointer data) { delete static_cast<WaitShare*>(data); }

/// A wait whose timer is running; the request is the caller's to start.
WaitShare start_wait(std::chrono::milliseconds limit, std::function<void(SettleOutcome)> done) {
  // Shared, so both the timer and the request can outlive the caller's own copy.
  auto wait = std::make_shared<Wait>();
  wait->done = std::move(done);
  wait->cancellable = adopt(g_cancellable_new());
  // The timer holds its own heap-allocated share. GLib frees it through release_share once the
  // source is removed, either by finish() or by returning G_SOURCE_REMOVE.
  wait->timer = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(limit.count()), on_timeout,
                                   new WaitShare(wait), release_share);
  return wait;
}

// The world the settle script runs in, kept apart from the page's own scripts.
constexpr const char* kExitWorld = "nemra-exit";

}  // namespace

void settle_local_storage(WebKitWebsiteDataManager* manager, std::chrono::milliseconds limit,
                          std::function<void(SettleOutcome)> done) {
  WaitShare wait = start_wait(limit, std::move(done));
  webkit_website_data_manager_fetch(manager, WEBKIT_WEBSITE_DATA_LOCAL_STORAGE, wait->cancellable.get(), on_fetched,
                                    new WaitShare(wait));
}

void settle_page(WebKitWebView* view, std::chrono::milliseconds limit, std::function<void(SettleOutcome)> done) {
  WaitShare wait = start_wait(limit, std::move(done));
  webkit_web_view_evaluate_javascript(view, "0", -1, kExitWorld, nullptr, wait->cancellable.get(), on_evaluated,
                                      new WaitShare(wait));
}

void close_page_store(WebKitWebView* view, std::chrono::milliseconds limit, std::function<void(SettleOutcome)> done) {
  WaitShare wait = start_wait(limit, std::move(done));
  webkit_web_view_send_message_to_page(view, webkit_user_message_new(kCloseStoreMessage, nullptr),
                                       wait->cancellable.get(), on_store_closed, new WaitShare(wait));
}

}  // namespace nemra::gtk
