#include "context_menu.h"

#include <vector>

namespace nemra::gtk {

bool keeps_context_action(WebKitContextMenuAction action) {
  switch (action) {
    // Browsing: the window has one page and no history worth walking.
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
    case WEBKIT_CONTEXT_MENU_ACTION_STOP:
    // A left click opens an outside link in the user's browser; these would
    // open it here, in a new window, or fetch it.
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
      return false;
    default:
      return true;
  }
}

namespace {

bool is_separator(WebKitContextMenuItem* item) { return webkit_context_menu_item_is_separator(item); }

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  std::vector<WebKitContextMenuItem*> removed;
  bool last_was_separator = true;  // a separator at the top is removed too
  for (GList* entry = webkit_context_menu_get_items(menu); entry; entry = entry->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(entry->data);
    const bool separator = is_separator(item);
    if ((separator && last_was_separator) ||
        (!separator && !keeps_context_action(webkit_context_menu_item_get_stock_action(item)))) {
      removed.push_back(item);
      continue;
    }
    last_was_separator = separator;
  }
  for (WebKitContextMenuItem* item : removed) webkit_context_menu_remove(menu, item);
  // A separator left at the end.
  GList* items = webkit_context_menu_get_items(menu);
  GList* last = items ? g_list_last(items) : nullptr;
  if (last && is_separator(static_cast<WebKitContextMenuItem*>(last->data))) {
    webkit_context_menu_remove(menu, static_cast<WebKitContextMenuItem*>(last->data));
  }
  // Nothing left: no empty menu.
  return webkit_context_menu_get_n_items(menu) == 0;
}

}  // namespace

void install_context_menu_trim(WebKitWebView* view) {
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace nemra::gtk
