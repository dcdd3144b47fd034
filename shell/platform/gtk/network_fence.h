#pragma once

// Keeps the web view off the network. The pages need nothing from it: they
// come from the program, and what they make stays on the machine (downloads
// are blob: addresses). Their Content-Security-Policy already refuses every
// fetch it governs; this stops what the policy does not reach: a script
// whose integrity attribute names one of the page's own hashes (the policy
// lets such a script load from any address) and the connections the engine
// opens on its own, ahead of any request (link preconnect and the like).

#include <webkit2/webkit2.h>

#include <functional>
#include <string_view>

namespace nemra::gtk {

/// Turns off the engine's loads ahead of need: <link rel=preconnect>,
/// rel=dns-prefetch, rel=preload and rel=prefetch.
void refuse_speculative_loads(WebKitSettings* settings);

/// Compiles a content rule list that blocks every load whose address is not
/// of the scheme `internal_scheme`, blob:, data: or about:, stores it under
/// g_get_user_cache_dir()/identifier, adds it to `content` and then calls
/// `ready` on the main loop. `ready` is called also when the list cannot be
/// compiled or stored (a read-only cache, say): the page policy then stands
/// alone, and a window that opens beats one that stays blank.
void fence_network(WebKitUserContentManager* content, std::string_view identifier, std::string_view internal_scheme,
                   std::function<void()> ready);

}  // namespace nemra::gtk
