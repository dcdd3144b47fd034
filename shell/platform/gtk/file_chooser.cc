#include "file_chooser.h"

#include <gtk/gtk.h>

#include <vector>

#include "gobject_ptr.h"

namespace nemra::gtk {
namespace {

// One open chooser and the page's request it answers; freed with the answer.
struct PendingChoice {
  GObjectPtr<GtkFileChooserNative> chooser;
  GObjectPtr<WebKitFileChooserRequest> request;
  GObjectPtr<WebKitWebView> view;
};

// A pipe, a device or a folder never ends or never reads as a file: the
// engine would wait on it for ever, and the page with it.
bool all_regular(const std::vector<const gchar*>& names) {
  for (const gchar* name : names) {
    if (!g_file_test(name, G_FILE_TEST_IS_REGULAR)) return false;
  }
  return true;
}

// The page says a refused file in its own words: it only learns that the
// choice was refused, nothing of the file.
void tell_page_refused(WebKitWebView* view) {
  static constexpr char kRefused[] = "document.dispatchEvent(new CustomEvent('nemra:file-refused'))";
  webkit_web_view_evaluate_javascript(view, kRefused, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingChoice*>(data);
  WebKitFileChooserRequest* request = pending->request.get();
  bool answered = false;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    std::vector<const gchar*> names;
    for (GSList* item = files; item; item = item->next) names.push_back(static_cast<const gchar*>(item->data));
    if (!names.empty() && !all_regular(names)) {
      tell_page_refused(pending->view.get());
    } else if (!names.empty()) {
      names.push_back(nullptr);
      webkit_file_chooser_request_select_files(request, names.data());
      answered = true;
    }
    g_slist_free_full(files, g_free);
  }
  if (!answered) webkit_file_chooser_request_cancel(request);
  g_signal_handlers_disconnect_by_data(dialog, data);
  delete pending;
}

GtkWindow* window_of(WebKitWebView* view) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  return gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
}

gboolean on_run_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer data) {
  const HostTexts& texts = static_cast<const PageLanguageWatch*>(data)->texts();
  auto* pending = new PendingChoice{
      adopt(gtk_file_chooser_native_new(texts.choose_title, window_of(view), GTK_FILE_CHOOSER_ACTION_OPEN,
                                        texts.choose_accept, texts.cancel)),
      retain(request), retain(view)};
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(pending->chooser.get());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(pending->chooser.get()), TRUE);
  gtk_file_chooser_set_select_multiple(chooser, webkit_file_chooser_request_get_select_multiple(request));
  if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request)) {
    // Unnamed, GTK would call it "Untitled filter" in the desktop's language.
    if (!gtk_file_filter_get_name(filter)) gtk_file_filter_set_name(filter, texts.choose_filter);
    gtk_file_chooser_add_filter(chooser, filter);
    gtk_file_chooser_set_filter(chooser, filter);
  }
  g_signal_connect(pending->chooser.get(), "response", G_CALLBACK(on_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(pending->chooser.get()));
  return TRUE;
}

}  // namespace

void install_file_chooser(WebKitWebView* view, const PageLanguageWatch& language) {
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(on_run_file_chooser),
                   const_cast<PageLanguageWatch*>(&language));
}

}  // namespace nemra::gtk
