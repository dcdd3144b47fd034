#include "link_rule.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "gobject_ptr.h"
#include "open_request.h"

namespace nemra::gtk {
namespace {

constexpr const char* kWorld = "nemra-shell";
constexpr const char* kChannel = "nemraOpen";

void on_launched(GObject*, GAsyncResult* result, gpointer) {
  // Nothing to tell: the page is never informed, and the shell keeps no log.
  GErrorSlot error;
  g_app_info_launch_default_for_uri_finish(result, error.out());
}

void open_outside(const std::string& url) {
  GdkDisplay* display = gdk_display_get_default();
  auto launch = display ? adopt(G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)))
                        : GObjectPtr<GAppLaunchContext>();
  g_app_info_launch_default_for_uri_async(url.c_str(), launch.get(), nullptr, on_launched, nullptr);
}

void on_open_request(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(message);
  if (!value || !jsc_value_is_string(value)) return;
  GCharPtr text(jsc_value_to_string(value));
  if (!text) return;
  const std::optional<std::string> url = allowed_outside_url(text.get());
  if (url) open_outside(*url);
}

}  // namespace

void install_link_rule(WebKitUserContentManager* content) {
  g_signal_connect(content, "script-message-received::nemraOpen", G_CALLBACK(on_open_request), nullptr);
  webkit_user_content_manager_register_script_message_handler_in_world(content, kChannel, kWorld);
  const std::string source(kLinkRuleScript);
  WebKitUserScript* script = webkit_user_script_new_for_world(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      kWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace nemra::gtk
