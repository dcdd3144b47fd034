/*
 * Splits an HTML page in one forward pass the way a browser's tokenizer would. Comments, doctypes,
 * processing instructions and end tags are skipped. Each start tag's name and attributes are read,
 * and the body of a raw-text element is jumped over to the end tag the parser would honour. Every
 * start tag goes through check_tag, which appends readable problem lines, while script and style
 * bodies are collected in page order. A comment, tag or raw-text element left open at the end
 * records a problem and stops the scan.
 */
#include "page_scan.h"

#include <algorithm>

namespace nemra::tools {
namespace {

// Only A–Z are mapped, so the bytes of multi-byte UTF-8 characters pass through unchanged.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
  return out;
}

// Exactly the HTML whitespace set; a vertical tab is not included, so it counts as an ordinary
// character.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Finds `needle` (lower case) in `text` from `from`, without regard to case.
std::size_t find_ignoring_case(std::string_view text, std::string_view needle, std::size_t from) {
  // Only `text` is lowered while comparing, so `needle` must already be lower case. Callers pass
  // "@import" or "</" plus a name that read_start_tag stored lowered.
  if (needle.empty() || text.size() < needle.size()) return std::string_view::npos;
  // A `from` past the end makes this condition false at once, so the result is npos.
  for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < needle.size() && ascii_lower(text[i + k]) == needle[k]) ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

struct Attribute {
  std::string name;  // lower case
  std::string value;
};

struct StartTag {
  std::string name;  // lower case
  std::vector<Attribute> attributes;
  // Scanning resumes here, and quoted() shows the tag as the bytes from "<" up to this index.
  std::size_t end = 0;  // just past the closing ">"
};

// Linear search; with duplicate names the first attribute is returned.
const Attribute* find_attribute(const StartTag& tag, std::string_view name) {
  for (const Attribute& attribute : tag.attributes) {
    if (attribute.name == name) return &attribute;
  }
  return nullptr;
}

// Reads a start tag whose "<" is at `at`; false when the page ends inside it.
bool read_start_tag(std::string_view html, std::size_t at, StartTag& tag) {
  // scan_page calls this only when a letter follows "<", so the name is never empty.
  std::size_t i = at + 1;
  while (i < html.size() && !is_space(html[i]) && html[i] != '/' && html[i] != '>') tag.name += ascii_lower(html[i++]);
  for (;;) {
    while (i < html.size() && (is_space(html[i]) || html[i] == '/')) ++i;
    if (i >= html.size()) return false;
    if (html[i] == '>') {
      tag.end = i + 1;
      return true;
    }
    Attribute attribute;
    // An attribute name may begin with "=" and runs to a space, "/", ">" or "=".
    do {
      // The do loop takes at least one character. An "=" the space skip stopped on therefore
      // starts a name: in "<a =x>" the attribute is named "=x".
      attribute.name += ascii_lower(html[i++]);
    } while (i < html.size() && !is_space(html[i]) && html[i] != '/' && html[i] != '>' && html[i] != '=');
    while (i < html.size() && is_space(html[i])) ++i;
    if (i < html.size() && html[i] == '=') {
      ++i;
      while (i < html.size() && is_space(html[i])) ++i;
      // A page that ends right after "=" is a tag left open.
      if (i >= html.size()) return false;
      if (html[i] == '"' || html[i] == '\'') {
        const char quote = html[i++];
        // The value runs to the matching quote, so a ">" inside it does not end the tag:
        // title="a>b" gives the value a>b.
        const std::size_t close = html.find(quote, i);
        if (close == std::string_view::npos) return false;
        attribute.value = std::string(html.substr(i, close - i));
        i = close + 1;
      } else {
        while (i < html.size() && !is_space(html[i]) && html[i] != '>') attribute.value += html[i++];
      }
    }
    tag.attributes.push_back(std::move(attribute));
  }
}

// Where the raw text of element `name` ends: at "</name" followed by a
// space, "/" or ">" (what the parser takes as the end tag); npos if never.
std::size_t raw_text_end(std::string_view html, std::size_t from, const std::string& name) {
  // The closer is lower case, as find_ignoring_case needs, because the tag name was lowered when
  // read.
  const std::string closer = "</" + name;
  for (std::size_t at = find_ignoring_case(html, closer, from); at != std::string_view::npos;
       at = find_ignoring_case(html, closer, at + 1)) {
    const std::size_t next = at + closer.size();
    // "</scripts" does not end a script. A closer that is the page's last bytes has no following
    // character and is not accepted either, so the element counts as unclosed.
    if (next < html.size() && (is_space(html[next]) || html[next] == '/' || html[next] == '>')) return at;
  }
  return std::string_view::npos;
}

// The contents of these elements are skipped to their end tag instead of being read as tags, so a
// "<" inside them never starts one.
bool is_raw_text_element(const std::string& name) {
  static const char* const kNames[] = {"script", "style", "title", "textarea", "xmp",
                                       "iframe", "noembed", "noframes", "noscript"};
  return std::any_of(std::begin(kNames), std::end(kNames), [&](const char* n) { return name == n; });
}

// Splits on HTML whitespace and lowers each piece: " Stylesheet  Preload" gives {"stylesheet",
// "preload"}. An empty or all-space value gives an empty list.
std::vector<std::string> tokens(std::string_view value) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && is_space(value[i])) ++i;
    std::size_t end = i;
    while (end < value.size() && !is_space(value[end])) ++end;
    if (end > i) out.push_back(lower(value.substr(i, end - i)));
    i = end;
  }
  return out;
}

