#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace nemra {

/// The longest address, in bytes of UTF-8, that a page may ask the desktop
/// to open: the 8000 octets HTTP asks every sender and recipient to support
/// (RFC 9110, 4.1). Far above any link the pages make, and far below what
/// the handler's command line can carry (a longer one fails there).
inline constexpr std::size_t kMaxOutsideUrlBytes = 8000;

/// Decides whether a page may ask the desktop to open `url`. An address
/// longer than kMaxOutsideUrlBytes is refused before anything else. Only absolute
/// "mailto:", "tel:", "http:" and "https:" URLs pass (scheme compared without
/// regard to case); "http:" and "https:" also need "//" and a non-empty,
/// well-formed host. The URL is refused when it is not valid UTF-8 or holds,
/// anywhere, a control character, any Unicode white space (U+00A0, U+0085,
/// U+2028 … included) or an invisible format character (zero-width and
/// bidirectional marks, U+FEFF); so are relative references and every other
/// scheme. The one exception: a "tel:" address may hold plain spaces
/// (U+0020) between its characters, as grouped numbers are written
/// ("tel:+52 55 1234 5678"); not right after "tel:" and not at the end. Returns the URL unchanged to hand to the default handler, or
/// nothing when it is refused. Never throws except std::bad_alloc.
std::optional<std::string> allowed_outside_url(std::string_view url);

}  // namespace nemra
