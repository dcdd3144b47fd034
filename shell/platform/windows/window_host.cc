/*
 * Runs the program's one main window. It registers the window class, creates the window with a
 * Window record as its state, starts the web view and pumps messages until WM_DESTROY posts the
 * quit. Closing happens in two stages: WM_CLOSE hides the window and declines waiting dialogs,
 * then destruction waits for the page's script to settle or for the close timer, whichever comes
 * first. Each store write re-arms a one-shot timer, so a checkpoint follows the last write of a
 * burst by 2000 ms.
 */
#include "window_host.h"

#include <windows.h>

#include <memory>

#include "download_notice.h"
#include "runtime_missing.h"
#include "script_dialogs.h"
#include "single_instance.h"
#include "web_view.h"
#include "wide_text.h"

namespace nemra::windows {
namespace {

constexpr UINT_PTR kCheckpointTimer = 1;
constexpr UINT kCheckpointDelayMs = 2000;  // a write is safe in the log at once
constexpr UINT_PTR kCloseTimer = 2;
constexpr UINT kCloseWaitMs = 3000;  // a page whose script never returns does not hold the close

// This lives on run_window's stack for the whole message loop, and the window procedure reaches it
// through GWLP_USERDATA.
struct Window {
  HostContext* context = nullptr;
  StoreHost* store = nullptr;
  std::unique_ptr<DownloadNotice> notice;
  WebView view;
  bool closing = false;
  bool destroyed = false;
  int exit_status = 0;
};

// The settle callback, the close timer and a failed start can each end the window; the flag makes
// every later call do nothing.
void destroy_once(Window& self) {
  if (self.destroyed) return;
  self.destroyed = true;
  DestroyWindow(self.context->window);
}

void begin_close(Window& self) {
  if (self.closing) return;
  self.closing = true;
  HWND window = self.context->window;
  ShowWindow(window, SW_HIDE);
  decline_waiting_dialogs();
  SetTimer(window, kCloseTimer, kCloseWaitMs, nullptr);
  // The close timer caps this wait at 3000 ms when the settle callback never arrives.
  self.view.settle([&self] { destroy_once(self); });
}

void bring_forward(HWND window) {
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    // Storing the handle here gives context.window its value before CreateWindowExW returns, which
    // the WebView start needs.
    self->context->window = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages sent before WM_NCCREATE, such as WM_GETMINMAXINFO, find no state yet and get default
  // handling.
  if (!self) return DefWindowProcW(window, message, wparam, lparam);
  // Registered message numbers are not constants, so they are compared before the switch; while
  // closing, requests to show the window are ignored.
  if (message == show_window_message()) {
    if (!self->closing) bring_forward(window);
    return 0;
  }
  if (message == script_dialog_message()) {
    // A dialog that arrives during the close stays queued and is declined at WM_DESTROY.
    if (!self->closing) show_waiting_dialog(*self->context);
    return 0;
  }
  switch (message) {
    case WM_SIZE: {
      const int width = LOWORD(lparam);
      const int height = HIWORD(lparam);
      // The notice bar takes the top rows of the client area; for example, a 30-pixel bar in an
      // 800 by 600 client leaves the view the rectangle from (0, 30) to (800, 600).
      const int bar = self->notice ? self->notice->height() : 0;
      if (self->notice) self->notice->layout(width);
      self->view.set_bounds(RECT{0, bar, width, height});
      return 0;
    }
    case WM_SETFOCUS:
      self->view.focus();
      return 0;
    case WM_MOVE:
    case WM_MOVING:
      self->view.moved();
      break;
    case WM_COMMAND:
      if (self->notice && self->notice->command(wparam)) return 0;
      break;
    case WM_TIMER:
      if (wparam == kCheckpointTimer) {
        // Because SetTimer with the same id restarts the timer, only the last write of a burst
        // leads here, and killing the timer makes it fire once.
        KillTimer(window, kCheckpointTimer);
        if (self->store->store) self->store->store->checkpoint();
        return 0;
      }
      if (wparam == kCloseTimer) {
        KillTimer(window, kCloseTimer);
        destroy_once(*self);
        return 0;
      }
      break;
    case WM_CLOSE:
      begin_close(*self);
      return 0;
    case WM_DESTROY:
      // This declines dialogs queued after begin_close and closes the view while the window still
      // exists; exit_status is 1 only after a failed start.
      decline_waiting_dialogs();
      self->view.close();
      PostQuitMessage(self->exit_status);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int run_window(HostContext& context, const WebView2Loader& loader, const std::wstring& user_data_folder,
               const std::wstring& language, StoreHost& store) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  const std::wstring window_class = wide(context.config->program_name);
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = window_procedure;
  type.hInstance = instance;
  type.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  type.hIconSm = type.hIcon;
  type.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  type.lpszClassName = window_class.c_str();
  if (!RegisterClassExW(&type)) return 1;

  Window self;
  self.context = &context;
  self.store = &store;
  // Configured sizes are in 96-DPI units and are scaled to the system DPI; at 144 DPI, 800 by 600
  // becomes 1200 by 900 before the frame is added.
  const UINT dpi = GetDpiForSystem();
  RECT frame{0, 0, MulDiv(context.config->width, static_cast<int>(dpi), 96),
             MulDiv(context.config->height, static_cast<int>(dpi), 96)};
  // This grows the client rectangle to the outer window size, including the caption and borders.
  AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
  HWND window = CreateWindowExW(0, window_class.c_str(), context.title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                instance, &self);
  if (!window) return 1;
  self.notice = std::make_unique<DownloadNotice>(context);
  // These hooks are set only once the window exists; context.notice and store.wrote are cleared
  // after the loop.
  context.notice = self.notice.get();
  context.language_changed = [&self] { self.notice->refresh(); };
  store.wrote = [window] { SetTimer(window, kCheckpointTimer, kCheckpointDelayMs, nullptr); };

  // This callback runs from the message loop. On failure it hides the window, shows the runtime
  // message and destroys the window, so the loop ends with status 1.
  const HRESULT started = self.view.start(context, loader, user_data_folder, language, store, [&self](HRESULT result) {
    if (SUCCEEDED(result)) return;
    // A runtime that is there but will not make a view is, to the user, a
    // runtime to install again.
    self.exit_status = 1;
    ShowWindow(self.context->window, SW_HIDE);
    show_runtime_missing(hresult_text(result));
    destroy_once(self);
  });
  if (FAILED(started)) {
    // The start failed at once, so the window is destroyed here and the loop never runs.
    DestroyWindow(window);
    show_runtime_missing(hresult_text(started));
    return 1;
  }
  ShowWindow(window, SW_SHOWDEFAULT);
  UpdateWindow(window);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // This stops later store writes from setting a timer on a destroyed window.
  store.wrote = nullptr;
  context.notice = nullptr;
  return self.exit_status;
}

}  // namespace nemra::windows