bool has_token(const std::vector<std::string>& list, std::string_view token) {
  return std::find(list.begin(), list.end(), token) != list.end();
}

// How the address reads to the URL parser: without surrounding spaces and
// without the tabs and line breaks it skips.
bool is_javascript_address(std::string_view value) {
  // Tabs and line breaks are dropped anywhere in the value, so "java\tscript:" becomes
  // "javascript:".
  std::string compact;
  for (char c : value) {
    if (c != '\t' && c != '\n' && c != '\r') compact += ascii_lower(c);
  }
  // Leading spaces and form feeds are skipped. A value of only those gives npos and is not an
  // address. Fewer than 11 remaining characters make compare non-zero.
  const std::size_t start = compact.find_first_not_of(" \f");
  return start != std::string::npos && compact.compare(start, 11, "javascript:") == 0;
}

bool is_address_attribute(const std::string& name) {
  // Compared against lower-case names, because read_start_tag lowers attribute names.
  return name == "href" || name == "src" || name == "action" || name == "formaction" || name == "xlink:href";
}

std::string quoted(std::string_view html, std::size_t at, std::size_t end) {
  constexpr std::size_t kMaxQuoted = 120;
  // Requires end >= at. For a 300-byte tag, the first 120 bytes are kept and "…" is appended.
  std::string text(html.substr(at, std::min(end - at, kMaxQuoted)));
  if (end - at > kMaxQuoted) text += "…";
  return text;
}

// The policy stops everything that loads or runs outside the inlined texts;
// each such construct would fail quietly in the window, so it is named here.
void check_tag(const StartTag& tag, const std::string& shown, PageScan& scan) {
  if (tag.name == "script") {
    // Each attribute is checked on its own, so a script with both src and href produces two
    // problem lines.
    for (const char* attribute : {"src", "href", "xlink:href"}) {
      if (find_attribute(tag, attribute)) {
        scan.problems.push_back(shown + " loads a script from an address; only <script src=\"…\"></script> is inlined");
      }
    }
  }
  if (tag.name == "link") {
    const Attribute* rel = find_attribute(tag, "rel");
    const Attribute* as = find_attribute(tag, "as");
    // A missing rel or as reads as empty, which matches no token. The as value is compared in
    // lower case but not trimmed.
    const std::vector<std::string> kinds = tokens(rel ? rel->value : "");
    const std::string as_kind = lower(as ? as->value : "");
    if (has_token(kinds, "stylesheet") || has_token(kinds, "modulepreload") ||
        (has_token(kinds, "preload") && (as_kind == "script" || as_kind == "style"))) {
      scan.problems.push_back(shown + " links a style sheet or script; only <link rel=\"stylesheet\" href=\"…\"> is inlined");
    }
  }
  for (const Attribute& attribute : tag.attributes) {
    // Catches "on" followed by one or more ASCII letters, such as onclick or (lowered) OnLoad.
    // "on" alone or "on-x" does not match.
    if (attribute.name.size() > 2 && attribute.name.compare(0, 2, "on") == 0 &&
        std::all_of(attribute.name.begin() + 2, attribute.name.end(), is_ascii_alpha)) {
      scan.problems.push_back(shown + " has an inline event handler (" + attribute.name +
                              "); attach it from a module instead");
    }
    if (is_address_attribute(attribute.name) && is_javascript_address(attribute.value)) {
      scan.problems.push_back(shown + " holds a javascript: address in " + attribute.name);
    }
  }
}

}  // namespace

