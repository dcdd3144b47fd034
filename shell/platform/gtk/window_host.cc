#include "window_host.h"

#include <string>

#include "download_notice.h"
#include "downloads.h"
#include "file_chooser.h"
#include "gobject_ptr.h"
#include "link_rule.h"
#include "navigation_policy.h"
#include "orderly_exit.h"
#include "page_language_watch.h"
#include "script_dialogs.h"
#include "web_context.h"

namespace nemra::gtk {
namespace {

// The pages are forms and tables: software rendering draws them at once,
// while GPU compositing would first have to bring up a GL stack in two
// processes (a large share of the start-up) and is a common source of blank
// windows with some drivers.
GObjectPtr<WebKitSettings> create_settings() {
  auto settings = adopt(webkit_settings_new());
  webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return settings;
}

// The view is a floating object; the window's container takes it over.
WebKitWebView* create_view(WebKitWebContext* context, WebKitUserContentManager* content, WebKitSettings* settings) {
  return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                      "settings", settings, nullptr));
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
  // Without GPU compositing the DMA-BUF renderer has nothing to carry, and
  // setting it up costs a GPU initialisation at start. A user's own choice
  // in the environment still wins.
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  if (!gtk_init_check(nullptr, nullptr)) return 1;

  GObjectPtr<WebKitWebContext> context = create_web_context(config);
  if (!context) return 1;

  auto content = adopt(webkit_user_content_manager_new());
  install_link_rule(content.get());
  PageLanguageWatch language(content.get());
  DownloadNotice notice(language);
  install_download_handler(context.get(), &notice);

  GObjectPtr<WebKitSettings> settings = create_settings();
  WebKitWebView* view = create_view(context.get(), content.get(), settings.get());
  if (!view) return 1;
  install_navigation_policy(view, config);
  install_script_dialogs(view, config.title, language);
  install_file_chooser(view, language);

  GtkWindow* window = create_window(config);
  // The download notice sits above the page, which keeps the rest.
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(column), notice.widget(), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), column);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  OrderlyExit exit_guard(window, view);

  if (hooks) hooks->attach(window, view, context.get());

  // Loading before the window is shown lets the web process start while
  // GTK is still busy realising the window.
  const std::string start(config.start_url);
  webkit_web_view_load_uri(view, start.c_str());
  gtk_widget_show_all(GTK_WIDGET(window));
  gtk_window_present(window);
  gtk_widget_grab_focus(GTK_WIDGET(view));

  gtk_main();
  return 0;
}

}  // namespace nemra::gtk
