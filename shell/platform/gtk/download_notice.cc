#include "download_notice.h"

#include <gio/gio.h>

#include <vector>

namespace nemra::gtk {
namespace {

constexpr gint kOpenFolder = 1;

std::string display_name(const char* file_name) {
  GCharPtr shown(g_filename_display_name(file_name));
  return shown ? shown.get() : "";
}

void collect_buttons(GtkWidget* widget, gpointer found) {
  if (GTK_IS_BUTTON(widget)) static_cast<std::vector<GtkWidget*>*>(found)->push_back(widget);
  if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), collect_buttons, found);
}

// The info bar's close button is its own, made with an icon and no words;
// it is the one button of the bar that was not added as a response.
GtkWidget* close_button_of(GtkWidget* bar, GtkWidget* added) {
  std::vector<GtkWidget*> buttons;
  gtk_container_forall(GTK_CONTAINER(bar), collect_buttons, &buttons);
  for (GtkWidget* button : buttons) {
    if (button != added) return button;
  }
  return nullptr;
}

}  // namespace

DownloadNotice::DownloadNotice(PageLanguageWatch& language) : language_(language) {
  GtkWidget* bar = GTK_WIDGET(g_object_ref_sink(gtk_info_bar_new()));
  bar_ = adopt(bar);
  gtk_widget_set_name(bar, "download-notice");
  gtk_info_bar_set_show_close_button(GTK_INFO_BAR(bar), TRUE);
  label_ = gtk_label_new(nullptr);
  gtk_label_set_line_wrap(GTK_LABEL(label_), TRUE);
  gtk_label_set_xalign(GTK_LABEL(label_), 0);
  gtk_label_set_selectable(GTK_LABEL(label_), TRUE);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar))), label_);
  gtk_widget_show(label_);
  button_ = gtk_info_bar_add_button(GTK_INFO_BAR(bar), "", kOpenFolder);
  close_ = close_button_of(bar, button_);
  // Named from the start: an assistive tool reads the bar's buttons before
  // the bar is first shown, and after every language switch.
  name_buttons();
  g_signal_connect(bar, "response", G_CALLBACK(on_response), this);
  // Once the window has destroyed the bar, its label and button are gone.
  g_signal_connect_swapped(bar, "destroy", G_CALLBACK(+[](gpointer self) {
    static_cast<DownloadNotice*>(self)->destroyed_ = true;
  }), this);
  // The window shows all its children at start; the bar waits for a download.
  gtk_widget_set_no_show_all(bar, TRUE);
  language_.on_change([this] {
    if (destroyed_) return;
    name_buttons();
    if (kind_ != Kind::kNone) show();
  });
}

void DownloadNotice::saved(const std::string& path) {
  GCharPtr base(g_path_get_basename(path.c_str()));
  GCharPtr folder(g_path_get_dirname(path.c_str()));
  kind_ = Kind::kSaved;
  name_ = display_name(base.get());
  folder_path_ = folder.get();
  folder_ = display_name(folder.get());
  detail_.clear();
  show();
}

void DownloadNotice::failed(const std::string& name, const std::string& folder, const std::string& detail) {
  kind_ = Kind::kFailed;
  name_ = display_name(name.c_str());
  folder_path_ = folder;
  folder_ = display_name(folder.c_str());
  detail_ = detail;
  show();
}

void DownloadNotice::show() {
  if (destroyed_) return;
  const PageLanguage language = language_.current();
  std::string text;
  GtkMessageType type = GTK_MESSAGE_INFO;
  switch (kind_) {
    case Kind::kSaved:
      text = download_saved_text(language, name_, folder_);
      break;
    case Kind::kFailed:
      text = download_failed_text(language, name_, folder_, detail_);
      type = GTK_MESSAGE_ERROR;
      break;
    case Kind::kFolderFailed:
      text = folder_failed_text(language, folder_, detail_);
      type = GTK_MESSAGE_ERROR;
      break;
    case Kind::kNone:
      return;
  }
  gtk_label_set_text(GTK_LABEL(label_), text.c_str());
  name_buttons();
  // A failed download has no file to look for; the folder may not exist.
  gtk_widget_set_visible(button_, kind_ == Kind::kSaved);
  gtk_info_bar_set_message_type(GTK_INFO_BAR(bar_.get()), type);
  gtk_widget_show(bar_.get());
}

void DownloadNotice::name_buttons() {
  const HostTexts& texts = language_.texts();
  gtk_button_set_label(GTK_BUTTON(button_), texts.open_folder);
  if (!close_) return;
  // An icon alone says nothing to a screen reader; the tooltip shows the
  // same words to the pointer.
  gtk_widget_set_tooltip_text(close_, texts.close_notice);
  if (AtkObject* accessible = gtk_widget_get_accessible(close_)) atk_object_set_name(accessible, texts.close_notice);
}

void DownloadNotice::on_response(GtkInfoBar*, gint response, gpointer self) {
  auto* notice = static_cast<DownloadNotice*>(self);
  if (response == kOpenFolder) {
    notice->open_folder();
    return;
  }
  notice->kind_ = Kind::kNone;
  gtk_widget_hide(notice->bar_.get());
}

// The desktop's own handler for folders (its file manager), without waiting.
void DownloadNotice::open_folder() {
  GCharPtr uri(g_filename_to_uri(folder_path_.c_str(), nullptr, nullptr));
  if (!uri) return;
  GtkWidget* top = gtk_widget_get_toplevel(bar_.get());
  GdkDisplay* display = gtk_widget_get_display(top);
  auto context = adopt(G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)));
  g_app_info_launch_default_for_uri_async(uri.get(), context.get(), nullptr, on_folder_opened, this);
}

void DownloadNotice::on_folder_opened(GObject*, GAsyncResult* result, gpointer self) {
  GErrorSlot error;
  if (g_app_info_launch_default_for_uri_finish(result, error.out())) return;
  auto* notice = static_cast<DownloadNotice*>(self);
  notice->kind_ = Kind::kFolderFailed;
  notice->detail_ = error.message();
  notice->show();
}

}  // namespace nemra::gtk
