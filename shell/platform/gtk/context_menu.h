#pragma once

// The engine's context menu, cut to what a notebook window offers. WebKit's
// default menu is a browser's: it opens links, images and frames in new
// windows and downloads what a link or an image points to, none of which
// this window does (it never leaves its pages and never reaches the
// network). Editing, copying, spelling and the page's reload stay.

#include <webkit2/webkit2.h>

namespace nemra::gtk {

/// Whether the menu keeps an item of stock action `action`.
bool keeps_context_action(WebKitContextMenuAction action);

/// Removes from every context menu of `view` the items keeps_context_action
/// refuses, together with separators left at an end or doubled.
void install_context_menu_trim(WebKitWebView* view);

}  // namespace nemra::gtk
