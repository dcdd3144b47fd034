/*
 * Decodes each compiled PNG with a GdkPixbuf loader and installs those that decode as GTK's
 * default window icons.
 */
#include "app_icons.h"

#include <gtk/gtk.h>

#include "gobject_ptr.h"

namespace nemra::gtk {
namespace {

GObjectPtr<GdkPixbuf> decode(const IconImage& image) {
  auto loader = adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader) return nullptr;
  const bool written = gdk_pixbuf_loader_write(loader.get(), image.png, image.length, nullptr);
  const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
  // Close runs even after a failed write, and both must succeed before the pixbuf is used.
  if (!written || !closed) return nullptr;
  return retain(gdk_pixbuf_loader_get_pixbuf(loader.get()));
}

}  // namespace

void set_default_window_icons() {
  GList* list = nullptr;
  for (const IconImage& image : app_icon_images()) {
    GObjectPtr<GdkPixbuf> pixbuf = decode(image);
    if (pixbuf) list = g_list_append(list, pixbuf.release());
  }
  if (!list) return;
  gtk_window_set_default_icon_list(list);  // takes its own references
  // The list owns one reference per pixbuf, taken through release(); unref drops them.
  g_list_free_full(list, g_object_unref);
}

}  // namespace nemra::gtk
