#pragma once

// Keeps the web view off the network. The pages need nothing from it: they
// come from the program, and what they make stays on the machine (downloads
// are blob: addresses). Their Content-Security-Policy already refuses every
// fetch it governs, and the engine's loads ahead of need are off (see
// create_settings() in window_host.cc); this stops what neither reaches: a
// script whose integrity attribute names one of the page's own hashes (the
// policy lets such a script load from any address), and any other load a
// later engine might start on its own.

#include <webkit2/webkit2.h>

#include <functional>
#include <string_view>

namespace nemra::gtk {

/// Adds a content rule list that blocks every load whose address is not of
/// the scheme `internal_scheme`, blob:, data: or about: to `content` (loaded
/// as compiled by an earlier start under g_get_user_cache_dir()/identifier,
/// else compiled and stored there now) and then calls
/// `ready` on the main loop. `ready` is called also when the list cannot be
/// compiled or stored (a read-only cache, say): the page policy then stands
/// alone, and a window that opens beats one that stays blank.
void fence_network(WebKitUserContentManager* content, std::string_view identifier, std::string_view internal_scheme,
                   std::function<void()> ready);

}  // namespace nemra::gtk
