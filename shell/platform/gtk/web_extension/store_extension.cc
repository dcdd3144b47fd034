// The web-process extension that gives the program's own pages the Record
// store's native file, through its page binding (store_binding.h). WebKit loads it into every web process with the initialisation data
// the host sets: (store file, internal scheme, internal host). The store is
// opened once per process, when the first page of the internal origin
// starts; a page of any other address never sees the object.

#include <webkit2/webkit-web-extension.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "gobject_ptr.h"
#include "internal_origin.h"
#include "record_store.h"
#include "store_binding.h"

namespace nemra::gtk {
namespace {

constexpr const char* kObjectName = "NemraRecordStore";
// A write is safe in the log as soon as it returns; folding the log back
// into the file waits for a quiet moment so that it never delays a save.
constexpr guint kCheckpointDelaySeconds = 2;

struct Extension {
  std::string store_file;
  std::string scheme;
  std::string host;
  bool opened = false;
  std::unique_ptr<RecordStore> store;
  StoreAccess access;
  guint checkpoint_source = 0;
};

Extension& extension() {
  // Lives as long as the web process; never destroyed, as WebKit never
  // unloads an extension.
  static Extension* instance = new Extension();
  return *instance;
}

std::string utc_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
  return text;
}

gboolean checkpoint_now(gpointer) {
  Extension& self = extension();
  self.checkpoint_source = 0;
  if (self.store) self.store->checkpoint();
  return G_SOURCE_REMOVE;
}

void after_write() {
  Extension& self = extension();
  if (self.checkpoint_source) g_source_remove(self.checkpoint_source);
  self.checkpoint_source = g_timeout_add_seconds(kCheckpointDelaySeconds, checkpoint_now, nullptr);
}

void open_once() {
  Extension& self = extension();
  if (self.opened) return;
  self.opened = true;
  self.store = RecordStore::open(self.store_file, utc_stamp(), self.access.report);
  self.access.store = self.store.get();
  self.access.folder = std::filesystem::path(self.store_file).parent_path().string();
  self.access.wrote = after_write;
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame, gpointer) {
  Extension& self = extension();
  if (!webkit_frame_is_main_frame(frame)) return;
  const gchar* uri = webkit_frame_get_uri(frame);
  if (!uri || !is_internal_address(uri, self.scheme, self.host)) return;
  open_once();
  auto context = adopt(webkit_frame_get_js_context_for_script_world(frame, world));
  if (!context) return;
  auto global = adopt(jsc_context_get_global_object(context.get()));
  auto object = adopt(create_store_object(context.get(), &self.access));
  jsc_value_object_define_property_data(global.get(), kObjectName, JSC_VALUE_PROPERTY_ENUMERABLE, object.get());
}

}  // namespace
}  // namespace nemra::gtk

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension*,
                                                                              const GVariant* data) {
  using namespace nemra::gtk;
  auto* variant = const_cast<GVariant*>(data);
  if (!variant || !g_variant_is_of_type(variant, G_VARIANT_TYPE("(sss)"))) return;
  const gchar* file = nullptr;
  const gchar* scheme = nullptr;
  const gchar* host = nullptr;
  g_variant_get(variant, "(&s&s&s)", &file, &scheme, &host);
  Extension& self = extension();
  self.store_file = file;
  self.scheme = scheme;
  self.host = host;
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
