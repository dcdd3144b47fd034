/*
 * Derives the program's data folder from environment values by the XDG rule or the Windows rule,
 * each trying its preferred variable first and its fallback second, and names the Record store's
 * file inside that folder. joined strips trailing separators before appending, so exactly one
 * separator stands between the base and the name.
 */
#include "data_folder.h"

#include "utf8_path.h"

namespace nemra {
namespace {

// `base` without its trailing separators, then one `separator` and `name`.
std::string joined(std::string_view base, std::string_view separators, char separator, std::string_view name) {
  while (!base.empty() && separators.find(base.back()) != std::string_view::npos) base.remove_suffix(1);
  // Example: base "/home/u/" with name ".local/share/id" gives "/home/u/.local/share/id"; a base
  // of "C:\" is stripped to "C:" and so gives "C:\id".
  std::string folder(base);
  folder += separator;
  folder += name;
  return folder;
}

bool is_windows_separator(char c) { return c == '\\' || c == '/'; }

bool is_absolute_windows_path(std::string_view path) {
  const bool drive_root = path.size() >= 3 &&
                          ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                          path[1] == ':' && is_windows_separator(path[2]);
  // Two separators followed by a name start a network share; a third leading separator is refused,
  // because path[2] must not be a separator.
  const bool share = path.size() >= 3 && is_windows_separator(path[0]) && is_windows_separator(path[1]) &&
                     !is_windows_separator(path[2]);
  return drive_root || share;
}

}  // namespace

std::optional<std::string> xdg_data_folder(std::string_view xdg_data_home, std::string_view home,
                                           std::string_view identifier) {
  if (xdg_data_home.starts_with('/')) return joined(xdg_data_home, "/", '/', identifier);
  if (home.starts_with('/')) return joined(home, "/", '/', ".local/share/" + std::string(identifier));
  return std::nullopt;
}

std::optional<std::string> windows_data_folder(std::string_view local_app_data, std::string_view user_profile,
                                               std::string_view identifier) {
  if (is_absolute_windows_path(local_app_data)) return joined(local_app_data, "\\/", '\\', identifier);
  if (is_absolute_windows_path(user_profile)) {
    return joined(user_profile, "\\/", '\\', "AppData\\Local\\" + std::string(identifier));
  }
  return std::nullopt;
}

std::string record_store_file(std::string_view data_folder) {
  return utf8_of(path_from_utf8(data_folder) / "records.sqlite3");
}

}  // namespace nemra
