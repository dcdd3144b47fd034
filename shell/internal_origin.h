#pragma once

// The one origin the pages live under. The web view keeps the Record store
// per origin, so an address that names the same host with a port, user
// info or a host spelled another way is a different, empty store: the user
// would believe their records gone. Everything that lets an address into
// the window asks this rule.

#include <string_view>

namespace nemra {

/// True when `address` belongs to the internal origin `scheme`://`host`
/// exactly: the scheme (compared without regard to case, as URL schemes
/// are), then "://", then `host` byte for byte, then the end of the address
/// or one of "/", "?", "#". So a port ("nemra://localhost:8080/"), user
/// info ("nemra://user:pw@localhost/"), a host in another case
/// ("nemra://LOCALHOST/"), percent-escapes in the host or a longer host
/// ("nemra://localhost.evil/") all give false. `host` is expected in lower
/// case. Never throws.
bool is_internal_address(std::string_view address, std::string_view scheme, std::string_view host);

}  // namespace nemra
