/*
 * Explains a missing web engine to the user. When a display opens, it shows a modal error dialog
 * whose secondary text is Pango markup naming the engine package, an install command and a
 * download link, with the loader's detail in small print. Otherwise it writes the same advice to
 * stderr. show_engine_missing starts GTK itself, so it works before any window exists.
 */
#include "engine_missing_dialog.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <string>

#include "gobject_ptr.h"

namespace nemra::gtk {
namespace {

constexpr const char* kHeadline = "Could not find the WebKitGTK web engine.";
constexpr const char* kDownloadPage = "https://packages.debian.org/bookworm/libwebkit2gtk-4.1-0";

// g_markup_escape_text takes an explicit length, so a string_view without a terminating null is
// read only up to its size.
std::string escaped(std::string_view text) {
  GCharPtr markup(g_markup_escape_text(text.data(), static_cast<gssize>(text.size())));
  return markup.get();
}

std::string advice_markup(std::string_view detail) {
  const std::string package = escaped(kEnginePackage);
  std::string text = "Make sure the Debian package <b>" + package +
                     "</b> is installed, for example with\n<tt>sudo apt install " + package +
                     "</tt>\nor download it from <a href=\"" + kDownloadPage + "\">packages.debian.org</a>.";
  // The detail is escaped because loader messages can contain < or & that the markup parser would
  // otherwise take as tags or entities.
  if (!detail.empty()) text += "\n\n<small>" + escaped(detail) + "</small>";
  return text;
}

void write_to_stderr(std::string_view detail) {
  const std::string package(kEnginePackage);
  std::fprintf(stderr, "%s\n\nMake sure the Debian package %s is installed (sudo apt install %s).\n", kHeadline,
               package.c_str(), package.c_str());
  // %.*s prints exactly detail.size() bytes, since a string_view need not end in a null.
  if (!detail.empty()) std::fprintf(stderr, "%.*s\n", static_cast<int>(detail.size()), detail.data());
}

}  // namespace

void show_engine_missing(std::string_view detail) {
  // gtk_init_check returns false instead of aborting when no display can be opened; that is what
  // chooses the stderr path.
  if (!gtk_init_check(nullptr, nullptr)) {
    write_to_stderr(detail);
    return;
  }
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", kHeadline);
  gtk_message_dialog_format_secondary_markup(GTK_MESSAGE_DIALOG(dialog), "%s", advice_markup(detail).c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "Error");
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  // gtk_dialog_run blocks in its own main loop until the dialog is answered or closed, so the
  // caller returns only after the user dismissed it.
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

}  // namespace nemra::gtk
