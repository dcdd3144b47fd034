// Page build step: inlines each page template's style sheets and module
// scripts in page order, refuses a page that would still load or run
// anything else, writes the assembled pages for tests and tools, and
// generates the Brotli-compressed page-set table compiled into the program,
// with the hashes of each page's inline scripts and styles that its
// Content-Security-Policy allows. The policy each page is served with is
// also written beside the assembled pages (content-security-policy.json),
// so test servers can send the very same header. The program's version,
// written once in app_identity.h, takes the place of every @NEMRA_VERSION@
// in a page, so both pages show the version the program and its package
// carry.
//
//   pack_pages <source-root> <pages-out-dir> <generated-cc>

#include <brotli/encode.h>
#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app_identity.h"
#include "content_policy.h"
#include "page_scan.h"

namespace fs = std::filesystem;

namespace {

struct PageTemplate {
  const char* source;   // template path under the source root
  const char* output;   // assembled file name
  std::vector<const char*> keys;  // page-set keys served with these bytes
};

const PageTemplate kPages[] = {
    {"pages/lab.html", "index.html",
     {"/index.html", "/lab-nemra-ezcad2_catalogo_marca_corregido.html"}},
    {"pages/help.html", "ayuda-ezcad2.html", {"/ayuda-ezcad2.html"}},
};

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

// Texts that would change where an inlined element ends. "</tag" closes it
// early. Inside a script, "<!--" switches the HTML parser into its escaped
// script states, where a later "<script" makes the real "</script>" no longer
// close the element, so the following module would be swallowed as text.
std::optional<std::string> forbidden_text(const std::string& text, const std::string& tag) {
  std::string lower(text.size(), '\0');
  std::transform(text.begin(), text.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower.find("</" + tag) != std::string::npos) return "</" + tag;
  if (tag == "script" && lower.find("<!--") != std::string::npos) return "<!--";
  return std::nullopt;
}

// Replaces every match of `pattern` (whose first group is a relative path)
// with `open` + the file's text + `close`. An inlined file that could end its
// own element early would corrupt the page, so it is refused.
bool inline_references(std::string& page, const fs::path& base, const std::regex& pattern,
                       const std::string& tag, const std::string& open,
                       const std::string& close) {
  std::string result;
  auto last = page.cbegin();
  for (std::sregex_iterator it(page.begin(), page.end(), pattern), end; it != end; ++it) {
    const fs::path file = base / (*it)[1].str();
    const auto text = read_file(file);
    if (!text) {
      std::fprintf(stderr, "pack_pages: cannot read %s\n", file.c_str());
      return false;
    }
    if (const auto found = forbidden_text(*text, tag)) {
      std::fprintf(stderr, "pack_pages: %s contains %s and cannot be inlined\n", file.c_str(),
                   found->c_str());
      return false;
    }
    result.append(last, (*it)[0].first);
    result += open;
    result += *text;
    if (!text->empty() && text->back() != '\n') result += '\n';
    result += close;
    last = (*it)[0].second;
  }
  result.append(last, page.cend());
  page = std::move(result);
  return true;
}

// The HTML parser turns every CR LF and lone CR into LF before a script
// sees its text; doing the same here keeps the hashed text the text that runs.
std::string with_newlines(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
    } else {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
  }
  return out;
}

constexpr std::string_view kVersionMark = "@NEMRA_VERSION@";

// Every version mark of `page` replaced by the program's version.
std::string with_version(const std::string& page) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = page.find(kVersionMark); at != std::string::npos;
       at = page.find(kVersionMark, from)) {
    out.append(page, from, at - from);
    out += nemra::identity::kVersion;
    from = at + kVersionMark.size();
  }
  out.append(page, from, std::string::npos);
  return out;
}

