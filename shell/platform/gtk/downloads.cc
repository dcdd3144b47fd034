#include "downloads.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "download_names.h"
#include "gobject_ptr.h"
#include "navigation_rules.h"

namespace nemra::gtk {
namespace {

// What the handler learns about one download on its way, for the notice at
// its end. Freed with the download.
struct DownloadState {
  DownloadNotice* notice = nullptr;
  std::string name;    // the safe name asked for
  std::string folder;
  std::string detail;  // why the file could not be reserved
  bool failed = false;
};

constexpr const char* kStateKey = "nemra-download-state";

DownloadState* state_of(WebKitDownload* download) {
  return static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), kStateKey));
}

// Far beyond any real use; stops the search if the folder is unwritable in
// a way that keeps reporting "exists".
constexpr int kMaxAlternatives = 10000;

// The longest file name the folder's file system takes, in bytes.
std::size_t name_max(const std::string& folder) {
  const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : kDefaultNameMax;
}

// Creates the first free alternative of `name` in `folder` and returns its
// path; nothing when no file can be created there, with the reason in `detail`.
std::optional<std::string> reserve_file(const std::string& folder, const std::string& name, std::string& detail) {
  const std::size_t max_bytes = name_max(folder);
  for (int n = 0; n < kMaxAlternatives; ++n) {
    const std::string candidate = numbered_name(name, n, max_bytes);
    GCharPtr path(g_build_filename(folder.c_str(), candidate.c_str(), nullptr));
    const int fd = g_open(path.get(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      close(fd);
      return std::string(path.get());
    }
    if (errno != EEXIST) {
      detail = g_strerror(errno);
      return std::nullopt;
    }
  }
  detail = g_strerror(EEXIST);
  return std::nullopt;
}

gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested, gpointer) {
  DownloadState* state = state_of(download);
  const std::string folder = download_folder();
  const std::string name = safe_file_name(suggested ? suggested : "");
  state->name = name;
  state->folder = folder;
  std::optional<std::string> path;
  if (g_mkdir_with_parents(folder.c_str(), 0755) == 0) {
    path = reserve_file(folder, name, state->detail);
  } else {
    state->detail = g_strerror(errno);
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
void on_failed(WebKitDownload* download, GError* error, gpointer) {
  DownloadState* state = state_of(download);
  state->failed = true;
  if (state->detail.empty() && error) state->detail = error->message;
  const gchar* destination = webkit_download_get_destination(download);
  if (!destination) return;
  GCharPtr path(g_filename_from_uri(destination, nullptr, nullptr));
  GStatBuf info;
  if (path && g_stat(path.get(), &info) == 0 && info.st_size == 0) g_unlink(path.get());
}

// "finished" follows "failed" too: the notice tells which it was.
void on_finished(WebKitDownload* download, gpointer) {
  DownloadState* state = state_of(download);
  if (!state->notice) return;
  if (state->failed) {
    state->notice->failed(state->name, state->folder.empty() ? download_folder() : state->folder, state->detail);
    return;
  }
  const gchar* destination = webkit_download_get_destination(download);
  GCharPtr path(destination ? g_filename_from_uri(destination, nullptr, nullptr) : nullptr);
  if (path) state->notice->saved(path.get());
}

void forget_state(gpointer data) { delete static_cast<DownloadState*>(data); }

struct DownloadSetup {
  DownloadNotice* notice;
  std::string scheme;
  std::string host;
};

bool from_the_pages(WebKitDownload* download, const DownloadSetup& setup) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const gchar* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri && judge_navigation(uri, setup.scheme, setup.host) == NavigationVerdict::kDownload;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  const auto* setup = static_cast<const DownloadSetup*>(data);
  if (!from_the_pages(download, *setup)) {
    webkit_download_cancel(download);
    return;
  }
  auto* state = new DownloadState;
  state->notice = setup->notice;
  g_object_set_data_full(G_OBJECT(download), kStateKey, state, forget_state);
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

}  // namespace

std::string download_folder() {
  const gchar* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (folder && *folder) return folder;
  GCharPtr fallback(g_build_filename(g_get_home_dir(), "Downloads", nullptr));
  return fallback.get();
}

void install_download_handler(WebKitWebContext* context, DownloadNotice* notice, std::string_view scheme,
                              std::string_view host) {
  auto* setup = new DownloadSetup{notice, std::string(scheme), std::string(host)};
  g_signal_connect_data(context, "download-started", G_CALLBACK(on_download_started), setup,
                        [](gpointer data, GClosure*) { delete static_cast<DownloadSetup*>(data); }, GConnectFlags(0));
}

}  // namespace nemra::gtk
