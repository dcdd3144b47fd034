#include "downloads.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "download_names.h"
#include "gobject_ptr.h"

namespace nemra::gtk {
namespace {

// Far beyond any real use; stops the search if the folder is unwritable in
// a way that keeps reporting "exists".
constexpr int kMaxAlternatives = 10000;

// The longest file name the folder's file system takes, in bytes.
std::size_t name_max(const std::string& folder) {
  const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : kDefaultNameMax;
}

// Creates the first free alternative of `name` in `folder` and returns its
// path; nothing when no file can be created there.
std::optional<std::string> reserve_file(const std::string& folder, const std::string& name) {
  const std::size_t max_bytes = name_max(folder);
  for (int n = 0; n < kMaxAlternatives; ++n) {
    const std::string candidate = numbered_name(name, n, max_bytes);
    GCharPtr path(g_build_filename(folder.c_str(), candidate.c_str(), nullptr));
    const int fd = g_open(path.get(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      close(fd);
      return std::string(path.get());
    }
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested, gpointer) {
  const std::string folder = download_folder();
  std::optional<std::string> path;
  if (g_mkdir_with_parents(folder.c_str(), 0755) == 0) {
    path = reserve_file(folder, safe_file_name(suggested ? suggested : ""));
  }
  if (!path) {
    webkit_download_cancel(download);
    return TRUE;
  }
  GCharPtr uri(g_filename_to_uri(path->c_str(), nullptr, nullptr));
  // The empty file is our own reservation, so replacing it is intended.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri.get());
  return TRUE;
}

// A failed transfer must not leave an empty reservation behind that looks
// like a saved export.
void on_failed(WebKitDownload* download, GError*, gpointer) {
  const gchar* destination = webkit_download_get_destination(download);
  if (!destination) return;
  GCharPtr path(g_filename_from_uri(destination, nullptr, nullptr));
  GStatBuf info;
  if (path && g_stat(path.get(), &info) == 0 && info.st_size == 0) g_unlink(path.get());
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
}

}  // namespace

std::string download_folder() {
  const gchar* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (folder && *folder) return folder;
  GCharPtr fallback(g_build_filename(g_get_home_dir(), "Downloads", nullptr));
  return fallback.get();
}

void install_download_handler(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace nemra::gtk
