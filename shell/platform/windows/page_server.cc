/*
 * Answers the web view's resource requests from the config's page set. Every request raises
 * WebResourceRequested, and answer_request decides from its address. An answer is wrapped in a
 * memory stream and turned into a runtime response.
 */
#include "page_server.h"

#include <shlwapi.h>

#include "com_handler.h"
#include "page_response.h"
#include "wide_text.h"

namespace nemra::windows {

HRESULT serve_pages(ICoreWebView2* view, HostContext& context) {
  // The * filter with every resource context routes each request through the handler below.
  HRESULT result = view->AddWebResourceRequestedFilter(L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  if (FAILED(result)) return result;
  auto handler = make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
      IID_ICoreWebView2WebResourceRequestedEventHandler,
      [&context](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
        ComPtr<ICoreWebView2WebResourceRequest> request;
        if (FAILED(args->get_Request(request.put())) || !request) return S_OK;
        CoTaskString uri;
        if (FAILED(request->get_Uri(uri.put()))) return S_OK;
        const auto answer = answer_request(context.config->pages, utf8(uri.get()), context.scheme, context.host);
        // With no answer no response is set, and the runtime carries on with the request itself.
        if (!answer) return S_OK;
        // The stream holds its own copy of the page.
        ComPtr<IStream> body = ComPtr<IStream>::adopt(SHCreateMemStream(
            reinterpret_cast<const BYTE*>(answer->body.data()), static_cast<UINT>(answer->body.size())));
        // A null stream means SHCreateMemStream could not allocate its copy.
        if (!body) return E_OUTOFMEMORY;
        ComPtr<ICoreWebView2WebResourceResponse> response;
        const HRESULT made = context.environment->CreateWebResourceResponse(
            body.get(), answer->status, wide(answer->reason).c_str(), wide(response_headers(*answer)).c_str(),
            response.put());
        if (FAILED(made)) return made;
        return args->put_Response(response.get());
      });
  EventRegistrationToken token{};
  return view->add_WebResourceRequested(handler.get(), &token);
}

}  // namespace nemra::windows
