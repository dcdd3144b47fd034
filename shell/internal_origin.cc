#include "internal_origin.h"

namespace nemra {
namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

}  // namespace

bool is_internal_address(std::string_view address, std::string_view scheme, std::string_view host) {
  if (scheme.empty() || host.empty()) return false;
  if (address.size() < scheme.size() + 3 + host.size()) return false;
  if (!equals_ignoring_ascii_case(address.substr(0, scheme.size()), scheme)) return false;
  address.remove_prefix(scheme.size());
  if (address.substr(0, 3) != "://") return false;
  address.remove_prefix(3);
  // The host is compared as it stands: for a scheme of its own the web view
  // keeps the host's spelling in the origin, so "LocalHost" is a stranger.
  if (address.substr(0, host.size()) != host) return false;
  address.remove_prefix(host.size());
  return address.empty() || address.front() == '/' || address.front() == '?' || address.front() == '#';
}

}  // namespace nemra
