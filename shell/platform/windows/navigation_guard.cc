#include "navigation_guard.h"

#include <shellapi.h>

#include <string>
#include <string_view>

#include "com_handler.h"
#include "navigation_rules.h"
#include "wide_text.h"

namespace nemra::windows {
namespace {

// Items of the runtime's context menu that open a window or save what a
// link or an image points to.
constexpr std::wstring_view kRemovedMenuItems[] = {
    L"openLinkInNewWindow", L"openLinkInNewTab", L"saveLinkAs",   L"saveImageAs", L"saveMediaAs",
    L"saveAs",              L"print",            L"createQrCode", L"share",       L"webCapture",
    L"inspectElement",      L"back",             L"forward",      L"reload",
};

HRESULT guard_context_menu(ICoreWebView2* view) {
  auto view11 = ComPtr<ICoreWebView2>(view).query<ICoreWebView2_11>(IID_ICoreWebView2_11);
  if (!view11) return S_OK;  // an older runtime: its menu has fewer items still
  auto handler = make_handler<ICoreWebView2ContextMenuRequestedEventHandler>(
      IID_ICoreWebView2ContextMenuRequestedEventHandler,
      [](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) -> HRESULT {
        ComPtr<ICoreWebView2ContextMenuItemCollection> items;
        if (FAILED(args->get_MenuItems(items.put())) || !items) return S_OK;
        UINT32 count = 0;
        items->get_Count(&count);
        for (UINT32 i = count; i-- > 0;) {
          ComPtr<ICoreWebView2ContextMenuItem> item;
          if (FAILED(items->GetValueAtIndex(i, item.put())) || !item) continue;
          CoTaskString name;
          item->get_Name(name.put());
          for (const auto removed : kRemovedMenuItems) {
            if (removed == name.get()) {
              items->RemoveValueAtIndex(i);
              break;
            }
          }
        }
        return S_OK;
      });
  EventRegistrationToken token{};
  return view11->add_ContextMenuRequested(handler.get(), &token);
}

}  // namespace

HRESULT guard_navigation(ICoreWebView2* view, HostContext& context) {
  // Frames ask the same rule: WebView2 tells them apart, but a frame has no
  // more reason than the window to leave the internal origin.
  auto navigation = make_handler<ICoreWebView2NavigationStartingEventHandler>(
      IID_ICoreWebView2NavigationStartingEventHandler,
      [&context](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
        CoTaskString uri;
        args->get_Uri(uri.put());
        // A blob: export is a download, raised by the runtime as one; shown
        // as a page it would replace the Lab page and its unsaved form.
        if (judge_navigation(utf8(uri.get()), context.scheme, context.host) != NavigationVerdict::kAllow) {
          args->put_Cancel(TRUE);
        }
        return S_OK;
      });
  EventRegistrationToken token{};
  HRESULT result = view->add_NavigationStarting(navigation.get(), &token);
  if (FAILED(result)) return result;
  result = view->add_FrameNavigationStarting(navigation.get(), &token);
  if (FAILED(result)) return result;

  auto new_window = make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
      IID_ICoreWebView2NewWindowRequestedEventHandler,
      [&context](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
        // Handled with no window given: window.open answers null.
        args->put_Handled(TRUE);
        CoTaskString uri;
        BOOL user_initiated = FALSE;
        args->get_Uri(uri.put());
        args->get_IsUserInitiated(&user_initiated);
        if (const auto url = new_window_outside_url(utf8(uri.get()), user_initiated != FALSE)) {
          ShellExecuteW(context.window, L"open", wide(*url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        }
        return S_OK;
      });
  result = view->add_NewWindowRequested(new_window.get(), &token);
  if (FAILED(result)) return result;
  return guard_context_menu(view);
}

}  // namespace nemra::windows
