#pragma once

// File names for downloads: what a page suggests is untrusted, and an
// existing file is never replaced.

#include <string>
#include <string_view>

namespace nemra::gtk {

/// Makes a page's suggested name safe as one file name inside the download
/// folder: only the part after the last "/" or "\\" is kept, control
/// characters are dropped, and an empty result, "." or ".." becomes
/// "download".
std::string safe_file_name(std::string_view suggested);

/// The `n`-th alternative of `name`: n = 0 gives `name` itself, n > 0 puts
/// " (n)" before the last extension: "a.json" → "a (1).json", "notes" →
/// "notes (2)", ".profile" → ".profile (1)".
std::string numbered_name(std::string_view name, int n);

}  // namespace nemra::gtk
