#pragma once

// File names for downloads: what a page suggests is untrusted, and an
// existing file is never replaced. Platform-free: the GTK host uses the
// Linux rules, a Windows host would add safe_windows_file_name().

#include <cstddef>
#include <string>
#include <string_view>

namespace nemra {

/// Makes a page's suggested name safe as one file name inside the download
/// folder: only the part after the last "/" or "\\" is kept, control
/// characters are dropped, and an empty result, "." or ".." becomes
/// "download".
std::string safe_file_name(std::string_view suggested);

/// safe_file_name() for a Windows folder, where more names are refused or
/// mean something else: the characters < > : " | ? * become "_" (a ":"
/// would otherwise write into a hidden stream of another file), trailing
/// dots and spaces are dropped (Windows drops them itself, so the file made
/// would not be the one reserved), and a device name (CON, PRN, AUX, NUL,
/// COM1-9, LPT1-9, CONIN$, CONOUT$, with any extension and in any case) gets
/// a "_" in front. Applying it twice changes nothing more.
std::string safe_windows_file_name(std::string_view suggested);

/// The usual longest file name, in bytes, of Linux file systems; used when
/// the download folder does not say. Windows counts 255 UTF-16 units, and a
/// name of 255 UTF-8 bytes never has more, so it serves there too.
inline constexpr std::size_t kDefaultNameMax = 255;

/// The `n`-th alternative of `name`, never longer than `max_bytes` bytes:
/// n = 0 gives `name` itself, n > 0 puts " (n)" before the last extension:
/// "a.json" → "a (1).json", "notes" → "notes (2)", ".profile" →
/// ".profile (1)". A result that would be too long keeps its extension and
/// its " (n)" and loses the end of the part before them, cut between whole
/// UTF-8 characters; when the extension itself leaves no room, the whole
/// name is cut and " (n)" follows it.
std::string numbered_name(std::string_view name, int n, std::size_t max_bytes = kDefaultNameMax);

}  // namespace nemra

#include <functional>
#include <optional>

namespace nemra {

/// What one attempt to reserve a download's file answered.
enum class Reservation {
  kReserved,  ///< the empty file was made, and is the download's
  kExists,    ///< a file of that name is there already: try the next number
  kFailed,    ///< the folder refuses: give the download up
};

/// The file name a download is saved under in its folder: the last
/// component of the runtime's suggested path `suggested` (either separator)
/// made safe for the folder's system (`windows`: safe_windows_file_name,
/// else safe_file_name), then numbered_name() 0, 1, 2, … until `reserve`
/// makes the file; nothing when it fails or `max_tries` names are taken.
/// An existing file is never replaced: `reserve` must create exclusively.
std::optional<std::string> reserve_download_name(std::string_view suggested, bool windows,
                                                 const std::function<Reservation(const std::string&)>& reserve,
                                                 int max_tries = 10000);

}  // namespace nemra
