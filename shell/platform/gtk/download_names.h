#pragma once

// File names for downloads: what a page suggests is untrusted, and an
// existing file is never replaced.

#include <cstddef>
#include <string>
#include <string_view>

namespace nemra::gtk {

/// Makes a page's suggested name safe as one file name inside the download
/// folder: only the part after the last "/" or "\\" is kept, control
/// characters are dropped, and an empty result, "." or ".." becomes
/// "download".
std::string safe_file_name(std::string_view suggested);

/// The usual longest file name, in bytes, of Linux file systems; used when
/// the download folder does not say.
inline constexpr std::size_t kDefaultNameMax = 255;

/// The `n`-th alternative of `name`, never longer than `max_bytes` bytes:
/// n = 0 gives `name` itself, n > 0 puts " (n)" before the last extension:
/// "a.json" → "a (1).json", "notes" → "notes (2)", ".profile" →
/// ".profile (1)". A result that would be too long keeps its extension and
/// its " (n)" and loses the end of the part before them, cut between whole
/// UTF-8 characters; when the extension itself leaves no room, the whole
/// name is cut and " (n)" follows it.
std::string numbered_name(std::string_view name, int n, std::size_t max_bytes = kDefaultNameMax);

}  // namespace nemra::gtk
