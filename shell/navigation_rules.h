#pragma once

// Where the window may go, and what a request for a new window becomes.
// Kept apart from any host's event plumbing so both hosts ask the same rule
// and it can be read (and tested) on its own.

#include <optional>
#include <string>
#include <string_view>

namespace nemra {

/// What to do with one navigation of the window or one of its frames.
enum class NavigationVerdict {
  kAllow,     ///< an address of the internal origin
  kDownload,  ///< a blob: address of the internal origin (a page's export)
  kRefuse,    ///< everything else: the window never leaves its pages
};

/// Decides a navigation to `uri` for the internal origin `scheme`://`host`
/// (nemra::is_internal_address: no port, no user info, the host exactly as
/// given). A blob: address is turned into a download rather than shown,
/// because showing it would replace the Lab page and its unsaved form.
/// about: addresses are refused too: WebKitGTK does not tell the policy
/// which frame navigates, and at the top level about:blank or about:srcdoc
/// would blank the window; a frame that is refused one keeps its initial
/// empty document. Never throws.
NavigationVerdict judge_navigation(std::string_view uri, std::string_view scheme, std::string_view host);

/// A request for a new window (target "_blank", a modified click,
/// window.open) never makes one. It becomes the address to hand to the
/// desktop's default program when a person made the request
/// (`user_initiated`: script can ask at will, and each request would start
/// a program) and nemra::allowed_outside_url accepts it; nothing otherwise.
/// Never throws except std::bad_alloc.
std::optional<std::string> new_window_outside_url(std::string_view uri, bool user_initiated);

}  // namespace nemra
