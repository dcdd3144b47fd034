// The page resolver against a small page set whose texts are known, so that
// every expectation names the exact entry and bytes served.

#include "resolver.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace nemra {
namespace {

using namespace std::string_literals;

// The three UTF-8 bytes the decoder is expected to put in place of each ill-formed byte or
// cut-short sequence, so expectations can be built as kReplacement + "...".
const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Reserves piece.size() * times up front, so the megabyte-sized inputs below are allocated once;
// repeat("/a", 50000), for example, gives 100000 bytes.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out.append(piece);
  return out;
}

// Builds a text from pieces; GCC 12 warns falsely (-Wrestrict) about
// "literal" + std::string when the string is large.
std::string concat(std::initializer_list<std::string_view> pieces) {
  std::string out;
  for (std::string_view piece : pieces) out.append(piece);
  return out;
}

// Compresses with default quality and window in text mode; the buffer is sized to the encoder's
// worst-case bound plus 16 bytes of slack.
std::vector<unsigned char> compress(const std::string& text) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  // size is in and out: the buffer's capacity on entry and the bytes written on return, which is
  // why the resize below trims to it.
  std::size_t size = out.size();
  const bool ok = BrotliEncoderCompress(
      BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
      reinterpret_cast<const uint8_t*>(text.data()), &size, out.data());
  EXPECT_TRUE(ok);
  out.resize(size);
  return out;
}

// Keys and texts of the fixture set. Besides the three real keys it holds
// entries that show which look-up step won ("/docs.html" before
// "/docs/index.html"), a non-page entry for the content type, and keys that
// only a correct decoding of escapes and of ill-formed UTF-8 can reach.
const std::map<std::string, std::string>& fixture_texts() {
  // Built once and kept for the program's life; the two loops in FixturePageSet walk this same map
  // in the same order, which is what pairs blobs_[i] with each key.
  static const std::map<std::string, std::string> texts = {
      {"/index.html", "<p>lab</p>"},
      {"/lab-nemra-ezcad2_catalogo_marca_corregido.html", "<p>lab</p>"},
      {"/ayuda-ezcad2.html", "<p>ayuda</p>"},
      {"/docs.html", "<p>docs.html</p>"},
      {"/docs/index.html", "<p>docs/index.html</p>"},
      {"/guide/index.html", "<p>guide</p>"},
      {"/styles/site.css", "body{color:#79d9a1}"},
      {"/se\xC3\xB1" "al.html", "<p>se\xC3\xB1" "al</p>"},
      {"/" + kReplacement + ".html", "<p>replacement</p>"},
  };
  return texts;
}

// Owns the compressed bytes of every fixture entry; entries_ holds pointers into blobs_, so blobs_
// must not change after the constructor fills entries_.
class FixturePageSet {
 public:
  FixturePageSet() {
    const auto& texts = fixture_texts();
    blobs_.reserve(texts.size());
    // Compressed once; every entry whose text equals the index text gets a copy of these bytes, so
    // "/index.html" and the second Lab name are byte-identical.
    const std::vector<unsigned char> lab = compress(texts.at("/index.html"));
    for (const auto& [key, text] : texts) {
      // The second Lab name shares the compressed bytes, as in the real build.
      blobs_.push_back(text == texts.at("/index.html") ? lab : compress(text));
    }
    // This runs only after blobs_ is complete, so the data() pointers taken here are not moved by
    // later push_back calls.
    std::size_t i = 0;
    for (const auto& [key, text] : texts) {
      entries_.push_back({key, blobs_[i].data(), blobs_[i].size()});
      ++i;
    }
  }
  // The span is valid only while this object lives; fixture() keeps one alive for the whole run.
  std::span<const PageEntry> set() const { return entries_; }

 private:
  std::vector<std::vector<unsigned char>> blobs_;
  std::vector<PageEntry> entries_;
};

// A function-local static, so the set is compressed on first use and shared by every test.
const FixturePageSet& fixture() {
  static const FixturePageSet set;
  return set;
}

