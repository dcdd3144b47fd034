#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nemra {

/// Decides whether a page may ask the desktop to open `url`. Only absolute
/// "mailto:", "tel:", "http:" and "https:" URLs pass (scheme compared without
/// regard to case); any white space or control character anywhere refuses the
/// URL, as do relative references and every other scheme. Returns the URL to
/// hand to the default handler, or nothing when it is refused.
std::optional<std::string> allowed_outside_url(std::string_view url);

}  // namespace nemra
