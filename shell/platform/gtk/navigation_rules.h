#pragma once

// Where the window may go. Kept apart from the signal plumbing so the rule
// can be read (and tested) on its own.

#include <string_view>

namespace nemra::gtk {

/// What to do with one navigation of the window or one of its frames.
enum class NavigationVerdict {
  kAllow,     ///< an address of the internal origin, or about:
  kDownload,  ///< a blob: address of the internal origin (a page's export)
  kRefuse,    ///< everything else: the window never leaves its pages
};

/// Decides a navigation to `uri` for the internal origin `scheme`://`host`.
/// Scheme and host are compared exactly as WebKit reports them (lower case).
/// A blob: address is turned into a download rather than shown, because
/// showing it would replace the Lab page and its unsaved form.
NavigationVerdict judge_navigation(std::string_view uri, std::string_view scheme, std::string_view host);

}  // namespace nemra::gtk
