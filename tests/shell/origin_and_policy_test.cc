// The internal-origin rule that the scheme handler and the navigation
// policy share, and the Content-Security-Policy header the pages carry.

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "content_policy.h"
#include "internal_origin.h"
#include "resolver.h"

namespace nemra {
namespace {

TEST(InternalOrigin, OnlyTheExactOriginIsInternal) {
  const struct {
    std::string_view address;
    bool internal;
  } cases[] = {
      {"nemra://localhost/index.html", true},
      {"nemra://localhost/", true},
      {"nemra://localhost", true},
      {"nemra://localhost?x=1", true},
      {"nemra://localhost#machineLab", true},
      {"nemra://localhost/ayuda-ezcad2.html?q#f", true},
      {"NEMRA://localhost/index.html", true},  // schemes carry no case

      // The same host under another origin, each an empty Record store.
      {"nemra://localhost:8080/", false},
      {"nemra://localhost:80/index.html", false},
      {"nemra://localhost:/index.html", false},
      {"nemra://user:pw@localhost/", false},
      {"nemra://user@localhost/", false},
      {"nemra://@localhost/", false},
      {"nemra://LOCALHOST/index.html", false},
      {"nemra://LocalHost/", false},
      {"nemra://local%68ost/", false},
      {"nemra://localhost./", false},
      {"nemra://localhost.evil.com/", false},
      {"nemra://localhost\\evil/", false},
      {"nemra://evil.com/localhost", false},
      {"nemra://127.0.0.1/", false},
      {"nemra:///localhost/", false},
      {"nemra:localhost/", false},
      {"nemra:/localhost/", false},

      // Other schemes.
      {"http://localhost/index.html", false},
      {"https://localhost/", false},
      {"nemrax://localhost/", false},
      {"blob:nemra://localhost/7c0d6f1e", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_internal_address(c.address, "nemra", "localhost"), c.internal) << c.address;
  }
}

constexpr std::string_view kScriptA = "'sha256-GePwsa4RElTzCL/KNl6lLAQ+IaFzz4vTxiKyRrQvPjY='";
constexpr std::string_view kScriptB = "'sha256-CtWhAk9UOQ1anDCmdnH7gAs6Sy2vF6DDhEEjg/G5x/I='";
constexpr std::string_view kStyle = "'sha256-YJaCKUWecQxpZjHuHqjp7FjOeHflQCuSFlaDOXkd1II='";

// Everything after the two hash directives is the same for every page.
constexpr std::string_view kFixedTail =
    "; style-src-attr 'none'; form-action 'none'; "
    "frame-ancestors 'none'; base-uri 'none'";

std::string policy_with(std::string_view scripts, std::string_view styles) {
  return "default-src 'none'; script-src " + std::string(scripts) + "; style-src " + std::string(styles) +
         std::string(kFixedTail);
}

TEST(ContentPolicy, AllowsExactlyTheHashedInlineTexts) {
  const std::string both = std::string(kScriptA) + " " + std::string(kScriptB);
  const struct {
    const char* label;
    std::string scripts;
    std::string styles;
    std::string expected;
  } cases[] = {
      {"the page's hashes", both, std::string(kStyle), policy_with(both, kStyle)},
      {"no inline texts at all", "", "", policy_with("'none'", "'none'")},
      {"spaces around and between", "  " + std::string(kScriptA) + "\n\t" + std::string(kScriptB) + " ",
       std::string(kStyle), policy_with(both, kStyle)},
      // Nothing in a list can widen the policy or add a directive.
      {"a keyword among the hashes", std::string(kScriptA) + " 'unsafe-inline' 'unsafe-eval' 'self' *",
       "'unsafe-inline'", policy_with(kScriptA, "'none'")},
      {"a directive smuggled in", std::string(kScriptA) + "; connect-src *", std::string(kStyle) + ",img-src *",
       policy_with("'none'", "'none'")},
      {"hosts and schemes", "https://example.com data: blob: nemra://localhost", "http:",
       policy_with("'none'", "'none'")},
      {"other digests and broken hashes",
       "'sha384-GePwsa4RElTzCL/KNl6lLAQ+IaFzz4vTxiKyRrQvPjY=' 'sha256-short=' "
       "sha256-GePwsa4RElTzCL/KNl6lLAQ+IaFzz4vTxiKyRrQvPjY= "
       "'sha256-GePwsa4RElTzCL/KNl6lLAQ+IaFzz4vTxiKyRrQvPj;='",
       "'nonce-abc'", policy_with("'none'", "'none'")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(content_security_policy(c.scripts, c.styles), c.expected) << c.label;
  }
}

std::vector<unsigned char> compress(const std::string& text) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()));
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                                    reinterpret_cast<const uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

// The policy goes with the entry actually served, fallbacks included.
TEST(ContentPolicy, EachAnswerCarriesThePolicyOfTheServedEntry) {
  const std::vector<unsigned char> lab = compress("<p>lab</p>");
  const std::vector<unsigned char> help = compress("<p>ayuda</p>");
  const PageEntry set[] = {
      {"/index.html", lab.data(), lab.size(), kScriptA, kStyle},
      {"/ayuda-ezcad2.html", help.data(), help.size(), kScriptB, ""},
  };
  const struct {
    const char* path;
    std::string expected;
  } cases[] = {
      {"/", policy_with(kScriptA, kStyle)},
      {"/lab-nemra-ezcad2.html", policy_with(kScriptA, kStyle)},
      {"/ayuda-ezcad2", policy_with(kScriptB, "'none'")},
      {"/ayuda-ezcad2.html", policy_with(kScriptB, "'none'")},
  };
  for (const auto& c : cases) {
    ResolvedPage page;
    ASSERT_TRUE(resolve_request(set, c.path, page)) << c.path;
    EXPECT_EQ(page.content_policy, c.expected) << c.path;
  }
}

}  // namespace
}  // namespace nemra
