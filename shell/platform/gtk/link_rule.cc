/*
 * Lets a page ask, over the "nemraOpen" script channel in its own script world, that an outside
 * address be opened by the desktop's default handler, and answers with the outcome.
 * install_link_rule registers the channel and injects kLinkRuleScript into every frame at document
 * start. on_open_request checks the address with allowed_outside_url and either answers "refused"
 * at once or launches asynchronously. In that case a PendingAnswer keeps the reply alive until
 * on_launched answers with the empty text on success or the launcher's error.
 */
#include "link_rule.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

#include "gobject_ptr.h"
#include "open_request.h"

namespace nemra::gtk {
namespace {

constexpr const char* kWorld = "nemra-shell";
constexpr const char* kChannel = "nemraOpen";

// What the page's link rule is told: the empty text when the desktop took
// the address, else why not (kRefused, or the launcher's own words).
constexpr const char* kRefused = "refused";

// The page's question stays open until the desktop has answered; the reply
// needs a JavaScript context to build its value in, the message's own.
struct PendingAnswer {
  // An owned reference from webkit_script_message_reply_ref, released by the destructor, so
  // deleting the PendingAnswer on any path frees it.
  WebKitScriptMessageReply* reply;
  GObjectPtr<JSCContext> context;

  ~PendingAnswer() { webkit_script_message_reply_unref(reply); }
};

void answer(WebKitScriptMessageReply* reply, JSCContext* context, const char* outcome) {
  GObjectPtr<JSCValue> value = adopt(jsc_value_new_string(context, outcome));
  webkit_script_message_reply_return_value(reply, value.get());
}

void on_launched(GObject*, GAsyncResult* result, gpointer data) {
  // Takes back ownership of the pointer released in open_outside, so the reply is answered and
  // freed exactly once.
  std::unique_ptr<PendingAnswer> pending(static_cast<PendingAnswer*>(data));
  GErrorSlot error;
  const bool launched = g_app_info_launch_default_for_uri_finish(result, error.out());
  // An error with an empty message still yields the non-empty reason "failed", because the empty
  // text tells the page the launch succeeded.
  answer(pending->reply, pending->context.get(), launched ? "" : (*error.message() ? error.message() : "failed"));
}

void open_outside(const std::string& url, std::unique_ptr<PendingAnswer> pending) {
  GdkDisplay* display = gdk_display_get_default();
  // Without a default display the launch goes ahead with a null launch context.
  auto launch = display ? adopt(G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)))
                        : GObjectPtr<GAppLaunchContext>();
  g_app_info_launch_default_for_uri_async(url.c_str(), launch.get(), nullptr, on_launched, pending.release());
}

gboolean on_open_request(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  JSCContext* context = value ? jsc_value_get_context(value) : nullptr;
  // Without a value or its context no reply value can be built, so the handler returns FALSE
  // instead of answering.
  if (!context) return FALSE;
  GCharPtr text(jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr);
  // A non-string value and an address that allowed_outside_url rejects both end in the "refused"
  // answer.
  const std::optional<std::string> url = text ? allowed_outside_url(text.get()) : std::nullopt;
  if (!url) {
    answer(reply, context, kRefused);
    return TRUE;
  }
  open_outside(*url, std::unique_ptr<PendingAnswer>(
                         new PendingAnswer{webkit_script_message_reply_ref(reply), retain(context)}));
  return TRUE;
}

}  // namespace

void install_link_rule(WebKitUserContentManager* content) {
  // The handler is connected before the channel is registered, so it is in place for the first
  // message.
  g_signal_connect(content, "script-message-with-reply-received::nemraOpen", G_CALLBACK(on_open_request), nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kChannel, kWorld);
  const std::string source(kLinkRuleScript);
  WebKitUserScript* script = webkit_user_script_new_for_world(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      kWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  // add_script keeps its own reference to the script, so the local one is dropped here.
  webkit_user_script_unref(script);
}

}  // namespace nemra::gtk
