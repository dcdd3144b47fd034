#include "scheme_handler.h"

#include <gio/gio.h>

#include <memory>
#include <span>
#include <string>
#include <utility>

#include "gobject_ptr.h"
#include "internal_origin.h"
#include "page_response.h"
#include "resolver.h"

namespace nemra::gtk {
namespace {

// Lives as long as the scheme registration (freed by WebKit's destroy notify).
struct PageServer {
  std::string scheme;
  std::string host;
  std::span<const PageEntry> pages;
};

GQuark scheme_error_quark() { return g_quark_from_static_string("nemra-page-scheme"); }

void finish_with_error(WebKitURISchemeRequest* request, const char* message) {
  GError* error = g_error_new_literal(scheme_error_quark(), 404, message);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// WebKit hands every address of the scheme to us, whatever its host, port
// or user info. Only the internal origin is ours: pages served under any
// other would open an empty Record store and look like lost records.
bool is_for_internal_origin(WebKitURISchemeRequest* request, const PageServer& server) {
  const gchar* uri = webkit_uri_scheme_request_get_uri(request);
  return uri && is_internal_address(uri, server.scheme, server.host);
}

void free_string(gpointer text) { delete static_cast<std::string*>(text); }

void answer_page(WebKitURISchemeRequest* request, ResolvedPage page) {
  // The stream reads straight from the decompressed body; GBytes owns it.
  auto* body = new std::string(std::move(page.body));
  GBytesPtr bytes(g_bytes_new_with_free_func(body->data(), body->size(), free_string, body));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  const std::string type = content_type_for(page.mime);
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  // Also as a header, so the document sees the same type the view uses.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", type.c_str());
  soup_message_headers_replace(headers, "Content-Security-Policy", page.content_policy.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void on_page_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* server = static_cast<const PageServer*>(data);
  if (!is_for_internal_origin(request, *server)) {
    finish_with_error(request, "Not the internal origin");
    return;
  }
  const gchar* path = webkit_uri_scheme_request_get_path(request);
  ResolvedPage page;
  if (!resolve_request(server->pages, path ? path : "", page)) {
    finish_with_error(request, "The page set is damaged");
    return;
  }
  answer_page(request, std::move(page));
}

void free_server(gpointer data) { delete static_cast<PageServer*>(data); }

}  // namespace

void register_page_scheme(WebKitWebContext* context, const platform::HostConfig& config) {
  const std::string scheme(config.scheme);
  auto* server = new PageServer{scheme, std::string(config.host), config.pages};
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_page_request, server, free_server);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace nemra::gtk
