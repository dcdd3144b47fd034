#include "resolver.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <memory>

#include "content_policy.h"

namespace nemra {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
constexpr std::string_view kIndexName = "index.html";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A "%" not followed by two hex digits is kept as it stands, so that a
// malformed address still names something (and ends up on the Lab page).
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// Continuation-byte range allowed right after a lead byte; the narrowed
// ranges exclude overlong forms, surrogates and code points above U+10FFFF.
struct LeadRule {
  int continuation_count;
  unsigned char first_low;
  unsigned char first_high;
};

LeadRule lead_rule(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {1, 0x80, 0xBF};
  if (lead == 0xE0) return {2, 0xA0, 0xBF};
  if (lead == 0xED) return {2, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {2, 0x80, 0xBF};
  if (lead == 0xF0) return {3, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {3, 0x80, 0xBF};
  if (lead == 0xF4) return {3, 0x80, 0x8F};
  return {0, 0, 0};  // never valid as a lead byte
}

// Each maximal ill-formed subsequence becomes one U+FFFD, the way browsers
// decode, so a name that was mangled on the way stays a single stable text.
std::string replace_invalid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out.push_back(text[i]);
      ++i;
      continue;
    }
    const LeadRule rule = lead_rule(lead);
    std::size_t next = i + 1;
    int matched = 0;
    unsigned char low = rule.first_low;
    unsigned char high = rule.first_high;
    while (matched < rule.continuation_count && next < text.size()) {
      const auto byte = static_cast<unsigned char>(text[next]);
      if (byte < low || byte > high) break;
      low = 0x80;
      high = 0xBF;
      ++matched;
      ++next;
    }
    if (rule.continuation_count > 0 && matched == rule.continuation_count) {
      out.append(text.substr(i, next - i));
    } else {
      out.append(kReplacementCharacter);
    }
    i = next;
  }
  return out;
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

struct MimeRow {
  std::string_view extension;
  std::string_view mime;
};

constexpr std::array<MimeRow, 11> kMimeTable = {{
    {"html", "text/html"},
    {"htm", "text/html"},
    {"css", "text/css"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"json", "application/json"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"ico", "image/x-icon"},
    {"txt", "text/plain"},
    {"webp", "image/webp"},
}};

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The four look-ups of one name, in the order that decides which entry wins:
// the keys of name, name + ".html", name + "/index.html" and "index.html".
// The middle two are derived from the first key instead of splitting the
// name again, so a long path is walked once. ".html" joins the last
// component unless the name is empty or ends with a separator, where it
// starts a component of its own.
const PageEntry* look_up(std::span<const PageEntry> set, std::string_view name) {
  const std::string key = name_to_key(name);
  const std::string_view base = key == "/" ? std::string_view() : std::string_view(key);
  const bool last_component_open = !name.empty() && !is_separator(name.back());
  std::string with_html(last_component_open ? key : base);
  with_html.append(last_component_open ? ".html" : "/.html");
  std::string with_index(base);
  with_index.append("/index.html");
  const std::string_view candidates[] = {key, with_html, with_index, "/index.html"};
  for (std::string_view candidate : candidates) {
    if (const PageEntry* entry = find_page(set, candidate)) return entry;
  }
  return nullptr;
}

}  // namespace

std::string request_name(std::string_view raw_path) {
  if (!raw_path.empty() && raw_path.back() == '/') raw_path.remove_suffix(1);
  std::string decoded = replace_invalid_utf8(percent_decode(raw_path));
  if (decoded.empty()) return std::string(kIndexName);
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

std::string name_to_key(std::string_view name) {
  std::string key;
  key.reserve(name.size() + 1);
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !is_separator(name[end])) ++end;
    if (end > start) {
      key.push_back('/');
      key.append(name.substr(start, end - start));
    }
    start = end + 1;
  }
  if (key.empty()) key.push_back('/');
  return key;
}

std::string mime_for_name(std::string_view name) {
  const auto last_separator = name.find_last_of("/\\");
  const std::string_view file =
      last_separator == std::string_view::npos ? name : name.substr(last_separator + 1);
  const auto dot = file.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  const std::string_view extension = file.substr(dot + 1);
  for (const MimeRow& row : kMimeTable) {
    if (equals_ignoring_ascii_case(row.extension, extension)) return std::string(row.mime);
  }
  return "application/octet-stream";
}

bool brotli_decompress(const unsigned char* data, std::size_t size, std::string& out) {
  out.clear();
  if (data == nullptr && size > 0) return false;
  try {
    std::unique_ptr<BrotliDecoderState, DecoderDeleter> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!state) return false;

    // The decoder already keeps its output in its own ring buffer; taking
    // it from there straight into the answer writes every byte once, and the
    // reserved room (text compresses by roughly four to eight times) is only
    // touched as far as it is filled, which matters when every request
    // decompresses afresh.
    constexpr std::size_t kMinimumGuess = 4096;
    constexpr std::size_t kGuessCap = std::size_t{1} << 24;
    std::string buffer;
    buffer.reserve(std::max(kMinimumGuess, std::min(size, kGuessCap) * 8));
    std::size_t available_in = size;
    const uint8_t* next_in = data;
    for (;;) {
      std::size_t available_out = 0;
      const BrotliDecoderResult result = BrotliDecoderDecompressStream(
          state.get(), &available_in, &next_in, &available_out, nullptr, nullptr);
      bool took_output = false;
      while (BrotliDecoderHasMoreOutput(state.get())) {
        std::size_t chunk_size = 0;
        const uint8_t* chunk = BrotliDecoderTakeOutput(state.get(), &chunk_size);
        if (chunk_size == 0) break;
        buffer.append(reinterpret_cast<const char*>(chunk), chunk_size);
        took_output = true;
      }
      if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        if (!took_output) return false;  // would spin for ever; never seen in practice
        continue;
      }
      if (result != BROTLI_DECODER_RESULT_SUCCESS) return false;  // corrupt or truncated
      if (available_in != 0) return false;  // bytes after the end of the stream
      break;
    }
    out.swap(buffer);
    return true;
  } catch (const std::exception&) {
    out.clear();
    return false;
  }
}

bool resolve_request(std::span<const PageEntry> set, std::string_view raw_path,
                     ResolvedPage& out) {
  out = ResolvedPage{};
  try {
    const std::string name = request_name(raw_path);
    const PageEntry* entry = look_up(set, name);
    if (entry == nullptr) return false;  // a set without "/index.html" is a broken build
    ResolvedPage page;
    if (!brotli_decompress(entry->data, entry->size, page.body)) return false;
    page.key = std::string(entry->key);
    page.mime = mime_for_name(entry->key);
    page.content_policy = content_security_policy(entry->script_sources, entry->style_sources);
    out = std::move(page);
    return true;
  } catch (const std::exception&) {
    out = ResolvedPage{};
    return false;
  }
}

}  // namespace nemra
