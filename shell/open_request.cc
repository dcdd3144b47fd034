#include "open_request.h"

#include <cstdint>

namespace nemra {
namespace {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

// Code points that may not appear anywhere in an address handed to the
// desktop: control characters, every Unicode White_Space character, and the
// invisible format characters (zero-width and bidirectional controls, BOM)
// that can hide or reorder what the user believes the address says.
constexpr CodePointRange kRefusedCodePoints[] = {
    {0x0000, 0x0020},  // C0 controls and space
    {0x007F, 0x00A0},  // DEL, C1 controls (incl. U+0085) and no-break space
    {0x00AD, 0x00AD},  // soft hyphen
    {0x061C, 0x061C},  // Arabic letter mark
    {0x1680, 0x1680},  // Ogham space mark
    {0x180E, 0x180E},  // Mongolian vowel separator
    {0x2000, 0x200F},  // en quad .. right-to-left mark (spaces, zero-width marks)
    {0x2028, 0x202F},  // line and paragraph separators, bidi embeddings, narrow no-break space
    {0x205F, 0x2064},  // medium mathematical space, word joiner, invisible operators
    {0x2066, 0x206F},  // bidi isolates and deprecated format characters
    {0x3000, 0x3000},  // ideographic space
    {0xFE00, 0xFE0F},  // variation selectors
    {0xFEFF, 0xFEFF},  // byte order mark / zero-width no-break space
    {0xFFF9, 0xFFFB},  // interlinear annotation controls
    {0xFFFC, 0xFFFD},  // object replacement and replacement characters
    {0xE0000, 0xE007F},  // tag characters
    {0xE0100, 0xE01EF},  // variation selectors supplement
    {0xFFFE, 0xFFFF},  // noncharacters at the end of the basic plane
};

bool is_refused_code_point(char32_t cp) {
  for (const CodePointRange& range : kRefusedCodePoints) {
    if (cp >= range.first && cp <= range.last) return true;
  }
  return false;
}

// Strict UTF-8 decoding: overlong forms, surrogates, code points above
// U+10FFFF and truncated sequences all refuse the address. With
// `spaces_inside`, U+0020 passes between other characters (not first, not
// last); every other refused code point still refuses.
bool all_code_points_acceptable(std::string_view text, bool spaces_inside = false) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    char32_t cp = 0;
    int continuation = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
      cp = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      cp = lead & 0x1F;
      continuation = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      cp = lead & 0x0F;
      continuation = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      cp = lead & 0x07;
      continuation = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    ++i;
    for (int k = 0; k < continuation; ++k, ++i) {
      if (i >= text.size()) return false;
      const auto byte = static_cast<unsigned char>(text[i]);
      if (byte < low || byte > high) return false;
      cp = (cp << 6) | (byte & 0x3F);
      low = 0x80;
      high = 0xBF;
    }
    const bool inner_space = spaces_inside && cp == 0x20 && i > 1 && i < text.size();
    if (is_refused_code_point(cp) && !inner_space) return false;
  }
  return true;
}

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), followed by ":".
// Anything else (including "//host" and "/path") is a relative reference.
std::optional<std::string> lower_case_scheme(std::string_view url) {
  if (url.empty() || !is_ascii_alpha(url.front())) return std::nullopt;
  std::string scheme;
  for (char c : url) {
    if (c == ':') return scheme;
    if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') {
      return std::nullopt;
    }
    scheme.push_back(ascii_lower(c));
  }
  return std::nullopt;
}

bool is_unreserved_or_sub_delim(char c) {
  static constexpr std::string_view kOthers = "-._~!$&'()*+,;=";
  return is_ascii_alpha(c) || is_ascii_digit(c) || kOthers.find(c) != std::string_view::npos ||
         static_cast<unsigned char>(c) >= 0x80;  // international names, already checked as UTF-8
}

// Letters, digits, unreserved and sub-delimiter characters and "%" escapes.
// Refusing everything else keeps out "\\", "@", "<" and the like, on which
// parsers disagree about where the host ends.
bool is_reg_name(std::string_view text, bool allow_colon) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size()) return false;
      const char a = text[i + 1];
      const char b = text[i + 2];
      const auto hex = [](char h) {
        return is_ascii_digit(h) || (h >= 'a' && h <= 'f') || (h >= 'A' && h <= 'F');
      };
      if (!hex(a) || !hex(b)) return false;
      i += 2;
      continue;
    }
    if (c == ':' && allow_colon) continue;
    if (!is_unreserved_or_sub_delim(c)) return false;
  }
  return true;
}

// IPv6 literals only; browsers do not open the rarely seen "IPvFuture" form.
bool is_ip_literal_body(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    const bool hex_letter = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!is_ascii_digit(c) && !hex_letter && c != ':' && c != '.') {
      return false;
    }
  }
  return true;
}

// authority = [ userinfo "@" ] host [ ":" port ], with a host that is not empty.
bool has_usable_authority(std::string_view after_scheme) {
  if (after_scheme.substr(0, 2) != "//") return false;
  std::string_view authority = after_scheme.substr(2);
  authority = authority.substr(0, authority.find_first_of("/?#"));

  const auto at = authority.find('@');
  if (at != std::string_view::npos) {
    if (!is_reg_name(authority.substr(0, at), true)) return false;
    authority.remove_prefix(at + 1);
  }

  std::string_view host = authority;
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return false;
    if (!is_ip_literal_body(authority.substr(1, close - 1))) return false;
    host = authority.substr(0, close + 1);
    const std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      port = rest.substr(1);
    }
  } else {
    const auto colon = authority.rfind(':');
    if (colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
    }
    if (!is_reg_name(host, false)) return false;
  }
  if (host.empty()) return false;
  for (char c : port) {
    if (!is_ascii_digit(c)) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> allowed_outside_url(std::string_view url) {
  if (url.size() > kMaxOutsideUrlBytes) return std::nullopt;
  const auto scheme = lower_case_scheme(url);
  if (!scheme) return std::nullopt;
  const std::string_view after_scheme = url.substr(scheme->size() + 1);
  // Telephone numbers are written in groups ("tel:+52 55 1234 5678"), and the
  // URL parser keeps those spaces. The address reaches the handler as one
  // argument, so a space inside it cannot split it.
  if (*scheme == "tel") {
    if (!all_code_points_acceptable(after_scheme, true)) return std::nullopt;
    return std::string(url);
  }
  if (!all_code_points_acceptable(url)) return std::nullopt;
  if (*scheme == "mailto") return std::string(url);
  if (*scheme == "http" || *scheme == "https") {
    if (!has_usable_authority(after_scheme)) return std::nullopt;
    return std::string(url);
  }
  return std::nullopt;
}

}  // namespace nemra
