// Entry of the shipped host module: the window, and nothing else.

#include "host_module.h"
#include "window_host.h"

extern "C" __attribute__((visibility("default"))) int nemra_gtk_host_run(const nemra::platform::HostConfig* config) {
  if (!config) return 1;
  return nemra::gtk::run_window(*config, nullptr);
}
