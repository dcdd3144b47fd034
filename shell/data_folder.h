#pragma once

// Where the program keeps its data: the Record store file and the web
// engine's own folders. Pure functions of the environment's values, so each
// platform's rule can be tested anywhere; the host reads the values (and
// converts them to UTF-8) at its seam.

#include <optional>
#include <string>
#include <string_view>

namespace nemra {

/// The XDG rule (Linux): `xdg_data_home`/`identifier` when XDG_DATA_HOME is
/// an absolute path, else `home`/.local/share/`identifier`. A relative
/// value is ignored, as the XDG base directory rules say: it would put the
/// records wherever the program happened to be started. Nothing when
/// neither value is an absolute path.
std::optional<std::string> xdg_data_folder(std::string_view xdg_data_home, std::string_view home,
                                           std::string_view identifier);

/// The Windows rule: `local_app_data`\`identifier` (the LocalAppData known
/// folder, %LOCALAPPDATA%), else `user_profile`\AppData\Local\`identifier`.
/// Only absolute paths count: a drive and a root ("C:\…", "C:/…") or a
/// network share ("\\server\share\…"); "C:relative" and "\rooted" depend on
/// the current drive and folder. Nothing when neither is absolute.
std::optional<std::string> windows_data_folder(std::string_view local_app_data, std::string_view user_profile,
                                               std::string_view identifier);

/// The Record store's file inside the data folder `data_folder` (UTF-8),
/// joined with the system's own separator.
std::string record_store_file(std::string_view data_folder);

}  // namespace nemra
