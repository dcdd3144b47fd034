/*
 * Creates the WebView2 view in two asynchronous steps, environment then controller, each reported
 * through a completion handler. It then configures the view in this order: settings, the host
 * parts, the store object and the first navigation. Each failure is reported to start's done
 * callback; on the success path done gets configure's result. close undoes this, removing the
 * store object before the controller is closed and both references are dropped.
 */
#include "web_view.h"

#include "com_handler.h"
#include "downloads.h"
#include "environment_options.h"
#include "navigation_guard.h"
#include "page_language.h"
#include "page_server.h"
#include "script_dialogs.h"
#include "store_object.h"
#include "wide_text.h"

#ifndef NEMRA_WEBVIEW2_TARGET_VERSION
#error "NEMRA_WEBVIEW2_TARGET_VERSION: the runtime version of the WebView2 SDK built against"
#endif

namespace nemra::windows {
namespace {

constexpr const wchar_t* kStoreObjectName = L"NemraRecordStore";

}  // namespace

HRESULT WebView::start(HostContext& context, const WebView2Loader& loader, const std::wstring& user_data_folder,
                       const std::wstring& language, StoreHost& store, std::function<void(HRESULT)> done) {
  auto options = make_environment_options(wide(context.scheme), language, NEMRA_WEBVIEW2_TARGET_VERSION);
  auto on_controller = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
      [this, &context, &store, done](HRESULT result, ICoreWebView2Controller* controller) -> HRESULT {
        // A success code with a null controller still counts as failure and is reported as E_FAIL;
        // the handler itself returns S_OK because the outcome goes to done.
        if (FAILED(result) || !controller) {
          done(FAILED(result) ? result : E_FAIL);
          return S_OK;
        }
        controller_ = ComPtr<ICoreWebView2Controller>(controller);
        controller_->get_CoreWebView2(view_.put());
        // The result of get_CoreWebView2 is not checked; a null view_ stands for its failure.
        const HRESULT configured = view_ ? configure(context, store) : E_FAIL;
        if (SUCCEEDED(configured)) {
          RECT client{};
          GetClientRect(context.window, &client);
          // A WM_SIZE carrying the current client size makes the window procedure lay out the
          // notice bar and give the new view its bounds, which it could not do before a controller
          // existed.
          SendMessageW(context.window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
        }
        done(configured);
        return S_OK;
      });
  auto on_environment = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
      [&context, on_controller, done](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
        if (FAILED(result) || !environment) {
          done(FAILED(result) ? result : E_FAIL);
          return S_OK;
        }
        context.environment = ComPtr<ICoreWebView2Environment>(environment);
        const HRESULT created = environment->CreateCoreWebView2Controller(context.window, on_controller.get());
        // A successful call reports later through on_controller, so done is called here only when
        // the call itself fails.
        if (FAILED(created)) done(created);
        return S_OK;
      });
  // An empty folder is passed as null, which lets the runtime choose its default user data folder.
  return loader.create_environment(user_data_folder.empty() ? nullptr : user_data_folder.c_str(), options.get(),
                                   on_environment.get());
}

HRESULT WebView::configure(HostContext& context, StoreHost& store) {
  ComPtr<ICoreWebView2Settings> settings;
  HRESULT result = view_->get_Settings(settings.put());
  if (FAILED(result)) return result;
  // The host shows the dialogs itself, in the page's language.
  settings->put_AreDefaultScriptDialogsEnabled(FALSE);
  settings->put_AreDevToolsEnabled(FALSE);
  settings->put_IsStatusBarEnabled(FALSE);
  settings->put_IsWebMessageEnabled(TRUE);
  // The store object is only ever reachable from the internal origin,
  // because the window never goes anywhere else.
  settings->put_AreHostObjectsAllowed(TRUE);
  // Settings3 and Settings4 are queried because a runtime may lack them; in that case their
  // settings are simply not applied.
  if (auto settings3 = settings.query<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3)) {
    settings3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
  }
  if (auto settings4 = settings.query<ICoreWebView2Settings4>(IID_ICoreWebView2Settings4)) {
    // What the forms hold is the Record store's to keep, not the engine's.
    settings4->put_IsGeneralAutofillEnabled(FALSE);
    settings4->put_IsPasswordAutosaveEnabled(FALSE);
  }

  // The braced list is built in full before the loop runs, so every part is installed, in order,
  // even when an earlier one fails; the first failure in list order is returned.
  for (const HRESULT step : {serve_pages(view_.get(), context), guard_navigation(view_.get(), context),
                             handle_downloads(view_.get(), context), handle_script_dialogs(view_.get(), context),
                             watch_page_language(view_.get(), context)}) {
    if (FAILED(step)) return step;
  }

  auto object = make_store_object(store);
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_DISPATCH;
  // The VARIANT only borrows object's reference and is never cleared, so object keeps the one
  // owning reference in this function.
  value.pdispVal = object.get();
  result = view_->AddHostObjectToScript(kStoreObjectName, &value);
  if (FAILED(result)) return result;
  // This is set only after success, so close removes the object only when it was added.
  store_added_ = true;
  // Navigation starts only once the store object is in place, so the first page can reach it.
  return view_->Navigate(wide(context.config->start_url).c_str());
}

void WebView::set_bounds(const RECT& bounds) {
  if (controller_) controller_->put_Bounds(bounds);
}

void WebView::focus() {
  if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void WebView::moved() {
  if (controller_) controller_->NotifyParentWindowPositionChanged();
}

void WebView::settle(std::function<void()> done) {
  if (!view_) {
    done();
    return;
  }
  auto completed = make_handler<ICoreWebView2ExecuteScriptCompletedHandler>(
      IID_ICoreWebView2ExecuteScriptCompletedHandler, [done](HRESULT, LPCWSTR) -> HRESULT {
        done();
        return S_OK;
      });
  // When ExecuteScript fails, done runs at once so that the caller never waits for a completion
  // that will not come.
  if (FAILED(view_->ExecuteScript(L"", completed.get()))) done();
}

void WebView::close() {
  // The object is removed while view_ is still held; after the resets, a second call finds nothing
  // to do.
  if (view_ && store_added_) view_->RemoveHostObjectFromScript(kStoreObjectName);
  store_added_ = false;
  if (controller_) controller_->Close();
  view_.reset();
  controller_.reset();
}

}  // namespace nemra::windows