// mime defaults to text/html; only the stylesheet case overrides it.
struct ResolveCase {
  std::string label;
  std::string raw_path;
  std::string served_key;
  std::string mime = "text/html";
};

std::vector<ResolveCase> resolve_cases() {
  // 50000 components of "/a", 100000 bytes in all; no key matches, so the request falls through to
  // the index.
  const std::string many_components = repeat("/a", 50000);
  return {
      {"root", "/", "/index.html"},
      {"bare origin", "", "/index.html"},
      {"index", "/index.html", "/index.html"},
      {"index with trailing slash", "/index.html/", "/index.html"},
      {"help page's link back to the lab", "/lab-nemra-ezcad2.html", "/index.html"},
      {"unknown name", "/no-such-page.html", "/index.html"},
      {"unknown name with an image extension stays html", "/x.png", "/index.html"},
      {"second lab name", "/lab-nemra-ezcad2_catalogo_marca_corregido.html",
       "/lab-nemra-ezcad2_catalogo_marca_corregido.html"},
      {"help through .html", "/ayuda-ezcad2", "/ayuda-ezcad2.html"},
      {"help with trailing slash", "/ayuda-ezcad2/", "/ayuda-ezcad2.html"},
      {"help by full name", "/ayuda-ezcad2.html", "/ayuda-ezcad2.html"},
      {"only one trailing slash is dropped", "/ayuda-ezcad2//", "/index.html"},
      {"double slash", "//", "/index.html"},
      {"empty components collapse", "///ayuda-ezcad2.html", "/ayuda-ezcad2.html"},
      {".html step comes before /index.html step", "/docs", "/docs.html"},
      {"/index.html step", "/guide", "/guide/index.html"},
      {"/index.html step with trailing slash", "/guide/", "/guide/index.html"},
      {"non-page entry gets its own type", "/styles/site.css", "/styles/site.css", "text/css"},
      {"keys are case-sensitive", "/AYUDA-EZCAD2.html", "/index.html"},
      {"escaped letters", "/%61yuda%2Dezcad2%2ehtml", "/ayuda-ezcad2.html"},
      {"escaped slash separates", "/docs%2Findex.html", "/docs/index.html"},
      {"escaped backslash separates", "/docs%5cindex.html", "/docs/index.html"},
      {"backslash separates", "/docs\\index.html", "/docs/index.html"},
      {"leading backslash", "\\ayuda-ezcad2.html", "/ayuda-ezcad2.html"},
      {"dot segments are names, not directions", "/docs/../ayuda-ezcad2.html", "/index.html"},
      {"escaped UTF-8", "/se%C3%B1al", "/se\xC3\xB1" "al.html"},
      {"raw UTF-8", "/se\xC3\xB1" "al.html", "/se\xC3\xB1" "al.html"},
      {"invalid byte becomes U+FFFD", "/%FF", "/" + kReplacement + ".html"},
      {"raw invalid byte becomes U+FFFD", "/\xFF", "/" + kReplacement + ".html"},
      {"truncated sequence becomes one U+FFFD", "/%E2%82", "/" + kReplacement + ".html"},
      {"two invalid bytes are two U+FFFD", "/%FF%FE", "/index.html"},
      {"overlong slash is not a separator", "/docs%C0%AFindex.html", "/index.html"},
      {"NUL byte", "/ayuda-ezcad2%00", "/index.html"},
      {"NUL byte before .html", "/ayuda-ezcad2%00.html", "/index.html"},
      {"raw NUL byte", "/ayuda-ezcad2\0"s, "/index.html"},
      {"malformed escape stays literal", "/ayuda%zzezcad2", "/index.html"},
      {"truncated escape stays literal", "/ayuda-ezcad2%2", "/index.html"},
      {"lone percent", "/%", "/index.html"},
      {"megabyte-long name", concat({"/", repeat("a", 1 << 20)}), "/index.html"},
      {"megabyte of escapes", concat({"/", repeat("%FF", 1 << 19)}), "/index.html"},
      {"megabyte of slashes before a real name", concat({repeat("/", 1 << 20), "ayuda-ezcad2"}),
       "/ayuda-ezcad2.html"},
      {"thousands of components", many_components, "/index.html"},
      {"thousands of empty components", concat({"/", repeat("\\/%2F%5C", 20000), "guide"}),
       "/guide/index.html"},
  };
}

