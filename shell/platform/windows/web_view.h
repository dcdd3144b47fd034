#pragma once

// The web view in the window: the environment made with the program's
// options, the controller sized to the window, its settings, and every part
// of the host attached before the first page loads.

#include <windows.h>

#include <WebView2.h>

#include <functional>
#include <string>

#include "com_ptr.h"
#include "host_context.h"
#include "store_calls.h"
#include "webview2_loader.h"

namespace nemra::windows {

class WebView {
 public:
  WebView() = default;
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;
  ~WebView() { close(); }

  /// Starts making the view in `context.window`, its data in
  /// `user_data_folder`, `language` (a BCP 47 tag, may be empty) for the
  /// engine. `done` is called once, with S_OK when the first page is on its
  /// way or the error that stopped it. `store` must outlive the view.
  HRESULT start(HostContext& context, const WebView2Loader& loader, const std::wstring& user_data_folder,
                const std::wstring& language, StoreHost& store, std::function<void(HRESULT)> done);

  /// Sizes the view to `bounds` of the window's client area.
  void set_bounds(const RECT& bounds);

  /// Gives the page the keyboard focus (the window got it).
  void focus();

  /// Tells the view its window moved, so the engine's pop-ups (a select's
  /// list) open in the right place.
  void moved();

  /// Calls `done` once the page's running script has finished (an empty
  /// script's completion), or at once when there is no view.
  void settle(std::function<void()> done);

  /// Takes the store object away from the page and closes the view.
  void close();

 private:
  HRESULT configure(HostContext& context, StoreHost& store);

  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
  bool store_added_ = false;
};

}  // namespace nemra::windows
