#pragma once

// Where the window may go. Kept apart from the signal plumbing so the rule
// can be read (and tested) on its own.

#include <string_view>

namespace nemra::gtk {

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
/// empty document.
NavigationVerdict judge_navigation(std::string_view uri, std::string_view scheme, std::string_view host);

}  // namespace nemra::gtk
