#pragma once

// Waiting for the web engine's storage to take in what the page wrote.
//
// localStorage.setItem() returns as soon as the page's own copy changed; the
// write itself travels to WebKit's network process, which keeps the Record
// store, and is saved there some time later. A program that ends while such
// writes are still queued loses them, though the page saw them succeed.

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>

namespace nemra::gtk {

/// How a wait for the storage ended.
enum class SettleOutcome {
  kAnswered,  ///< the engine answered after taking in the earlier writes
  kFailed,    ///< the engine answered with an error
  kTimedOut,  ///< no answer within the limit
};

/// Asks `manager` which origins keep local storage, and calls `done` exactly
/// once from the main loop: when the engine has answered, or when `limit`
/// has passed without an answer, whichever comes first. The engine answers
/// only after it has taken in the writes that reached it before the
/// question (WebKitGTK offers no call that flushes local storage; this is
/// the ordering bench/close-after-writes.js checks). The request and the
/// timer hold their own references, so `manager` may be released meanwhile.
/// Never throws.
void settle_local_storage(WebKitWebsiteDataManager* manager, std::chrono::milliseconds limit,
                          std::function<void(SettleOutcome)> done);

/// Runs an empty script of the host's own, in a script world the page cannot
/// see, and calls `done` exactly once from the main loop: when it has run
/// (kAnswered), when the view could not run it (kFailed: no page), or when
/// `limit` has passed (kTimedOut: the page is busy or hung). The engine runs
/// it only after the page's current script has finished, so once it has
/// answered, every write that script made has been handed to the storage.
/// Never throws.
void settle_page(WebKitWebView* view, std::chrono::milliseconds limit, std::function<void(SettleOutcome)> done);

/// Asks the store's web-process extension to close the Record store, which
/// folds its log into the file (store_messages.h), and calls `done` exactly
/// once from the main loop: when it has answered (kAnswered), when the view
/// has no web process to ask (kFailed), or when `limit` has passed. Never
/// throws.
void close_page_store(WebKitWebView* view, std::chrono::milliseconds limit, std::function<void(SettleOutcome)> done);

}  // namespace nemra::gtk
