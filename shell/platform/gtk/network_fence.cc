#include "network_fence.h"

#include <glib/gstdio.h>

#include <cstdint>
#include <cstdio>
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

// The compiled list is kept under a name that its rules decide, so a start
// loads what an earlier start compiled (compiling costs tens of
// milliseconds before the first page may load) and rules that changed are
// never answered by an old list. FNV-1a: stable across builds and runs.
std::string stored_name(const std::string& rules) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char byte : rules) {
    hash ^= byte;
    hash *= 1099511628211ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return std::string(kRuleListName) + "-" + hex;
}

struct PendingFence {
  GObjectPtr<WebKitUserContentManager> content;
  GObjectPtr<WebKitUserContentFilterStore> store;
  std::string name;
  std::string rules;
  std::function<void()> ready;
};

// Adds `filter` (when there is one, taking its reference) and lets the
// first page load.
void fence_with(const PendingFence& pending, WebKitUserContentFilter* filter) {
  if (filter) {
    webkit_user_content_manager_add_filter(pending.content.get(), filter);
    webkit_user_content_filter_unref(filter);
  }
  pending.ready();
}

void on_saved(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingFence> pending(static_cast<PendingFence*>(data));
  GErrorSlot error;
  fence_with(*pending,
             webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, error.out()));
}

void on_loaded(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingFence> pending(static_cast<PendingFence*>(data));
  GErrorSlot error;
  WebKitUserContentFilter* filter =
      webkit_user_content_filter_store_load_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, error.out());
  if (filter) {
    fence_with(*pending, filter);
    return;
  }
  // Not compiled yet, or unreadable: compile it now.
  GBytesPtr rules(g_bytes_new(pending->rules.data(), pending->rules.size()));
  WebKitUserContentFilterStore* store = pending->store.get();
  const std::string name = pending->name;
  webkit_user_content_filter_store_save(store, name.c_str(), rules.get(), nullptr, on_saved, pending.release());
}

}  // namespace

void fence_network(WebKitUserContentManager* content, std::string_view identifier, std::string_view internal_scheme,
                   std::function<void()> ready) {
  const std::string folder_name(identifier);
  GCharPtr folder(g_build_filename(g_get_user_cache_dir(), folder_name.c_str(), "content-rules", nullptr));
  g_mkdir_with_parents(folder.get(), 0700);
  auto store = adopt(webkit_user_content_filter_store_new(folder.get()));
  std::string rules = rule_list(internal_scheme);
  std::string name = stored_name(rules);
  WebKitUserContentFilterStore* kept = store.get();
  auto* pending = new PendingFence{retain(content), std::move(store), name, std::move(rules), std::move(ready)};
  webkit_user_content_filter_store_load(kept, name.c_str(), nullptr, on_loaded, pending);
}

}  // namespace nemra::gtk
