/*
 * Lets tests list the visible GTK file chooser dialogs and answer the newest one as a user would.
 * Both operations find dialogs through open_choosers(). answer_file_chooser() either cancels the
 * dialog at once, or selects a path and then polls on a main-loop timer. Each poll checks whether
 * the dialog still shows and whether it reports the path as selected, and it accepts the dialog
 * once it does. A PendingAnswer carries the dialog reference, the path, the deadline and the
 * callback across polls, and it is freed when the timer source ends.
 */
#include "test_file_chooser.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "gobject_ptr.h"

namespace nemra::gtk {
namespace {

// At 20 ms between polls, the five-second limit allows about 250 checks.
constexpr guint kPollMs = 20;
// The dialog lists its folder asynchronously; the selection lands once it has.
constexpr gint64 kSelectTimeoutUs = 5 * G_USEC_PER_SEC;

// Keeps visible dialogs only, in the order gtk_window_list_toplevels() returns them. The list is
// freed, but its windows are not referenced, so the pointers are meant for immediate use.
std::vector<GtkFileChooserDialog*> open_choosers() {
  std::vector<GtkFileChooserDialog*> choosers;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
      choosers.push_back(GTK_FILE_CHOOSER_DIALOG(item->data));
    }
  }
  g_list_free(toplevels);
  return choosers;
}

std::string quoted(const char* text) {
  std::string out = "\"";
  for (const char* c = text; *c; ++c) {
    const auto byte = static_cast<unsigned char>(*c);
    if (*c == '"' || *c == '\\') {
      out += '\\';
      out += *c;
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += *c;
    }
  }
  return out + "\"";
}

// Holds a reference to the dialog, so the widget stays valid across polls even if it is closed
// meanwhile.
struct PendingAnswer {
  GObjectPtr<GtkWidget> dialog;
  std::string path;
  gint64 deadline = 0;
  std::function<void(const std::string&)> done;
};

// The checks run in order: closed, selected, then too late. So a selection that lands on the last
// poll before the deadline is still accepted.
gboolean poll_selection(gpointer data) {
  auto* pending = static_cast<PendingAnswer*>(data);
  GtkWidget* dialog = pending->dialog.get();
  if (!gtk_widget_get_visible(dialog)) {
    pending->done("the file chooser closed before the file was selected");
    return G_SOURCE_REMOVE;
  }
  // The chooser returns a newly allocated name, which GCharPtr frees.
  GCharPtr selected(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
  if (selected && pending->path == selected.get()) {
    // Accepting only after the dialog reports the path ensures the dialog answers with the
    // requested file.
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    pending->done("");
    return G_SOURCE_REMOVE;
  }
  if (g_get_monotonic_time() > pending->deadline) {
    pending->done("the file chooser never selected " + pending->path);
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

// Destroy notify of the poll source: it frees the PendingAnswer and with it the dialog reference.
void forget(gpointer data) {
  delete static_cast<PendingAnswer*>(data);
}

}  // namespace

std::string open_file_choosers_json() {
  std::string json = "[";
  for (GtkFileChooserDialog* chooser : open_choosers()) {
    if (json.size() > 1) json += ",";
    const char* title = gtk_window_get_title(GTK_WINDOW(chooser));
    std::string buttons;
    for (gint response : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_ACCEPT}) {
      GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(chooser), response);
      // A response without a button, or with a button that has no text label, adds nothing, so
      // "buttons" may be shorter than two.
      const char* label = button && GTK_IS_BUTTON(button) ? gtk_button_get_label(GTK_BUTTON(button)) : nullptr;
      if (!label) continue;
      if (!buttons.empty()) buttons += ",";
      buttons += quoted(label);
    }
    // A missing title is given as the empty string.
    json += "{\"title\":" + quoted(title ? title : "") +
            ",\"modal\":" + (gtk_window_get_modal(GTK_WINDOW(chooser)) ? "true" : "false") +
            ",\"buttons\":[" + buttons + "]}";
  }
  return json + "]";
}

// When no chooser is open, or for the empty path, `done` runs before this function returns. Only a
// selection waits for the timer.
void answer_file_chooser(const std::string& path, std::function<void(const std::string& error)> done) {
  const std::vector<GtkFileChooserDialog*> choosers = open_choosers();
  if (choosers.empty()) {
    done("no file chooser open");
    return;
  }
  // gtk_window_list_toplevels() lists the newest first.
  GtkWidget* dialog = GTK_WIDGET(choosers.front());
  if (path.empty()) {
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    done("");
    return;
  }
  // The select call only asks for the file; the dialog lists its folder later, which is why the
  // result is polled.
  gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(dialog), path.c_str());
  auto pending = std::make_unique<PendingAnswer>();
  pending->dialog = retain(dialog);
  pending->path = path;
  pending->deadline = g_get_monotonic_time() + kSelectTimeoutUs;
  pending->done = std::move(done);
  // Ownership of the PendingAnswer passes to the source, and forget() frees it when a poll returns
  // G_SOURCE_REMOVE.
  g_timeout_add_full(G_PRIORITY_DEFAULT, kPollMs, poll_selection, pending.release(), forget);
}

}  // namespace nemra::gtk
