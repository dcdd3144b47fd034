#include "script_dialogs.h"

#include <gtk/gtk.h>

#include <string>

#include "page_language_watch.h"

namespace nemra::gtk {
namespace {

// What every dialog of one view shares: the window's title, and the page's
// language for the buttons.
struct DialogSettings {
  std::string title;
  const PageLanguageWatch* language;
};

// One open dialog: the page waits on `request` until the user answers.
struct PendingDialog {
  WebKitScriptDialog* request;  // owned reference
  GtkWidget* entry;             // prompt() only, else null
};

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingDialog*>(data);
  const bool accepted = response == GTK_RESPONSE_OK;
  switch (webkit_script_dialog_get_dialog_type(pending->request)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(pending->request, accepted);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      // Leaving the text unset is how a declined prompt() returns null.
      if (accepted) webkit_script_dialog_prompt_set_text(pending->request, gtk_entry_get_text(GTK_ENTRY(pending->entry)));
      break;
    default:
      break;
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Runs however the dialog goes away (answered, or destroyed with the main
// window), so the page is always released and nothing is leaked.
void on_destroy(GtkWidget*, gpointer data) {
  auto* pending = static_cast<PendingDialog*>(data);
  webkit_script_dialog_close(pending->request);
  webkit_script_dialog_unref(pending->request);
  delete pending;
}

GtkWindow* window_of(WebKitWebView* view) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  return gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
}

GtkWidget* add_prompt_entry(GtkWidget* dialog, WebKitScriptDialog* request) {
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(entry), webkit_script_dialog_prompt_get_default_text(request));
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
  gtk_container_add(GTK_CONTAINER(area), entry);
  gtk_widget_show(entry);
  return entry;
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* request, gpointer data) {
  const auto* settings = static_cast<const DialogSettings*>(data);
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(request);
  const bool alert = type == WEBKIT_SCRIPT_DIALOG_ALERT;
  GtkWidget* dialog = gtk_message_dialog_new(window_of(view), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             alert ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
                                             nullptr);
  // Set as a property so the page's text is never parsed as markup or format.
  g_object_set(dialog, "text", webkit_script_dialog_get_message(request), "use-markup", FALSE, nullptr);
  gtk_window_set_title(GTK_WINDOW(dialog), settings->title.c_str());
  // GTK's stock buttons would speak the desktop's language; these speak the page's.
  const HostTexts& texts = settings->language->texts();
  if (!alert) gtk_dialog_add_button(GTK_DIALOG(dialog), texts.cancel, GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), texts.ok, GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);

  auto* pending = new PendingDialog{webkit_script_dialog_ref(request), nullptr};
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) pending->entry = add_prompt_entry(dialog, request);
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  g_signal_connect(dialog, "destroy", G_CALLBACK(on_destroy), pending);
  gtk_widget_show(dialog);
  return TRUE;
}

void free_settings(gpointer data, GClosure*) { delete static_cast<DialogSettings*>(data); }

}  // namespace

void install_script_dialogs(WebKitWebView* view, std::string_view title, const PageLanguageWatch& language) {
  g_signal_connect_data(view, "script-dialog", G_CALLBACK(on_script_dialog),
                        new DialogSettings{std::string(title), &language}, free_settings, GConnectFlags(0));
}

}  // namespace nemra::gtk