// Besides key and type, the body must equal the plain fixture text, so it is checked to come back
// decompressed.
TEST(Resolver, AnswersEveryRequestWithTheRightEntry) {
  for (const ResolveCase& c : resolve_cases()) {
    SCOPED_TRACE(c.label);
    ResolvedPage page;
    ASSERT_TRUE(resolve_request(fixture().set(), c.raw_path, page));
    EXPECT_EQ(page.key, c.served_key);
    EXPECT_EQ(page.mime, c.mime);
    EXPECT_EQ(page.body, fixture_texts().at(c.served_key));
  }
}

TEST(Resolver, SecondLabNameIsByteIdenticalToIndex) {
  ResolvedPage index;
  ResolvedPage alias;
  ASSERT_TRUE(resolve_request(fixture().set(), "/index.html", index));
  ASSERT_TRUE(resolve_request(fixture().set(),
                              "/lab-nemra-ezcad2_catalogo_marca_corregido.html", alias));
  EXPECT_EQ(alias.body, index.body);
}

// The look-up order in its plainest form: build each candidate name and
// turn it into a key.
std::string expected_key(const std::string& name) {
  // Candidates are tried in order; "docs" gives "/docs" (absent), then "/docs.html" (present,
  // returned), while "guide" passes "/guide" and "/guide.html" to reach "/guide/index.html".
  for (const std::string& candidate : {name, name + ".html", name + "/index.html",
                                       std::string("index.html")}) {
    const std::string key = name_to_key(candidate);
    if (fixture_texts().count(key) != 0) return key;
  }
  // With this fixture the last candidate maps to "/index.html", so an empty result here would fail
  // the comparison in the caller.
  return "";
}

// Any byte string at all must be answered from the set, by the entry that
// the look-up order picks, and never crash or throw.
TEST(Resolver, AnswersArbitraryPathsFromTheSet) {
  // Separators, escapes, lone and invalid UTF-8 bytes, NUL and dot segments; "\0"s needs the
  // suffix, since a plain "\0" read as a C string would give an empty piece.
  const std::vector<std::string> pieces = {
      "/", "\\", "%", "%2F", "%5C", "%FF", "%C3", "%A9", "%00", "\0"s, "\xF0", "\x80",
      ".", "..", ".html", "index.html", "ayuda-ezcad2", "docs", "guide", "%2", "%g", "a"};
  // A fixed seed gives the same 5000 paths on every run, and SCOPED_TRACE prints the one that
  // failed.
  std::uint32_t state = 12345;
  const auto next = [&state]() {
    state = state * 1664525u + 1013904223u;
    // A linear congruential step; the low bits of such a generator repeat with short periods, so
    // they are shifted away.
    return state >> 8;
  };
  for (int round = 0; round < 5000; ++round) {
    std::string path;
    // Between 0 and 11 pieces, so the empty path is among the inputs too.
    const std::uint32_t length = next() % 12;
    for (std::uint32_t i = 0; i < length; ++i) path += pieces[next() % pieces.size()];
    SCOPED_TRACE(::testing::PrintToString(path));
    ResolvedPage page;
    ASSERT_TRUE(resolve_request(fixture().set(), path, page));
    // The oracle reuses request_name and name_to_key, so this checks the resolver's look-up order;
    // decoding has its own table below.
    ASSERT_EQ(page.key, expected_key(request_name(path)));
    EXPECT_EQ(page.body, fixture_texts().at(page.key));
  }
}

