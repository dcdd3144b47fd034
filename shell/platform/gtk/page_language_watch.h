#pragma once

// Follows the language of the page shown in the window, so that the host's
// own dialogs and notices speak it. A script in a world of its own (page
// scripts neither see nor stop it) reports the top document's `lang`
// attribute at start and on every change; the pages set that attribute
// whenever the user switches language.

#include <webkit2/webkit2.h>

#include <functional>
#include <vector>

#include "gobject_ptr.h"
#include "host_texts.h"

namespace nemra::gtk {

class PageLanguageWatch {
 public:
  /// Installs the reporting script and its message handler on `content`,
  /// which must outlive this object.
  explicit PageLanguageWatch(WebKitUserContentManager* content);
  ~PageLanguageWatch();
  PageLanguageWatch(const PageLanguageWatch&) = delete;
  PageLanguageWatch& operator=(const PageLanguageWatch&) = delete;

  /// The language the page last reported; Spanish, the pages' first
  /// language, until a page has reported one.
  PageLanguage current() const { return current_; }
  const HostTexts& texts() const { return host_texts(current_); }

  /// Calls `listener` after every change of the page's language.
  void on_change(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }

 private:
  static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer self);

  GObjectPtr<WebKitUserContentManager> content_;  // held: the watch may outlive the view
  gulong handler_ = 0;
  PageLanguage current_ = PageLanguage::kSpanish;
  std::vector<std::function<void()>> listeners_;
};

}  // namespace nemra::gtk
