#pragma once

// The web context: where the Record store lives, which languages the pages
// see, and which address schemes it serves from memory.

#include <webkit2/webkit2.h>

#include <string>

#include "gobject_ptr.h"
#include "platform/host.h"

namespace nemra::gtk {

/// Creates the web context for `config`: website data (localStorage
/// included) under g_get_user_data_dir()/identifier, caches under
/// g_get_user_cache_dir()/identifier, preferred languages from the user's
/// locale ("en-US" when it names none), and the internal scheme registered
/// and served from `config.pages`. Returns null when WebKit refuses to create it.
GObjectPtr<WebKitWebContext> create_web_context(const platform::HostConfig& config);

/// The data folder for `config` (the Record store's folder), by the same
/// rule create_web_context() uses.
std::string data_folder_of(const platform::HostConfig& config);

}  // namespace nemra::gtk
