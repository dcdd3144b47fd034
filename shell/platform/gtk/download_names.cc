/*
 * Cleans a page's suggested download name and builds numbered alternatives for a name that is
 * already taken.
 */
#include "download_names.h"

namespace nemra::gtk {

std::string safe_file_name(std::string_view suggested) {
  const std::size_t cut = suggested.find_last_of("/\\");
  // Keeps only the last path component: "a/b\\c.json" gives "c.json".
  if (cut != std::string_view::npos) suggested.remove_prefix(cut + 1);
  std::string name;
  for (char c : suggested) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) continue;
    name.push_back(c);
  }
  if (name.empty() || name == "." || name == "..") return "download";
  return name;
}

std::string numbered_name(std::string_view name, int n) {
  if (n <= 0) return std::string(name);
  const std::string mark = " (" + std::to_string(n) + ")";
  const std::size_t dot = name.rfind('.');
  // A leading dot starts a hidden name, not an extension.
  if (dot == std::string_view::npos || dot == 0) return std::string(name) + mark;
  // With "a.b.json" and 2 this gives "a.b (2).json": the mark goes before the last dot only.
  return std::string(name.substr(0, dot)) + mark + std::string(name.substr(dot));
}

}  // namespace nemra::gtk
