/*
 * Loads WebView2Loader.dll by full path from the program's folder and looks up its two entry
 * points. When the load or a lookup fails, load_error_ keeps the reason, and runtime_version hands
 * it out; create_environment refuses with E_NOTIMPL when create_ is missing.
 */
#include "webview2_loader.h"

#include <cstdio>

#include "com_ptr.h"
#include "program_folder.h"

namespace nemra::windows {

std::string hresult_text(HRESULT result) {
  char text[16];
  // The format pads to eight upper-case hex digits; for example, E_FAIL gives 0x80004005, which is
  // ten characters plus the null in a 16-byte buffer.
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

WebView2Loader::WebView2Loader() {
  const std::wstring path = program_folder() + L"\\WebView2Loader.dll";
  // With a full path, LOAD_WITH_ALTERED_SEARCH_PATH searches the DLL's own dependencies from its
  // folder first.
  module_ = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module_) {
    load_error_ = "WebView2Loader.dll: " + hresult_text(HRESULT_FROM_WIN32(GetLastError()));
    return;
  }
  // GetProcAddress gives a generic function pointer; these are the loader's
  // documented signatures.
  create_ = reinterpret_cast<CreateFunction>(
      reinterpret_cast<void*>(GetProcAddress(module_, "CreateCoreWebView2EnvironmentWithOptions")));
  version_ = reinterpret_cast<VersionFunction>(
      reinterpret_cast<void*>(GetProcAddress(module_, "GetAvailableCoreWebView2BrowserVersionString")));
  // This is reached with the module loaded but one or both lookups null.
  if (!loaded()) load_error_ = "WebView2Loader.dll: entry points missing";
}

WebView2Loader::~WebView2Loader() {
  if (module_) FreeLibrary(module_);
}

std::wstring WebView2Loader::runtime_version(std::string& error) const {
  if (!loaded()) {
    error = load_error_;
    return {};
  }
  CoTaskString version;
  const HRESULT result = version_(nullptr, version.put());
  if (FAILED(result) || version.empty()) {
    // A call that succeeds but returns no version counts as a missing runtime and is reported as
    // ERROR_FILE_NOT_FOUND's HRESULT, 0x80070002.
    error = "GetAvailableCoreWebView2BrowserVersionString " + hresult_text(FAILED(result) ? result : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    return {};
  }
  return version.get();
}

HRESULT WebView2Loader::create_environment(const wchar_t* user_data_folder, ICoreWebView2EnvironmentOptions* options,
                                           ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const {
  if (!create_) return E_NOTIMPL;
  // The first null names no browser folder, which selects the runtime installed on the system.
  return create_(nullptr, user_data_folder, options, handler);
}

}  // namespace nemra::windows