std::optional<std::string> assemble(const fs::path& template_path) {
  auto page = read_file(template_path);
  if (!page) {
    std::fprintf(stderr, "pack_pages: cannot read %s\n", template_path.c_str());
    return std::nullopt;
  }
  const fs::path base = template_path.parent_path();
  static const std::regex style(R"re(<link rel="stylesheet" href="([^"]+)">)re");
  static const std::regex script(R"re(<script src="([^"]+)"></script>)re");
  if (!inline_references(*page, base, style, "style", "<style>\n", "</style>")) return std::nullopt;
  if (!inline_references(*page, base, script, "script", "<script>\n", "</script>"))
    return std::nullopt;
  return with_newlines(with_version(*page));
}

// "'sha256-<base64>'": the form a policy names an inline text by.
std::string hash_source(const std::string& text) {
  const std::unique_ptr<GChecksum, decltype(&g_checksum_free)> checksum(g_checksum_new(G_CHECKSUM_SHA256),
                                                                          g_checksum_free);
  g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(text.data()), static_cast<gssize>(text.size()));
  guint8 digest[32];
  gsize length = sizeof digest;
  g_checksum_get_digest(checksum.get(), digest, &length);
  const std::unique_ptr<gchar, decltype(&g_free)> encoded(g_base64_encode(digest, length), g_free);
  return std::string("'sha256-") + encoded.get() + "'";
}

// The hash sources of `texts`, separated by spaces, each once, in page order.
std::string hash_sources(const std::vector<std::string>& texts) {
  std::vector<std::string> seen;
  std::string list;
  for (const std::string& text : texts) {
    std::string source = hash_source(text);
    if (std::find(seen.begin(), seen.end(), source) != seen.end()) continue;
    if (!list.empty()) list += ' ';
    list += source;
    seen.push_back(std::move(source));
  }
  return list;
}

struct PolicySources {
  std::string scripts;
  std::string styles;
};

// Reads the assembled page; nothing when the policy would stop part of it.
std::optional<PolicySources> policy_sources(const std::string& page, const char* source_name) {
  const nemra::tools::PageScan scan = nemra::tools::scan_page(page);
  if (!scan.problems.empty()) {
    for (const std::string& problem : scan.problems) {
      std::fprintf(stderr, "pack_pages: %s: %s\n", source_name, problem.c_str());
    }
    std::fprintf(stderr,
                 "pack_pages: %s: the page is served under a Content-Security-Policy that allows only its "
                 "inlined scripts and styles, so it is not built\n",
                 source_name);
    return std::nullopt;
  }
  return PolicySources{hash_sources(scan.scripts), hash_sources(scan.styles)};
}

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::optional<std::string> compress(const std::string& text) {
  std::string out(BrotliEncoderMaxCompressedSize(text.size()), '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                             text.size(), reinterpret_cast<const uint8_t*>(text.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    return std::nullopt;
  }
  out.resize(size);
  return out;
}

void emit_bytes(std::ostringstream& cc, const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    cc << static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << ',';
    if (i % 24 == 23) cc << '\n';
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: pack_pages <source-root> <pages-out-dir> <generated-cc>\n");
    return 2;
  }
  const fs::path root = argv[1];
  const fs::path pages_out = argv[2];
  const fs::path generated = argv[3];
  std::error_code ec;
  fs::create_directories(pages_out, ec);
  fs::create_directories(generated.parent_path(), ec);

  std::ostringstream cc;
  cc << "// Generated by pack_pages from pages/ and lab/. Do not edit.\n"
        "#include \"page_set.h\"\n\nnamespace nemra {\nnamespace {\n\n";
  std::ostringstream table;
  std::string policies = "{\n";
  int index = 0;
  for (const auto& page : kPages) {
    const auto assembled = assemble(root / page.source);
    if (!assembled) return 1;
    const auto sources = policy_sources(*assembled, page.source);
    if (!sources) return 1;
    if (!write_file(pages_out / page.output, *assembled)) {
      std::fprintf(stderr, "pack_pages: cannot write %s\n", (pages_out / page.output).c_str());
      return 1;
    }
    const auto packed = compress(*assembled);
    if (!packed) {
      std::fprintf(stderr, "pack_pages: compression failed for %s\n", page.source);
      return 1;
    }
    cc << "const unsigned char kPage" << index << "[] = {\n";
    emit_bytes(cc, *packed);
    cc << "\n};\n\n";
    for (const char* key : page.keys) {
      table << "    {\"" << key << "\", kPage" << index << ", sizeof kPage" << index << ", \""
            << sources->scripts << "\", \"" << sources->styles << "\"},\n";
    }
    if (index > 0) policies += ",\n";
    policies += "  " + json_string(page.output) + ": " +
                json_string(nemra::content_security_policy(sources->scripts, sources->styles));
    ++index;
  }
  policies += "\n}\n";
  if (!write_file(pages_out / "content-security-policy.json", policies)) {
    std::fprintf(stderr, "pack_pages: cannot write %s\n", (pages_out / "content-security-policy.json").c_str());
    return 1;
  }
  cc << "const PageEntry kEntries[] = {\n" << table.str() << "};\n\n}  // namespace\n\n"
     << "std::span<const PageEntry> builtin_page_set() { return kEntries; }\n\n"
     << "}  // namespace nemra\n";
  if (!write_file(generated, cc.str())) {
    std::fprintf(stderr, "pack_pages: cannot write %s\n", generated.c_str());
    return 1;
  }
  return 0;
}
