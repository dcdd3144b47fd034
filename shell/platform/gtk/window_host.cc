#include "window_host.h"

#include <memory>
#include <string>

#include <glib/gstdio.h>

#include "already_open.h"
#include "context_menu.h"
#include "download_notice.h"
#include "downloads.h"
#include "file_chooser.h"
#include "gobject_ptr.h"
#include "link_rule.h"
#include "navigation_policy.h"
#include "network_fence.h"
#include "orderly_exit.h"
#include "platform/instance_lock.h"
#include "page_language_watch.h"
#include "script_dialogs.h"
#include "web_context.h"

namespace nemra::gtk {
namespace {

// The pages are forms and tables: software rendering draws them at once,
// while GPU compositing would first have to bring up a GL stack in two
// processes (a large share of the start-up) and is a common source of blank
// windows with some drivers.
//
// The pages reach nothing outside the program, so the engine must not reach
// out on their behalf either: no name lookups ahead of a link (the link rule
// may refuse it) and no connections opened or files fetched because a link
// element asks for it.
GObjectPtr<WebKitSettings> create_settings() {
  auto settings = adopt(webkit_settings_new());
  webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  static constexpr const char* kReachingOut[] = {"LinkDNSPrefetch", "LinkPreconnect", "LinkPreconnectEarlyHints",
                                                 "LinkPreload", "LinkPrefetch"};
  const std::unique_ptr<WebKitFeatureList, decltype(&webkit_feature_list_unref)> features(
      webkit_settings_get_all_features(), webkit_feature_list_unref);
  for (gsize i = 0; i < webkit_feature_list_get_length(features.get()); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features.get(), i);
    for (const char* name : kReachingOut) {
      if (g_strcmp0(webkit_feature_get_identifier(feature), name) == 0) {
        webkit_settings_set_feature_enabled(settings.get(), feature, FALSE);
      }
    }
  }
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

// Everything the one window needs, alive for the whole run of the program.
struct Session {
  Session(const platform::HostConfig& host_config, HostHooks* host_hooks) : config(host_config), hooks(host_hooks) {}

  const platform::HostConfig& config;
  HostHooks* hooks;
  GtkWindow* window = nullptr;  // owned by GTK once shown; null until built
  std::unique_ptr<PageLanguageWatch> language;
  std::unique_ptr<DownloadNotice> notice;
  std::unique_ptr<OrderlyExit> exit_guard;
  std::unique_ptr<platform::InstanceLock> lock;
  int status = 0;
};

// One program writes the data folder. With a session bus a second launch
// never gets here (the bus hands it to the first); without one, the data
// folder's lock tells. A lock file that cannot be made (a read-only or full
// disk) keeps no one out: such a store refuses writes anyway.
bool first_in_data_folder(Session& session) {
  const std::string folder = data_folder_of(session.config);
  g_mkdir_with_parents(folder.c_str(), 0700);
  GCharPtr file(g_build_filename(folder.c_str(), platform::kInstanceLockName, nullptr));
  session.lock = std::make_unique<platform::InstanceLock>(file.get());
  return session.lock->state() != platform::LockState::kTaken;
}

// Builds the window at the first activation. A second launch of the program
// only activates this first instance again, which brings its window to the
// front: two windows never write over each other's records.
void on_activate(GtkApplication* application, gpointer data) {
  auto* session = static_cast<Session*>(data);
  if (session->window) {
    gtk_window_present(session->window);
    return;
  }
  const platform::HostConfig& config = session->config;
  if (!session->lock && !first_in_data_folder(*session)) {
    show_already_open();
    return;
  }
  GObjectPtr<WebKitWebContext> context = create_web_context(config);
  if (!context) {
    session->status = 1;
    return;
  }
  auto content = adopt(webkit_user_content_manager_new());
  install_link_rule(content.get());
  session->language = std::make_unique<PageLanguageWatch>(content.get());
  session->notice = std::make_unique<DownloadNotice>(*session->language);
  install_download_handler(context.get(), session->notice.get(), config.scheme, config.host);

  GObjectPtr<WebKitSettings> settings = create_settings();
  WebKitWebView* view = create_view(context.get(), content.get(), settings.get());
  if (!view) {
    session->status = 1;
    return;
  }
  install_navigation_policy(view, config);
  install_context_menu_trim(view);
  install_script_dialogs(view, config.title, *session->language);
  install_file_chooser(view, *session->language);

  GtkWindow* window = create_window(config);
  gtk_window_set_application(window, application);
  // The download notice sits above the page, which keeps the rest.
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(column), session->notice->widget(), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), column);
  session->window = window;
  session->exit_guard = std::make_unique<OrderlyExit>(window, view);

  if (session->hooks) session->hooks->attach(window, view, context.get());

  // The first page loads once the view is off the network (see
  // network_fence.h); asking before the window is shown lets the web process
  // start while GTK is still busy realising the window. The view may be gone
  // by the answer (a close at once).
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
}

}  // namespace

int run_window(const platform::HostConfig& config, HostHooks* hooks) {
  // Without GPU compositing the DMA-BUF renderer has nothing to carry, and
  // setting it up costs a GPU initialisation at start. A user's own choice
  // in the environment still wins.
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  if (!gtk_init_check(nullptr, nullptr)) return 1;

  const std::string identifier(config.identifier);
  if (!g_application_id_is_valid(identifier.c_str())) return 1;
  auto application = adopt(gtk_application_new(identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS));
  Session session(config, hooks);
  g_signal_connect(application.get(), "activate", G_CALLBACK(on_activate), &session);
  // The application ends once its window is gone (see orderly_exit.h).
  const int status = g_application_run(G_APPLICATION(application.get()), 0, nullptr);
  session.exit_guard.reset();
  session.notice.reset();
  session.language.reset();
  session.lock.reset();
  return status != 0 ? status : session.status;
}

}  // namespace nemra::gtk
