// nemra::platform::run_app() for GTK: the executable links GTK only and
// loads the WebKitGTK host module at run time, so that a missing web engine
// is explained in a dialog rather than by the dynamic loader on stderr.

#include <glib.h>

#include <string>

#include "app_icons.h"
#include "engine_missing_dialog.h"
#include "module_loader.h"
#include "platform/host.h"

namespace nemra::platform {

int run_app(const HostConfig& config) {
  // Before GTK starts: the program name becomes the window class that the
  // desktop entry's StartupWMClass matches; the application name is the one
  // people read.
  const std::string program(config.program_name);
  const std::string title(config.title);
  g_set_prgname(program.c_str());
  g_set_application_name(title.c_str());
  gtk::set_default_window_icons();

  const gtk::LoadedHost host = gtk::load_host_module(gtk::host_module_candidates());
  if (!host.entry) {
    gtk::show_engine_missing(host.error);
    return 1;
  }
  return host.entry(&config);
}

}  // namespace nemra::platform
