#pragma once

// What the parts of the host share for the window's life: the identity it
// was started with, the window, the web view's environment and the page's
// language.

#include <windows.h>

#include <WebView2.h>

#include <functional>
#include <string>

#include "com_ptr.h"
#include "host_texts.h"
#include "platform/host.h"

namespace nemra::windows {

class DownloadNotice;

struct HostContext {
  const platform::HostConfig* config = nullptr;
  std::string scheme;  ///< config->scheme, owned
  std::string host;    ///< config->host, owned
  std::wstring title;  ///< the window's and its dialogs' title
  HWND window = nullptr;
  ComPtr<ICoreWebView2Environment> environment;
  PageLanguage language = PageLanguage::kSpanish;  ///< the shown page's, from its lang attribute
  DownloadNotice* notice = nullptr;
  std::function<void()> language_changed;  ///< after `language` changed
};

}  // namespace nemra::windows
