#include "web_context.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "data_folder.h"
#include "extension_folder.h"
#include "locale_languages.h"
#include "scheme_handler.h"

namespace nemra::gtk {
namespace {

GCharPtr folder_under(const gchar* base, std::string_view identifier) {
  const std::string name(identifier);
  return GCharPtr(g_build_filename(base, name.c_str(), nullptr));
}

// The core's XDG rule; GLib's own answer only when neither XDG_DATA_HOME nor
// the home folder is an absolute path.
GCharPtr data_folder_for(std::string_view identifier) {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  const char* home = g_get_home_dir();
  if (const auto folder = xdg_data_folder(data_home ? data_home : "", home ? home : "", identifier)) {
    return GCharPtr(g_strdup(folder->c_str()));
  }
  return folder_under(g_get_user_data_dir(), identifier);
}

// Used when the locale names no language (LANG=C): left alone, WebKit would
// announce "C" as navigator.language, which Intl rejects as a language tag.
constexpr const char* kUntranslatedLanguage = "en-US";

void apply_system_languages(WebKitWebContext* context) {
  std::vector<std::string> tags = system_language_tags();
  if (tags.empty()) tags.emplace_back(kUntranslatedLanguage);
  std::vector<const gchar*> list;
  for (const std::string& tag : tags) list.push_back(tag.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_preferred_languages(context, list.data());
}

// The pages reach their Record store through a web-process extension; it
// learns the store's file and the one origin allowed to use it from here.
void load_store_extension(WebKitWebContext* context, const platform::HostConfig& config, const gchar* data_folder) {
  const std::string folder = web_extension_folder();
  if (folder.empty()) return;
  webkit_web_context_set_web_extensions_directory(context, folder.c_str());
  const std::string file = record_store_file(data_folder);
  const std::string scheme(config.scheme);
  const std::string host(config.host);
  webkit_web_context_set_web_extensions_initialization_user_data(
      context, g_variant_new("(sss)", file.c_str(), scheme.c_str(), host.c_str()));
}

// The folder the engine keeps local storage in: never its usual one, where
// an earlier version of the program left the user's records.
std::string engine_local_storage_folder(const gchar* data_folder) {
  GCharPtr folder(g_build_filename(data_folder, "engine-storage-after-move", nullptr));
  return folder.get();
}

}  // namespace

std::string data_folder_of(const platform::HostConfig& config) { return data_folder_for(config.identifier).get(); }

GObjectPtr<WebKitWebContext> create_web_context(const platform::HostConfig& config) {
  const GCharPtr data_folder = data_folder_for(config.identifier);
  const GCharPtr cache_folder = folder_under(g_get_user_cache_dir(), config.identifier);
  // The engine's local storage in its usual folder is the earlier copy of
  // the records, which the store's extension reads (without changing it) and
  // moves in. The engine itself is given another folder from the first
  // start on, before the move-in as after it, so that it never opens that
  // copy: on a full disk it deletes a database it cannot open.
  const std::string engine_storage = engine_local_storage_folder(data_folder.get());
  auto data_manager = adopt(webkit_website_data_manager_new("base-data-directory", data_folder.get(),
                                                            "base-cache-directory", cache_folder.get(),
                                                            "local-storage-directory", engine_storage.c_str(), nullptr));
  if (!data_manager) return nullptr;

  auto context = adopt(webkit_web_context_new_with_website_data_manager(data_manager.get()));
  if (!context) return nullptr;
  // A single-page notebook gains nothing from WebKit's large page caches;
  // the smaller model keeps memory low without slowing the one load we do.
  webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  apply_system_languages(context.get());
  register_page_scheme(context.get(), config);
  load_store_extension(context.get(), config, data_folder.get());
  return context;
}

}  // namespace nemra::gtk
