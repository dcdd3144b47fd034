#pragma once

// Serves the compiled page set under the internal origin.

#include <webkit2/webkit2.h>

#include "platform/host.h"

namespace nemra::gtk {

/// Registers `config.scheme` on `context` as secure and CORS-enabled (never
/// local) and answers its requests from `config.pages`: a request for an
/// address of the internal origin (nemra::is_internal_address: no port, no
/// user info, the host exactly `config.host`) gets the resolver's page with
/// its content type and its Content-Security-Policy header; any other
/// address, or one the resolver cannot serve, gets an error.
void register_page_scheme(WebKitWebContext* context, const platform::HostConfig& config);

}  // namespace nemra::gtk
