// Which addresses a page may hand to the desktop's default programs.

#include "open_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nemra {
namespace {

using namespace std::string_literals;

struct UrlCase {
  std::string url;
  bool allowed;
};

const std::vector<UrlCase>& url_cases() {
  static const std::vector<UrlCase> cases = {
      // Allowed: the four schemes in any case, with what real links carry.
      {"https://example.com", true},
      {"https://example.com/path?q=1&r=%20#frag", true},
      {"http://example.com:8080/", true},
      {"HTTPS://EXAMPLE.COM/", true},
      {"hTtP://example.com", true},
      {"https://user:pass@example.com/", true},
      {"https://[2001:db8::1]:443/x", true},
      {"https://example.com?x", true},
      {"https://example.com#top", true},
      {"https://ejemplo.mx/se\xC3\xB1" "al", true},  // IRI: valid UTF-8 letters
      {"https://m\xC3\xA1quina.mx/", true},
      {"mailto:soporte@example.com", true},
      {"MailTo:soporte@example.com?subject=Prueba%20EZCAD2", true},
      {"mailto:", true},
      {"tel:+525512345678", true},
      {"TEL:+52-55-1234-5678", true},
      // Grouped numbers keep their spaces: the handler gets one argument.
      {"tel:+52 55 1234 5678", true},
      {"tel:+52  55", true},
      {"tel:55 1234 5678;ext=12", true},

      // Other schemes, including the program's own origin.
      {"javascript:alert(1)", false},
      {"JavaScript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"data:text/html,<script>alert(1)</script>", false},
      {"blob:https://example.com/uuid", false},
      {"nemra://localhost/x", false},
      {"ftp://example.com/", false},
      {"https+evil://example.com", false},
      {"httpx://example.com", false},
      {"about:blank", false},
      {"smb://server/share", false},

      // Relative references and malformed schemes.
      {"//example.com", false},
      {"/x", false},
      {"x", false},
      {"", false},
      {":https://example.com", false},
      {"1http://example.com", false},
      {"ht tp://example.com", false},
      {"example.com/https://x", false},

      // http and https need "//" and a usable host.
      {"http:", false},
      {"https:example.com", false},
      {"https:/example.com", false},
      {"http://", false},
      {"https:///path", false},
      {"https://?q", false},
      {"https://#f", false},
      {"https://:443/", false},
      {"https://user@/", false},
      {"https://example.com:80a/", false},
      {"https://[::1/", false},
      {"https://[::1]x/", false},
      {"https://[]/", false},
      {"https:\\\\example.com", false},
      {"https://evil.example\\@good.example/", false},  // parsers disagree on the host
      {"https://a@b@c/", false},
      {"https://exa<mple.com/", false},
      {"https://exa%zzmple.com/", false},

      // White space and control characters anywhere.
      {" https://example.com", false},
      {"https://example.com ", false},
      {"https://exa mple.com", false},
      {"https://example.com/a\nb", false},
      {"https://example.com/a\rb", false},
      {"https://example.com/a\tb", false},
      {"java\tscript:alert(1)", false},
      {"https://example.com/\0x"s, false},
      {"https://example.com/\x7F", false},
      {"mailto:a@example.com\nBcc:b@example.com", false},
      {"tel: +525512345678", false},
      {"tel:+525512345678 ", false},
      {"tel:+52\t55", false},
      {"tel:+52\n55", false},
      {"tel:+52\xC2\xA0" "55", false},          // no-break space
      {"tel:+52\xE2\x80\xAF" "55", false},    // narrow no-break space
      {"tel:+52\xE2\x80\xAE" "55", false},    // right-to-left override
      {"mailto:a b@example.com", false},
      {"https://example.com/a b", false},
      {"https://example.com/\xC2\xA0", false},      // U+00A0 no-break space
      {"https://example.com/\xC2\x85", false},      // U+0085 next line
      {"https://example.com/\xC2\x9B", false},      // U+009B C1 control
      {"https://example.com/\xE2\x80\xA8", false},  // U+2028 line separator
      {"https://example.com/\xE2\x80\xA9", false},  // U+2029 paragraph separator
      {"https://example.com/\xE3\x80\x80", false},  // U+3000 ideographic space
      {"https://example.com/\xE2\x80\x8B", false},  // U+200B zero-width space
      {"https://example.com/\xE2\x80\xAE", false},  // U+202E right-to-left override
      {"https://example.com/\xE2\x81\xA6", false},  // U+2066 left-to-right isolate
      {"\xEF\xBB\xBFhttps://example.com", false},   // U+FEFF byte order mark
      {"https://example.com/\xE1\x9A\x80", false},  // U+1680 ogham space mark

      // Not UTF-8.
      {"https://example.com/\xFF", false},
      {"https://example.com/\xC3", false},
      {"https://example.com/\xC0\xAF", false},      // overlong "/"
      {"https://example.com/\xED\xA0\x80", false},  // surrogate
      {"https://example.com/\xE0\x80\xA0", false},  // overlong space
      {"https://example.com/\xF4\x90\x80\x80", false},
  };
  return cases;
}

TEST(OpenRequest, AllowsOnlyTheFourSchemesWithCleanText) {
  for (const UrlCase& c : url_cases()) {
    const auto result = allowed_outside_url(c.url);
    EXPECT_EQ(result.has_value(), c.allowed) << ::testing::PrintToString(c.url);
    if (c.allowed && result) {
      EXPECT_EQ(*result, c.url) << "an allowed URL must be handed on unchanged";
    }
  }
}

// An address of `bytes` bytes: `prefix`, then "a" up to the last byte(s),
// then `tail`.
std::string address_of(std::size_t bytes, const std::string& prefix, const std::string& tail = "") {
  return prefix + std::string(bytes - prefix.size() - tail.size(), 'a') + tail;
}

TEST(OpenRequest, AddressesBeyondTheLengthLimitAreRefused) {
  struct LengthCase {
    const char* label;
    std::string url;
    bool allowed;
  };
  const std::string n = "\xC3\xB1";  // one character, two bytes
  const LengthCase cases[] = {
      {"https at the limit", address_of(kMaxOutsideUrlBytes, "https://example.com/"), true},
      {"https one byte over", address_of(kMaxOutsideUrlBytes + 1, "https://example.com/"), false},
      {"mailto at the limit", address_of(kMaxOutsideUrlBytes, "mailto:s@example.com?body="), true},
      {"mailto one byte over", address_of(kMaxOutsideUrlBytes + 1, "mailto:s@example.com?body="), false},
      {"tel one byte over", address_of(kMaxOutsideUrlBytes + 1, "tel:+52 55"), false},
      // Counted in bytes: the limit in characters, over it in bytes.
      {"a letter of two bytes at the end", address_of(kMaxOutsideUrlBytes + 1, "https://example.com/", n), false},
      {"one MiB", address_of(1 << 20, "https://example.com/"), false},
      {"one MiB of scheme", std::string(1 << 20, 'h') + ":x", false},
  };
  for (const LengthCase& c : cases) {
    EXPECT_EQ(allowed_outside_url(c.url).has_value(), c.allowed) << c.label;
  }
}

}  // namespace
}  // namespace nemra
