// Entry of the test host module: the same window with the test probe.

#include "host_module.h"
#include "test_probe.h"
#include "window_host.h"

extern "C" __attribute__((visibility("default"))) int nemra_gtk_host_run(const nemra::platform::HostConfig* config) {
  if (!config) return 1;
  nemra::gtk::TestProbe probe;
  return nemra::gtk::run_window(*config, &probe);
}
