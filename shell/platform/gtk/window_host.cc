#include "window_host.h"

#include <string>

#include "downloads.h"
#include "gobject_ptr.h"
#include "link_rule.h"
#include "navigation_policy.h"
#include "script_dialogs.h"
#include "web_context.h"

namespace nemra::gtk {
namespace {

// The view is a floating object; the window's container takes it over.
WebKitWebView* create_view(WebKitWebContext* context, WebKitUserContentManager* content) {
  return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                      nullptr));
}

GtkWindow* create_window(const platform::HostConfig& config) {
  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  const std::string title(config.title);
  gtk_window_set_title(window, title.c_str());
  // No position is set: the window manager places the window.
  gtk_window_set_default_size(window, config.width, config.height);
  gtk_window_set_resizable(window, TRUE);
  gtk_window_set_decorated(window, TRUE);
  return window;
}

}  // namespace

int run_window(const platform::HostConfig& config, HostHooks* hooks) {
  if (!gtk_init_check(nullptr, nullptr)) return 1;

  GObjectPtr<WebKitWebContext> context = create_web_context(config);
  if (!context) return 1;
  install_download_handler(context.get());

  auto content = adopt(webkit_user_content_manager_new());
  install_link_rule(content.get());

  WebKitWebView* view = create_view(context.get(), content.get());
  if (!view) return 1;
  install_navigation_policy(view, config);
  install_script_dialogs(view, config.title);

  GtkWindow* window = create_window(config);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  if (hooks) hooks->attach(window, view, context.get());

  // Loading before the window is mapped lets the web process start while
  // GTK is still busy realising the window.
  const std::string start(config.start_url);
  gtk_widget_show_all(GTK_WIDGET(window));
  webkit_web_view_load_uri(view, start.c_str());
  gtk_window_present(window);
  gtk_widget_grab_focus(GTK_WIDGET(view));

  gtk_main();
  return 0;
}

}  // namespace nemra::gtk
