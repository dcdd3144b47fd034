#pragma once

// WebView2Loader.dll, loaded at run time from the program's own folder: no
// import library is linked, so a program whose loader is missing still
// starts and can say what is wrong.

#include <windows.h>

#include <WebView2.h>

#include <string>

namespace nemra::windows {

class WebView2Loader {
 public:
  /// Loads the loader beside the running program (never through the DLL
  /// search path, which a folder the user downloaded into could take over).
  WebView2Loader();
  WebView2Loader(const WebView2Loader&) = delete;
  WebView2Loader& operator=(const WebView2Loader&) = delete;
  ~WebView2Loader();

  /// Whether both entry points were found.
  bool loaded() const { return create_ && version_; }

  /// The installed runtime's version; empty with `error` set when there is
  /// none or the loader is missing.
  std::wstring runtime_version(std::string& error) const;

  /// CreateCoreWebView2EnvironmentWithOptions, for the runtime installed on
  /// the system (no fixed-version folder).
  HRESULT create_environment(const wchar_t* user_data_folder, ICoreWebView2EnvironmentOptions* options,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const;

  /// Why loading failed, for the runtime message; empty once loaded.
  const std::string& load_error() const { return load_error_; }

 private:
  using CreateFunction = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                  ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
  using VersionFunction = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);

  HMODULE module_ = nullptr;
  CreateFunction create_ = nullptr;
  VersionFunction version_ = nullptr;
  std::string load_error_;
};

/// "0x80070002": an HRESULT as the runtime's documentation writes it.
std::string hresult_text(HRESULT result);

}  // namespace nemra::windows
