/*
 * Follows the top document's lang attribute through a document-start script that runs in a world
 * of its own and posts the value to a message handler registered in that same world. on_message
 * maps the posted string with language_of_tag(). When the resulting language differs from
 * current_, it stores it and calls the listeners in the order they were added. The signal is
 * connected before the handler and script are installed, and the destructor disconnects it.
 */
#include "page_language_watch.h"

#include <string>

#include "gobject_ptr.h"

namespace nemra::gtk {
namespace {

// The script and the handler must share this world: window.webkit.messageHandlers only exposes
// handlers registered for the world the script runs in.
constexpr const char* kWorld = "nemra-host";
// Must match both the name in the script and the detail of the signal connected in the
// constructor.
constexpr const char* kHandler = "nemraPageLanguage";

// At document start the root element may not exist yet: the script waits
// for it, then watches its `lang` attribute. Only changes are reported.
constexpr const char* kScript =
    "(function () {"
    " var channel = window.webkit.messageHandlers.nemraPageLanguage;"
    " var last = null;"
    " function report() {"
    "  var root = document.documentElement;"
    "  var lang = root ? String(root.getAttribute('lang') || '') : '';"
    "  if (lang === last) return;"
    "  last = lang;"
    "  channel.postMessage(lang);"
    " }"
    " function watch(root) {"
    "  report();"
    "  new MutationObserver(report).observe(root, { attributes: true, attributeFilter: ['lang'] });"
    " }"
    " if (document.documentElement) { watch(document.documentElement); return; }"
    " var waiting = new MutationObserver(function () {"
    "  if (!document.documentElement) return;"
    "  waiting.disconnect();"
    "  watch(document.documentElement);"
    " });"
    " waiting.observe(document, { childList: true });"
    "})();";

}  // namespace

PageLanguageWatch::PageLanguageWatch(WebKitUserContentManager* content) : content_(retain(content)) {
  handler_ = g_signal_connect(content, "script-message-received::nemraPageLanguage", G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_in_world(content, kHandler, kWorld);
  // Injected into the top frame only, so frames never report a language.
  WebKitUserScript* script = webkit_user_script_new_for_world(kScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld,
                                                              nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

PageLanguageWatch::~PageLanguageWatch() {
  if (handler_) g_signal_handler_disconnect(content_.get(), handler_);
}

void PageLanguageWatch::on_message(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer self) {
  auto* watch = static_cast<PageLanguageWatch*>(self);
  JSCValue* value = webkit_javascript_result_get_js_value(message);
  // Messages that are not strings are dropped without changing the language.
  if (!value || !jsc_value_is_string(value)) return;
  GCharPtr tag(jsc_value_to_string(value));
  // A null conversion is treated as the empty tag.
  const PageLanguage language = language_of_tag(tag ? tag.get() : "");
  // Comparing mapped languages rather than raw tags means two tags that map to the same language
  // do not wake the listeners.
  if (language == watch->current_) return;
  watch->current_ = language;
  for (const auto& listener : watch->listeners_) listener();
}

}  // namespace nemra::gtk