// A set without an index entry, or with bytes the decoder must reject, has to fail and leave every
// field of the answer empty.
TEST(Resolver, ReportsABrokenSetAsFailureWithEmptyAnswer) {
  const std::vector<unsigned char> help = compress("<p>ayuda</p>");
  const unsigned char garbage[] = {0x1b, 0xff, 0xff, 0xff, 0x00, 0x42};
  const PageEntry without_index[] = {{"/ayuda-ezcad2.html", help.data(), help.size()}};
  const PageEntry corrupt_index[] = {{"/index.html", garbage, sizeof garbage},
                                     {"/ayuda-ezcad2.html", help.data(), help.size()}};
  struct BrokenCase {
    const char* label;
    std::span<const PageEntry> set;
    const char* path;
  };
  const BrokenCase cases[] = {
      {"no /index.html, unknown name", without_index, "/x"},
      {"corrupt entry", corrupt_index, "/index.html"},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Every field starts as "stale", so the checks below prove a failure clears each one rather
    // than leaving earlier content.
    ResolvedPage page{"stale", "stale", "stale", "stale"};
    EXPECT_FALSE(resolve_request(c.set, c.path, page));
    EXPECT_TRUE(page.key.empty());
    EXPECT_TRUE(page.mime.empty());
    EXPECT_TRUE(page.body.empty());
    EXPECT_TRUE(page.content_policy.empty());
  }
  // The healthy entry of a partly broken set is still served.
  ResolvedPage page;
  // Reaches the healthy entry through the ".html" step; only the corrupt index entry fails.
  EXPECT_TRUE(resolve_request(corrupt_index, "/ayuda-ezcad2", page));
  EXPECT_EQ(page.body, "<p>ayuda</p>");
}

// "/a//" keeps one slash because only one trailing slash is dropped; "/%%41" gives "%A" because a
// '%' not followed by two hex digits stays literal; "/%E2%82%E2%82%AC" gives one replacement for
// the cut-short pair, then the complete three-byte sequence.
TEST(RequestName, DecodesAndTrims) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "index.html"},
      {"/", "index.html"},
      {"//", ""},
      {"/index.html", "index.html"},
      {"index.html", "index.html"},
      {"/a/", "a"},
      {"/a//", "a/"},
      {"/a%2F", "a/"},
      {"%2F", ""},
      {"/a%2Fb", "a/b"},
      {"/a%5cb", "a\\b"},
      {"/%41%62", "Ab"},
      {"/%", "%"},
      {"/%4", "%4"},
      {"/%G1", "%G1"},
      {"/%%41", "%A"},
      {"/%2541", "%41"},  // decoded once, not twice
      {"/%00", "\0"s},
      {"/%C3%A9", "\xC3\xA9"},
      {"/%F0%9F%98%80", "\xF0\x9F\x98\x80"},
      {"/%FF", kReplacement},
      {"/%C3", kReplacement},
      {"/%C3a", kReplacement + "a"},
      {"/%E2%82", kReplacement},
      {"/%E2%82%E2%82%AC", kReplacement + "\xE2\x82\xAC"},
      {"/%ED%A0%80", repeat(kReplacement, 3)},      // surrogate
      {"/%C0%AF", repeat(kReplacement, 2)},         // overlong "/"
      {"/%E0%80%AF", repeat(kReplacement, 3)},      // overlong "/"
      {"/%F4%90%80%80", repeat(kReplacement, 4)},   // above U+10FFFF
      {"/%80", kReplacement},
      {"/\xC3\xA9", "\xC3\xA9"},
  };
  for (const auto& [raw, name] : cases) {
    EXPECT_EQ(request_name(raw), name) << "raw path " << ::testing::PrintToString(raw);
  }
}

// Both '/' and '\\' split, empty components vanish, and the rest is joined with '/' behind a
// leading slash; "." and ".." stay literal names and a NUL is kept.
TEST(NameToKey, SplitsOnBothSeparatorsAndDropsEmptyComponents) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"index.html", "/index.html"},
      {"a/b", "/a/b"},
      {"a\\b", "/a/b"},
      {"a//b\\\\c", "/a/b/c"},
      {"/a/", "/a"},
      {"", "/"},
      {"/\\/", "/"},
      {"a/./../b", "/a/./../b"},
      {"a\0b"s, "/a\0b"s},
  };
  for (const auto& [name, key] : cases) {
    EXPECT_EQ(name_to_key(name), key) << "name " << ::testing::PrintToString(name);
  }
}

