#include "network_fence.h"

#include <glib/gstdio.h>

#include <memory>
#include <string>

#include "gobject_ptr.h"

namespace nemra::gtk {
namespace {

constexpr const char* kRuleListName = "network-fence";

// Block everything, then let the program's own scheme and the local kinds
// of address through. Content rules know no alternation, hence one rule per
// scheme; the scheme is the program's own, made of letters.
std::string rule_list(std::string_view internal_scheme) {
  std::string rules = R"([{"trigger":{"url-filter":".*"},"action":{"type":"block"}})";
  const std::string schemes[] = {std::string(internal_scheme), "blob", "data", "about"};
  for (const std::string& scheme : schemes) {
    rules += R"(,{"trigger":{"url-filter":"^)" + scheme + R"(:"},"action":{"type":"ignore-previous-rules"}})";
  }
  rules += "]";
  return rules;
}

struct PendingFence {
  GObjectPtr<WebKitUserContentManager> content;
  std::function<void()> ready;
};

void on_saved(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingFence> pending(static_cast<PendingFence*>(data));
  GErrorSlot error;
  WebKitUserContentFilter* filter =
      webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, error.out());
  if (filter) {
    webkit_user_content_manager_add_filter(pending->content.get(), filter);
    webkit_user_content_filter_unref(filter);
  }
  pending->ready();
}

}  // namespace

void fence_network(WebKitUserContentManager* content, std::string_view identifier, std::string_view internal_scheme,
                   std::function<void()> ready) {
  const std::string name(identifier);
  GCharPtr folder(g_build_filename(g_get_user_cache_dir(), name.c_str(), "content-rules", nullptr));
  g_mkdir_with_parents(folder.get(), 0700);
  auto store = adopt(webkit_user_content_filter_store_new(folder.get()));
  const std::string rules = rule_list(internal_scheme);
  GBytesPtr source(g_bytes_new(rules.data(), rules.size()));
  auto* pending = new PendingFence{retain(content), std::move(ready)};
  webkit_user_content_filter_store_save(store.get(), kRuleListName, source.get(), nullptr, on_saved, pending);
}

}  // namespace nemra::gtk
