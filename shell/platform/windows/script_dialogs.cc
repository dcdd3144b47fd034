#include "script_dialogs.h"

#include <commctrl.h>

#include <deque>
#include <string>

#include "com_handler.h"
#include "wide_text.h"

namespace nemra::windows {
namespace {

struct WaitingDialog {
  ComPtr<ICoreWebView2ScriptDialogOpeningEventArgs> args;
  ComPtr<ICoreWebView2Deferral> deferral;
};

// The runtime calls and the window shows on the same thread.
std::deque<WaitingDialog>& waiting() {
  static std::deque<WaitingDialog> dialogs;
  return dialogs;
}

// True when the person chose the accepting button.
bool ask(HostContext& context, COREWEBVIEW2_SCRIPT_DIALOG_KIND kind, const std::wstring& message) {
  const HostTexts& texts = host_texts(context.language);
  const std::wstring ok = wide(texts.ok);
  const std::wstring cancel = wide(texts.cancel);
  const TASKDIALOG_BUTTON buttons[] = {{IDOK, ok.c_str()}, {IDCANCEL, cancel.c_str()}};
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = context.window;
  // Escape and the close box decline; no links are made of the page's text.
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  config.pszWindowTitle = context.title.c_str();
  config.pszContent = message.c_str();
  config.pButtons = buttons;
  config.cButtons = kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT ? 1 : 2;
  config.nDefaultButton = IDOK;
  int pressed = IDCANCEL;
  if (FAILED(TaskDialogIndirect(&config, &pressed, nullptr, nullptr))) return false;
  return pressed == IDOK;
}

}  // namespace

UINT script_dialog_message() { return WM_APP + 1; }

HRESULT handle_script_dialogs(ICoreWebView2* view, HostContext& context) {
  auto handler = make_handler<ICoreWebView2ScriptDialogOpeningEventHandler>(
      IID_ICoreWebView2ScriptDialogOpeningEventHandler,
      [&context](ICoreWebView2*, ICoreWebView2ScriptDialogOpeningEventArgs* args) -> HRESULT {
        // The page waits until the deferral completes; the dialog is shown
        // from the window's own loop, not inside the runtime's event.
        WaitingDialog dialog{ComPtr<ICoreWebView2ScriptDialogOpeningEventArgs>(args), {}};
        const HRESULT result = args->GetDeferral(dialog.deferral.put());
        if (FAILED(result)) return result;
        waiting().push_back(std::move(dialog));
        PostMessageW(context.window, script_dialog_message(), 0, 0);
        return S_OK;
      });
  EventRegistrationToken token{};
  return view->add_ScriptDialogOpening(handler.get(), &token);
}

void show_waiting_dialog(HostContext& context) {
  if (waiting().empty()) return;
  WaitingDialog dialog = std::move(waiting().front());
  waiting().pop_front();
  COREWEBVIEW2_SCRIPT_DIALOG_KIND kind = COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT;
  dialog.args->get_Kind(&kind);
  CoTaskString message;
  dialog.args->get_Message(message.put());
  // A prompt is declined: the pages ask for none, and a dialog with an
  // edit box of the host's own is not worth its risk until one does.
  if (kind != COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT && ask(context, kind, message.get())) dialog.args->Accept();
  dialog.deferral->Complete();
}

void decline_waiting_dialogs() {
  while (!waiting().empty()) {
    waiting().front().deferral->Complete();
    waiting().pop_front();
  }
}

}  // namespace nemra::windows
