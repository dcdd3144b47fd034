#pragma once

// Where the pages' exports land on disk.

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "download_notice.h"

namespace nemra::gtk {

/// The folder downloads go to: the XDG download folder, or ~/Downloads when
/// the user has none configured.
std::string download_folder();

/// Handles every download of `context`. One whose address is not a blob:
/// address of the internal origin `scheme`://`host` (a page's export) is
/// cancelled before it fetches anything: the engine offers downloads of
/// outside addresses on its own (a link's context menu, say), and the
/// window never reaches the network. Any other is saved in download_folder()
/// (created if needed) under the page's suggested name, made safe; when a
/// file of that name exists, the first free "name (n).ext" is taken. The
/// name is reserved by creating the file exclusively, so two downloads of
/// the same name at once never share a file. A download whose file cannot
/// be created is cancelled. Once a download has ended, `notice` (when given;
/// it must outlive the main loop) tells the user the file's final name and
/// folder, or that the download failed and why.
void install_download_handler(WebKitWebContext* context, DownloadNotice* notice, std::string_view scheme,
                              std::string_view host);

}  // namespace nemra::gtk
