#include "window_host.h"

#include <memory>
#include <string>

#include "downloads.h"
#include "gobject_ptr.h"
#include "link_rule.h"
#include "navigation_policy.h"
#include "network_fence.h"
#include "orderly_exit.h"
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
  refuse_speculative_loads(settings.get());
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
  install_download_handler(context.get());

  auto content = adopt(webkit_user_content_manager_new());
  install_link_rule(content.get());

  GObjectPtr<WebKitSettings> settings = create_settings();
  WebKitWebView* view = create_view(context.get(), content.get(), settings.get());
  if (!view) return 1;
  install_navigation_policy(view, config);
  install_script_dialogs(view, config.title);

  GtkWindow* window = create_window(config);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  OrderlyExit exit_guard(window, view);

  if (hooks) hooks->attach(window, view, context.get());

  // The first page loads once the view is off the network; asking before
  // the window is shown lets the web process start while GTK is still busy
  // realising the window. The view may be gone by then (a close at once).
  std::shared_ptr<GWeakRef> target(new GWeakRef{}, [](GWeakRef* ref) {
    g_weak_ref_clear(ref);
    delete ref;
  });
  g_weak_ref_init(target.get(), view);
  fence_network(content.get(), config.identifier, config.scheme, [target, start = std::string(config.start_url)] {
    auto alive = adopt(static_cast<WebKitWebView*>(g_weak_ref_get(target.get())));
    if (alive) webkit_web_view_load_uri(alive.get(), start.c_str());
  });
  gtk_widget_show_all(GTK_WIDGET(window));
  gtk_window_present(window);
  gtk_widget_grab_focus(GTK_WIDGET(view));

  gtk_main();
  return 0;
}

}  // namespace nemra::gtk
