#pragma once

// Tells the user, in the window, where a download went: a bar above the web
// view with the file's final name, its folder and a button that opens the
// folder; or that the download failed. Its words follow the page's language.

#include <windows.h>

#include <string>

#include "host_context.h"

namespace nemra::windows {

class DownloadNotice {
 public:
  /// Makes the bar's controls in `context.window`, hidden until a notice.
  explicit DownloadNotice(HostContext& context);
  DownloadNotice(const DownloadNotice&) = delete;
  DownloadNotice& operator=(const DownloadNotice&) = delete;

  /// The file `name` was written whole into `folder`.
  void saved(const std::string& name, const std::string& folder);
  /// The download of `name` into `folder` failed; `detail` says why.
  void failed(const std::string& name, const std::string& folder, const std::string& detail);
  /// Shows the texts again in the page's current language.
  void refresh();

  /// The bar's height in pixels; 0 while hidden.
  int height() const;
  /// Places the bar at the top of a client area `width` pixels wide.
  void layout(int width);
  /// A WM_COMMAND of the window; true when it was the bar's button.
  bool command(WPARAM wparam);

 private:
  enum class Kind { kNone, kSaved, kFailed, kFolderFailed };
  void show();

  HostContext& context_;
  HWND text_ = nullptr;
  HWND button_ = nullptr;
  Kind kind_ = Kind::kNone;
  std::string name_;
  std::string folder_;
  std::string detail_;
};

}  // namespace nemra::windows
