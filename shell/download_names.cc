#include "download_names.h"

namespace nemra {
namespace {

// The longest start of `text` of at most `max_bytes` bytes that does not
// end inside a UTF-8 sequence.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t cut = max_bytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether Windows reads `name` as a device rather than a file: the part
// before the first dot, trailing spaces ignored, names one.
bool is_windows_device_name(std::string_view name) {
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  std::string upper;
  for (char c : base) upper.push_back(ascii_upper(c));
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL" || upper == "CONIN$" ||
      upper == "CONOUT$") {
    return true;
  }
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
         upper[3] <= '9';
}

}  // namespace

std::string safe_file_name(std::string_view suggested) {
  const std::size_t cut = suggested.find_last_of("/\\");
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

std::string safe_windows_file_name(std::string_view suggested) {
  std::string name = safe_file_name(suggested);
  for (char& c : name) {
    if (std::string_view("<>:\"|?*").find(c) != std::string_view::npos) c = '_';
  }
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  if (name.empty()) return "download";
  if (is_windows_device_name(name)) name = "_" + name;
  return name;
}

std::string numbered_name(std::string_view name, int n, std::size_t max_bytes) {
  const std::string mark = n > 0 ? " (" + std::to_string(n) + ")" : "";
  const std::size_t dot = name.rfind('.');
  // A leading dot starts a hidden name, not an extension.
  const bool has_extension = dot != std::string_view::npos && dot != 0;
  const std::string_view stem = has_extension ? name.substr(0, dot) : name;
  const std::string_view extension = has_extension ? name.substr(dot) : std::string_view();
  if (stem.size() + mark.size() + extension.size() <= max_bytes) {
    return std::string(stem) + mark + std::string(extension);
  }
  // A file system refuses a longer name outright, and the export would be lost.
  if (extension.size() + mark.size() < max_bytes) {
    const std::string_view kept = utf8_prefix(stem, max_bytes - extension.size() - mark.size());
    if (!kept.empty()) return std::string(kept) + mark + std::string(extension);
  }
  const std::size_t room = max_bytes > mark.size() ? max_bytes - mark.size() : 0;
  return std::string(utf8_prefix(name, room)) + mark;
}

}  // namespace nemra

namespace nemra {

std::optional<std::string> reserve_download_name(std::string_view suggested, bool windows,
                                                 const std::function<Reservation(const std::string&)>& reserve,
                                                 int max_tries) {
  const std::string base = windows ? safe_windows_file_name(suggested) : safe_file_name(suggested);
  for (int n = 0; n < max_tries; ++n) {
    std::string name = numbered_name(base, n);
    // Cutting a long name to size may leave what Windows would change.
    if (windows) name = safe_windows_file_name(name);
    switch (reserve(name)) {
      case Reservation::kReserved: return name;
      case Reservation::kExists: continue;
      case Reservation::kFailed: return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace nemra
