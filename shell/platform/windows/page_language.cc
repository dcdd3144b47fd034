/*
 * Keeps context.language in step with the lang attribute of the top document. The injected script
 * posts a prefixed message when the document is ready and again whenever the attribute changes.
 * The handler drops messages from outside the internal address or without the prefix, maps the
 * rest through language_of_tag, and calls language_changed only when the result differs.
 */
#include "page_language.h"

#include <string>

#include "com_handler.h"
#include "internal_origin.h"
#include "wide_text.h"

namespace nemra::windows {
namespace {

// Runs only in the top window and only when chrome.webview is present. last suppresses repeats, so
// an unchanged attribute posts nothing.
constexpr const wchar_t* kReportScript = LR"js((function () {
  'use strict';
  var webview = window.chrome && window.chrome.webview;
  if (!webview || window !== window.top) return;
  var last = null;
  function report() {
    var root = document.documentElement;
    var tag = root ? String(root.getAttribute('lang') || '') : '';
    if (tag === last) return;
    last = tag;
    webview.postMessage('nemra-lang:' + tag);
  }
  document.addEventListener('DOMContentLoaded', function () {
    report();
    new MutationObserver(report).observe(document.documentElement, { attributes: true, attributeFilter: ['lang'] });
  });
})();)js";

constexpr std::wstring_view kPrefix = L"nemra-lang:";

}  // namespace

HRESULT watch_page_language(ICoreWebView2* view, HostContext& context) {
  HRESULT result = view->AddScriptToExecuteOnDocumentCreated(kReportScript, nullptr);
  if (FAILED(result)) return result;
  auto handler = make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
      IID_ICoreWebView2WebMessageReceivedEventHandler,
      [&context](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
        CoTaskString source;
        args->get_Source(source.put());
        if (!is_internal_address(utf8(source.get()), context.scheme, context.host)) return S_OK;
        CoTaskString message;
        if (FAILED(args->TryGetWebMessageAsString(message.put()))) return S_OK;
        const std::wstring_view text = message.get();
        if (!text.starts_with(kPrefix)) return S_OK;
        // For the message nemra-lang:en-US the tag is the text after the prefix, en-US. An empty
        // attribute sends an empty tag.
        const PageLanguage language = language_of_tag(utf8(text.substr(kPrefix.size())));
        if (language == context.language) return S_OK;
        context.language = language;
        if (context.language_changed) context.language_changed();
        return S_OK;
      });
  EventRegistrationToken token{};
  return view->add_WebMessageReceived(handler.get(), &token);
}

}  // namespace nemra::windows
