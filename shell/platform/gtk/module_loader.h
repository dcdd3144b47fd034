#pragma once

// Finds and loads the host module that links WebKitGTK.

#include <string>
#include <vector>

#include "host_module.h"

namespace nemra::gtk {

/// The result of loading the host module: `entry` is set on success, else
/// `error` says why (the loader's own message, or the paths searched).
struct LoadedHost {
  NemraGtkHostEntry entry = nullptr;
  std::string error;
};

/// Where the module may be, in search order: beside the executable (a build
/// tree), the library folder relative to the executable (an install under any
/// prefix), then the library folder of the configured prefix.
std::vector<std::string> host_module_candidates();

/// Loads the first candidate that exists. Its failure to load (typically a
/// missing libwebkit2gtk-4.1) is reported as is, without trying further
/// candidates, since they would need the same engine. The module is never
/// unloaded: WebKit keeps threads and handlers inside it until exit.
LoadedHost load_host_module(const std::vector<std::string>& candidates);

}  // namespace nemra::gtk
