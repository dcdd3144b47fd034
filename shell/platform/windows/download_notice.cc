/*
 * Shows a notice bar above the page after a download: a text line and an open-folder button, both
 * child windows of the host window. saved and failed record what happened and call show, which
 * writes the text in the current language and sends the window a WM_SIZE so it lays itself out
 * again. height and layout answer that layout. command handles the button's click and turns a
 * failed folder open into a notice of its own.
 */
#include "download_notice.h"

#include <shellapi.h>

#include "wide_text.h"

namespace nemra::windows {
namespace {

constexpr int kButtonId = 4101;
constexpr int kBarHeight = 36;  // at 96 dots per inch
constexpr int kButtonWidth = 140;

// Turns a length given at 96 dots per inch into this window's pixels: at 144 DPI, 36 becomes
// MulDiv(36, 144, 96) = 54.
int scaled(HWND window, int pixels) { return MulDiv(pixels, static_cast<int>(GetDpiForWindow(window)), 96); }

}  // namespace

// Both controls are made without WS_VISIBLE and with no size; show makes them visible and layout
// sizes them.
DownloadNotice::DownloadNotice(HostContext& context) : context_(context) {
  const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(context.window, GWLP_HINSTANCE));
  // SS_NOPREFIX: a file name's "&" is shown, not taken for a shortcut key.
  text_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE | SS_ENDELLIPSIS,
                          0, 0, 0, 0, context.window, nullptr, instance, nullptr);
  button_ = CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0, context.window,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kButtonId)), instance, nullptr);
  const auto font = reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT));
  SendMessageW(text_, WM_SETFONT, font, FALSE);
  SendMessageW(button_, WM_SETFONT, font, FALSE);
}

void DownloadNotice::saved(const std::string& name, const std::string& folder) {
  kind_ = Kind::kSaved;
  name_ = name;
  folder_ = folder;
  // A saved notice carries no detail, so any detail left by an earlier failure is dropped.
  detail_.clear();
  show();
}

void DownloadNotice::failed(const std::string& name, const std::string& folder, const std::string& detail) {
  kind_ = Kind::kFailed;
  name_ = name;
  folder_ = folder;
  detail_ = detail;
  show();
}

void DownloadNotice::refresh() {
  if (kind_ != Kind::kNone) show();
}

void DownloadNotice::show() {
  std::string text;
  switch (kind_) {
    case Kind::kSaved: text = download_saved_text(context_.language, name_, folder_); break;
    case Kind::kFailed: text = download_failed_text(context_.language, name_, folder_, detail_); break;
    case Kind::kFolderFailed: text = folder_failed_text(context_.language, folder_, detail_); break;
    case Kind::kNone: return;
  }
  SetWindowTextW(text_, wide(text).c_str());
  SetWindowTextW(button_, wide(host_texts(context_.language).open_folder).c_str());
  ShowWindow(text_, SW_SHOW);
  // Only a saved file gets the button; a failed download or folder open shows the text alone.
  ShowWindow(button_, kind_ == Kind::kSaved ? SW_SHOW : SW_HIDE);
  // The window lays the view out again below the bar.
  RECT client{};
  GetClientRect(context_.window, &client);
  SendMessageW(context_.window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
}

// Zero while no notice is set, so the view keeps the whole client area.
int DownloadNotice::height() const { return kind_ == Kind::kNone ? 0 : scaled(context_.window, kBarHeight); }

void DownloadNotice::layout(int width) {
  const int bar = height();
  if (bar == 0) return;
  const int margin = scaled(context_.window, 6);
  const int button = scaled(context_.window, kButtonWidth);
  // At 96 DPI and width 800: margin 6, button 140, the text runs from x 6 for 642 pixels, and the
  // button sits at x 654, y 6, 24 pixels high.
  MoveWindow(text_, margin, 0, width - button - 3 * margin, bar, TRUE);
  MoveWindow(button_, width - button - margin, margin, button, bar - 2 * margin, TRUE);
}

bool DownloadNotice::command(WPARAM wparam) {
  // Any other command returns false for the caller to handle.
  if (LOWORD(wparam) != kButtonId || HIWORD(wparam) != BN_CLICKED) return false;
  const auto opened = reinterpret_cast<INT_PTR>(
      ShellExecuteW(context_.window, L"open", wide(folder_).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecute answers more than 32 when it started something.
  if (opened <= 32) {
    kind_ = Kind::kFolderFailed;
    detail_ = "ShellExecute " + std::to_string(opened);
    show();
  }
  return true;
}

}  // namespace nemra::windows
