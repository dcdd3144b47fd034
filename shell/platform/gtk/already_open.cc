/*
 * Builds and shows the second-launch dialog, taking its text from the first desktop language tag
 * and blocking in a modal run until the user dismisses it.
 */
#include "already_open.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "host_texts.h"
#include "locale_languages.h"

namespace nemra::gtk {

std::string_view already_open_text(std::string_view tag) {
  // Only the primary subtag counts: "en-US" gives "en", and a tag without "-" is used whole.
  const std::string_view primary = tag.substr(0, tag.find('-'));
  return language_of_tag(primary) == PageLanguage::kEnglish ? "Lab Nemra is already open"
                                                            : "Lab Nemra ya está abierto";
}

void show_already_open() {
  const std::vector<std::string> tags = system_language_tags();
  const std::string text(already_open_text(tags.empty() ? std::string_view() : std::string_view(tags.front())));
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s",
                                             text.c_str());
  // The title says it too: a window list shows nothing else.
  gtk_window_set_title(GTK_WINDOW(dialog), text.c_str());
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  // gtk_dialog_run blocks in its own loop until a response, after which the dialog is destroyed.
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

}  // namespace nemra::gtk
