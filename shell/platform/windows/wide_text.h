#pragma once

// Text crosses the program as UTF-8 and Windows as UTF-16; the two meet
// only here.

#include <optional>
#include <string>
#include <string_view>

namespace nemra::windows {

/// UTF-16 of `text`; ill-formed UTF-8 becomes U+FFFD. Never throws except
/// std::bad_alloc.
std::wstring wide(std::string_view text);

/// UTF-8 of `text`; an unpaired surrogate becomes U+FFFD. For display and
/// addresses; use strict_utf8 where text must come back unchanged.
std::string utf8(std::wstring_view text);

/// UTF-8 of `text`, or nothing when it holds an unpaired surrogate (which
/// has no UTF-8 form and would come back changed).
std::optional<std::string> strict_utf8(std::wstring_view text);

}  // namespace nemra::windows
