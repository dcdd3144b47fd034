#pragma once

// Tells the user, in the window, where a download went: a bar above the web
// view with the file's final name, its folder and a button that opens the
// folder in the desktop's file manager; or that the download failed.

#include <gtk/gtk.h>

#include <string>

#include "gobject_ptr.h"
#include "page_language_watch.h"

namespace nemra::gtk {

class DownloadNotice {
 public:
  /// Builds the bar, hidden until the first download ends. Its texts follow
  /// the page's language (`language`, which must outlive this object), a
  /// shown notice included.
  explicit DownloadNotice(PageLanguageWatch& language);
  DownloadNotice(const DownloadNotice&) = delete;
  DownloadNotice& operator=(const DownloadNotice&) = delete;

  /// The bar, to be placed above the view; it stays hidden until a notice.
  GtkWidget* widget() const { return bar_.get(); }

  /// A download was written whole to `path` (a file name in the GLib
  /// file-name encoding): shows its name and folder and offers the folder.
  void saved(const std::string& path);

  /// A download meant for `name` in `folder` failed; `detail` is the reason.
  void failed(const std::string& name, const std::string& folder, const std::string& detail);

 private:
  enum class Kind { kNone, kSaved, kFailed, kFolderFailed };
  static void on_response(GtkInfoBar*, gint response, gpointer self);
  static void on_folder_opened(GObject*, GAsyncResult* result, gpointer self);
  void show();
  void name_buttons();
  void open_folder();

  PageLanguageWatch& language_;
  GObjectPtr<GtkWidget> bar_;
  GtkWidget* label_ = nullptr;   // owned by the bar
  GtkWidget* button_ = nullptr;  // owned by the bar
  GtkWidget* close_ = nullptr;   // the bar's own close button, owned by the bar
  Kind kind_ = Kind::kNone;
  bool destroyed_ = false;
  std::string name_;    // display text
  std::string folder_;  // display text
  std::string folder_path_;  // GLib file-name encoding
  std::string detail_;
};

}  // namespace nemra::gtk