// Only the last component's extension counts, matched without regard to case; a dotted folder name
// before '/' or '\\' gives no type, and anything unlisted is application/octet-stream.
TEST(MimeForName, FollowsTheExtensionOfTheLastComponent) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/index.html", "text/html"},
      {"/INDEX.HTML", "text/html"},
      {"/site.css", "text/css"},
      {"/app.js", "text/javascript"},
      {"/data.json", "application/json"},
      {"/logo.svg", "image/svg+xml"},
      {"/icon.png", "image/png"},
      {"/plain", "application/octet-stream"},
      {"/dir.css/plain", "application/octet-stream"},
      {"/dir.css\\plain", "application/octet-stream"},
      {"/archive.exe", "application/octet-stream"},
  };
  for (const auto& [name, mime] : cases) {
    EXPECT_EQ(mime_for_name(name), mime) << name;
  }
}

TEST(BrotliDecompress, RoundTripsSmallEmptyAndHighlyCompressibleTexts) {
  std::string varied;
  std::uint32_t state = 7;
  // Takes bits 16 to 23 of each generator step, giving 300000 bytes that compress poorly.
  for (int i = 0; i < 300000; ++i) {
    state = state * 1103515245u + 12345u;
    varied.push_back(static_cast<char>(state >> 16));
  }
  const std::vector<std::string> texts = {
      "", "x", "<p>Potencia 80 % · velocidad 1000 mm/s × 2</p>",
      std::string(10u << 20, 'a'),  // far beyond any initial guess of the output size
      varied};
  for (const std::string& text : texts) {
    const std::vector<unsigned char> packed = compress(text);
    // out starts as "stale", so the comparison also shows the result replaces the old content
    // instead of appending to it.
    std::string out = "stale";
    ASSERT_TRUE(brotli_decompress(packed.data(), packed.size(), out)) << text.size();
    EXPECT_TRUE(out == text) << "size " << text.size() << " came back as " << out.size();
  }
}

TEST(BrotliDecompress, ReportsCorruptInputAsFailure) {
  const std::string text = concat({"<p>", repeat("Lab Nemra · EZCAD2 ", 200), "</p>"});
  const std::vector<unsigned char> packed = compress(text);

  // A valid stream followed by one extra byte must be refused as a whole.
  std::vector<unsigned char> trailing = packed;
  trailing.push_back(0x00);
  const std::vector<unsigned char> garbage = {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x11, 0x22};
  const std::vector<unsigned char> empty;

  struct CorruptCase {
    const char* label;
    const std::vector<unsigned char>* bytes;
  };
  const CorruptCase cases[] = {
      {"bytes after the end of the stream", &trailing},
      {"not brotli at all", &garbage},
      {"empty input", &empty},
  };
  for (const CorruptCase& c : cases) {
    std::string out = "stale";
    EXPECT_FALSE(brotli_decompress(c.bytes->data(), c.bytes->size(), out)) << c.label;
    EXPECT_TRUE(out.empty()) << c.label;
  }
  // Every proper prefix, from zero bytes to one short of the whole, must fail; the text is 200
  // copies of a 20-byte piece plus its tags, and it compresses small, so the loop stays short.
  for (std::size_t length = 0; length < packed.size(); ++length) {
    std::string out = "stale";
    EXPECT_FALSE(brotli_decompress(packed.data(), length, out)) << "truncated to " << length;
    EXPECT_TRUE(out.empty());
  }
  std::string out;
  // A null pointer with a non-zero length must come back as a failure.
  EXPECT_FALSE(brotli_decompress(nullptr, 10, out));
}

}  // namespace
}  // namespace nemra