PageScan scan_page(std::string_view html) {
  PageScan scan;
  // The scan goes on after this, so further problems are still reported.
  if (html.find('\0') != std::string_view::npos) scan.problems.push_back("the page holds a NUL character");
  std::size_t i = 0;
  while (i < html.size()) {
    const std::size_t open = html.find('<', i);
    if (open == std::string_view::npos) break;
    if (html.compare(open, 4, "<!--") == 0) {
      // The search starts after "<!--", so the opener's own dashes cannot close it; "<!---->"
      // closes at open+4.
      const std::size_t close = html.find("-->", open + 4);
      if (close == std::string_view::npos) {
        scan.problems.push_back("a comment is never closed: " + quoted(html, open, html.size()));
        break;
      }
      i = close + 3;
      continue;
    }
    // Anything opened by "<!", "<?" or "</" is skipped up to its first ">" without being checked,
    // including the end tags of raw-text elements.
    const bool markup = open + 1 < html.size() && (html[open + 1] == '!' || html[open + 1] == '?' || html[open + 1] == '/');
    if (markup) {  // doctype, processing instruction or end tag
      const std::size_t close = html.find('>', open);
      if (close == std::string_view::npos) {
        scan.problems.push_back("a tag is never closed: " + quoted(html, open, html.size()));
        break;
      }
      i = close + 1;
      continue;
    }
    // "a < b" or "<3" is text. The scan steps past the "<" and looks for the next one.
    if (open + 1 >= html.size() || !is_ascii_alpha(html[open + 1])) {  // a "<" in text
      i = open + 1;
      continue;
    }
    StartTag tag;
    if (!read_start_tag(html, open, tag)) {
      scan.problems.push_back("a tag is never closed: " + quoted(html, open, html.size()));
      break;
    }
    const std::string shown = quoted(html, open, tag.end);
    check_tag(tag, shown, scan);
    i = tag.end;
    if (!is_raw_text_element(tag.name)) continue;
    const std::size_t end = raw_text_end(html, i, tag.name);
    if (end == std::string_view::npos) {
      scan.problems.push_back(shown + " is never closed");
      break;
    }
    // The bytes strictly between the start tag and the closer, untrimmed, are what the scripts and
    // styles lists receive.
    const std::string_view text = html.substr(i, end - i);
    if (tag.name == "script") {
      if (text.find("<!--") != std::string_view::npos) {
        scan.problems.push_back(shown + " holds \"<!--\", which changes where the parser ends the script");
      }
      // Only script and style bodies are kept; the bodies of the other raw-text elements are
      // skipped.
      scan.scripts.emplace_back(text);
    } else if (tag.name == "style") {
      // Found without regard to case and anywhere in the text, including inside CSS comments.
      if (find_ignoring_case(text, "@import", 0) != std::string_view::npos) {
        scan.problems.push_back(shown + " imports another style sheet (@import)");
      }
      scan.styles.emplace_back(text);
    }
    // The scan resumes at "</name", which the markup branch then skips to its ">".
    i = end;
  }
  return scan;
}

}  // namespace nemra::tools
