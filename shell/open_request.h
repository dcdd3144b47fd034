#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nemra {

/// Decides whether a page may ask the desktop to open `url`. Only absolute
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
