#pragma once

// Reads an assembled page the way the HTML parser will split it, for the
// page build step: the texts of its inline scripts and style elements (whose
// hashes the served policy allows) and whatever the policy would silently
// stop at run time, so the build can refuse it instead.

#include <string>
#include <string_view>
#include <vector>

namespace nemra::tools {

/// What one page holds, in page order.
struct PageScan {
  std::vector<std::string> scripts;   ///< text of every <script> element
  std::vector<std::string> styles;    ///< text of every <style> element
  std::vector<std::string> problems;  ///< one readable line per refused construct
};

/// Scans `html` (UTF-8, line ends already "\n"). Refused, each with the
/// offending tag quoted: a script that loads from an address (src, href or
/// xlink:href), a style sheet or script linked with <link> (rel stylesheet
/// or modulepreload, or preload as a script or style), "@import" inside a
/// style element, an inline event handler attribute (on…=), a "javascript:"
/// address (href, src, action, formaction, xlink:href), "<!--" inside a script (it changes where the
/// parser ends the element, so the hashed text would not be what runs), a
/// NUL character, and a comment, tag or raw-text element left open at the
/// end. Comments and the contents of raw-text elements (title, textarea,
/// noscript and the like) are not read as markup. Never throws except
/// std::bad_alloc.
PageScan scan_page(std::string_view html);

}  // namespace nemra::tools
