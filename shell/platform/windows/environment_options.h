#pragma once

// The options the WebView2 environment is made with: the internal scheme
// registered before anything loads (a secure origin with an authority, as
// WebKitGTK's secure scheme is), the page language list, the runtime
// version the SDK was built against. Hand-written COM objects: the SDK's own
// implementation needs WRL.

#include <windows.h>

#include <WebView2.h>

#include <string>

#include "com_ptr.h"

namespace nemra::windows {

/// Options for `scheme` (e.g. L"nemra"), `language` (a BCP 47 tag, may be
/// empty) and the runtime version `target_version` the SDK asks for.
ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(const std::wstring& scheme,
                                                                 const std::wstring& language,
                                                                 const std::wstring& target_version);

}  // namespace nemra::windows
