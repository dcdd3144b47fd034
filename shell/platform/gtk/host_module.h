#pragma once

// The entry point that the GTK launcher looks up in the host module. The
// launcher itself links GTK only, so that a missing WebKitGTK can be reported
// in a dialog instead of a loader message on stderr.

#include "platform/host.h"

/// Name of the exported entry symbol, for dlsym().
#define NEMRA_GTK_HOST_ENTRY "nemra_gtk_host_run"

extern "C" {

/// Signature of the exported entry: runs the window exactly as
/// nemra::platform::run_app() promises, with WebKitGTK available.
using NemraGtkHostEntry = int (*)(const nemra::platform::HostConfig* config);

}
