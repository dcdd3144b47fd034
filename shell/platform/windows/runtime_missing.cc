/*
 * Tells the user, in the desktop's UI language, that the WebView2 runtime is missing. The text is
 * first written to a file when NEMRA_TEST_MESSAGE_FILE is set. It is then shown in a task dialog
 * in which the runtime page's address is a link, with a plain message box when the task dialog
 * cannot be shown.
 */
#include "runtime_missing.h"

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "host_texts.h"
#include "program_folder.h"
#include "wide_text.h"

namespace nemra::windows {
namespace {

std::string desktop_language_tag() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  // The user's UI language ID becomes a locale name. A failure gives an empty tag, which
  // desktop_language then receives.
  if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0) == 0) {
    return {};
  }
  return utf8(name);
}

void write_for_test(const std::string& title, const std::string& text) {
  const std::wstring file = environment_value(L"NEMRA_TEST_MESSAGE_FILE");
  if (file.empty()) return;
  // wb replaces any earlier file, so each run leaves only its own title and text.
  FILE* out = _wfopen(file.c_str(), L"wb");
  if (!out) return;
  std::fprintf(out, "%s\n%s\n", title.c_str(), text.c_str());
  std::fclose(out);
}

HRESULT CALLBACK on_dialog(HWND window, UINT notification, WPARAM, LPARAM lparam, LONG_PTR) {
  // The only link is Microsoft's page; anything else is not opened.
  if (notification == TDN_HYPERLINK_CLICKED && lparam &&
      wide(kWebView2RuntimePage) == reinterpret_cast<const wchar_t*>(lparam)) {
    ShellExecuteW(window, L"open", reinterpret_cast<const wchar_t*>(lparam), nullptr, nullptr, SW_SHOWNORMAL);
  }
  return S_OK;
}

// The text with Microsoft's page as a link (the rest holds no "<").
std::wstring with_link(const std::wstring& text) {
  const std::wstring page = wide(kWebView2RuntimePage);
  const auto at = text.find(page);
  if (at == std::wstring::npos) return text;
  // Only the first occurrence becomes a link; text without the page address comes back unchanged.
  return text.substr(0, at) + L"<a href=\"" + page + L"\">" + page + L"</a>" + text.substr(at + page.size());
}

}  // namespace

void show_runtime_missing(std::string_view detail) {
  const std::string text = webview2_missing_text(desktop_language(desktop_language_tag()), detail);
  write_for_test(kEngineMissingTitle, text);
  const std::wstring title = wide(kEngineMissingTitle);
  const std::wstring content = with_link(wide(text));
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszWindowTitle = title.c_str();
  config.pszContent = content.c_str();
  config.pfCallback = on_dialog;
  // TDF_ALLOW_DIALOG_CANCELLATION lets Esc or the close box end the dialog. If TaskDialogIndirect
  // fails, the code falls through to the message box, which gets the text without the anchor tags.
  if (SUCCEEDED(TaskDialogIndirect(&config, nullptr, nullptr, nullptr))) return;
  // Without Common Controls 6 the plain message still says it all.
  MessageBoxW(nullptr, wide(text).c_str(), title.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TASKMODAL);
}

}  // namespace nemra::windows
