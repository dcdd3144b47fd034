// The web-process extension that gives the program's own pages the Record
// store's native file, through its page binding (store_binding.h). WebKit loads it into every web process with the initialisation data
// the host sets: (store file, internal scheme, internal host). The store is
// opened once per process, when the first page of the internal origin
// starts; a page of any other address never sees the object.
//
// At that open the engine's earlier copy is moved in when it is due (the
// store has no move-in mark yet); a store that cannot take it stands aside:
// the page reads the earlier copy and every write fails with the reason.
// After an unclean end the full integrity check runs on another thread; a
// file that fails it is set aside as a damaged file found at open is, and
// the page starts again to say so. At the program's end the host asks the
// extension to close the store, which folds the log into the file.

#include <webkit2/webkit-web-extension.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine_copy.h"
#include "gobject_ptr.h"
#include "internal_origin.h"
#include "record_store.h"
#include "store_binding.h"
#include "store_messages.h"

namespace nemra::gtk {
namespace {

constexpr const char* kObjectName = "NemraRecordStore";
// A write is safe in the log as soon as it returns; folding the log back
// into the file waits for a quiet moment so that it never delays a save.
constexpr guint kCheckpointDelaySeconds = 2;
// Only the page's own keys are taken from the engine's earlier copy.
constexpr std::string_view kPageKeyPrefix = "nemra.ezcad2.";

struct Extension {
  std::string store_file;
  std::string scheme;
  std::string host;
  bool opened = false;
  std::unique_ptr<RecordStore> store;
  StoreAccess access;
  guint checkpoint_source = 0;
  GThread* check = nullptr;  // the full integrity check, while it runs
  GObjectPtr<JSCContext> page;  // the latest internal page's script context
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

void schedule_checkpoint();

gboolean checkpoint_now(gpointer) {
  Extension& self = extension();
  self.checkpoint_source = 0;
  // Nothing is folded into a file before the check under way has passed it.
  if (self.check) {
    schedule_checkpoint();
    return G_SOURCE_REMOVE;
  }
  if (self.store) self.store->checkpoint();
  return G_SOURCE_REMOVE;
}

void schedule_checkpoint() {
  Extension& self = extension();
  if (self.checkpoint_source) g_source_remove(self.checkpoint_source);
  self.checkpoint_source = g_timeout_add_seconds(kCheckpointDelaySeconds, checkpoint_now, nullptr);
}

std::filesystem::path data_folder() { return std::filesystem::path(extension().store_file).parent_path(); }

// Reads the engine's earlier copy into the page's access; its failure, if
// the copy is there but could not be read.
std::optional<StoreError> read_earlier() {
  Extension& self = extension();
  bool present = false;
  std::error_code ignored;
  const std::filesystem::path scratch = std::filesystem::temp_directory_path(ignored);
  return read_engine_copy(engine_copy_file(data_folder(), self.scheme, self.host), scratch, kPageKeyPrefix,
                          self.access.earlier, present);
}

// The first start with the program's store takes the earlier copy in: all
// keys in one transaction, each read back byte for byte, with the mark.
// Until that has succeeded the store stands aside, so that nothing written
// now could later be overwritten by the earlier copy, or claim a success
// the store does not hold.
void move_in_when_due() {
  Extension& self = extension();
  StoreAccess& access = self.access;
  const OpenState state = access.report.state;
  if (state == OpenState::kMovedAside) {
    // Not taken in (see RecordStore::open); kept at hand for the page's offer.
    // Said even when the mark could not be written (a full disk), so that
    // the page never tries a move-in of its own.
    read_earlier();
    if (self.store && !self.store->moved_in()) access.move_in_outcome = "none";
    return;
  }
  if (state == OpenState::kNewer || (self.store && self.store->moved_in())) return;
  std::optional<StoreError> unread = read_earlier();
  if (unread && unread->fault == StoreFault::kDamaged) {
    // A copy the engine itself could not read holds nothing to take in; the
    // file stays where it is, untouched.
    access.earlier.clear();
    unread.reset();
  }
  auto stand_aside = [&](StoreError why) {
    access.move_in_outcome = "failed";
    access.move_in_count = access.earlier.size();
    access.move_in_error = std::string(fault_name(why.fault));
    access.earlier_only = std::move(why);
  };
  if (unread) return stand_aside(std::move(*unread));
  if (state == OpenState::kReady && self.store) {
    if (auto failed = self.store->move_in(access.earlier)) {
      // Nothing was marked: the next start tries again. With nothing to
      // take in, the store is used as it is (a write fails on its own
      // if the disk is full).
      if (!access.earlier.empty()) return stand_aside(std::move(*failed));
    }
    access.move_in_outcome = access.earlier.empty() ? "none" : "copied";
    access.move_in_count = access.earlier.size();
    access.earlier.clear();
    return;
  }
  // Read-only or unavailable: the earlier copy is all there is to read.
  if (!access.earlier.empty()) {
    StoreError why = access.report.error;
    if (why.fault == StoreFault::kNone) why = StoreError{StoreFault::kUnavailable, "the store could not be opened"};
    stand_aside(std::move(why));
  }
}

void reload_page() {
  Extension& self = extension();
  if (!self.page) return;
  auto result = adopt(jsc_context_evaluate(self.page.get(), "location.reload()", -1));
}

gboolean after_full_check(gpointer) {
  Extension& self = extension();
  // The store was closed at the program's end meanwhile (close_store()).
  if (!self.check) return G_SOURCE_REMOVE;
  auto* found = static_cast<std::optional<StoreError>*>(g_thread_join(self.check));
  self.check = nullptr;
  std::unique_ptr<std::optional<StoreError>> result(found);
  if (!*result || (*result)->fault != StoreFault::kDamaged || !self.store) return G_SOURCE_REMOVE;
  // Damage the quick check could not see: set aside as at open, and the page
  // starts again on the new store, with the notice.
  self.access.store = nullptr;
  self.store = RecordStore::replace_damaged(std::move(self.store), self.store_file, utc_stamp(), **result,
                                            self.access.report);
  self.access.store = self.store.get();
  self.access.earlier.clear();
  self.access.earlier_only.reset();
  self.access.move_in_outcome.clear();
  if (self.access.report.state == OpenState::kMovedAside) read_earlier();
  reload_page();
  return G_SOURCE_REMOVE;
}

gpointer run_full_check(gpointer) {
  auto* found = new std::optional<StoreError>(RecordStore::full_check(extension().store_file));
  g_idle_add(after_full_check, nullptr);
  return found;
}

void open_once() {
  Extension& self = extension();
  if (self.opened) return;
  self.opened = true;
  self.store = RecordStore::open(self.store_file, utc_stamp(), self.access.report);
  self.access.store = self.store.get();
  self.access.folder = data_folder().string();
  self.access.wrote = schedule_checkpoint;
  move_in_when_due();
  if (self.store && self.access.report.unclean && !self.store->read_only()) {
    self.check = g_thread_new("nemra-full-check", run_full_check, nullptr);
  }
}

// The program's end: the log is folded into the file and the store closed.
// A write the page tries afterwards fails; the window is already gone.
void close_store() {
  Extension& self = extension();
  if (self.check) {
    // The check holds a connection of its own; the log can be removed only
    // once it is closed.
    auto* found = static_cast<std::optional<StoreError>*>(g_thread_join(self.check));
    self.check = nullptr;
    delete found;
  }
  if (self.checkpoint_source) g_source_remove(self.checkpoint_source);
  self.checkpoint_source = 0;
  self.access.store = nullptr;
  self.store.reset();
  self.access.report.state = OpenState::kUnavailable;
  self.access.report.error = StoreError{StoreFault::kUnavailable, "the store was closed at the program's end"};
}

gboolean on_user_message(WebKitWebPage*, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), kCloseStoreMessage) != 0) return FALSE;
  close_store();
  webkit_user_message_send_reply(message, webkit_user_message_new(kCloseStoreMessage, nullptr));
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame, gpointer) {
  Extension& self = extension();
  if (!webkit_frame_is_main_frame(frame)) return;
  const gchar* uri = webkit_frame_get_uri(frame);
  if (!uri || !is_internal_address(uri, self.scheme, self.host)) return;
  auto context = adopt(webkit_frame_get_js_context_for_script_world(frame, world));
  if (!context) return;
  self.page = retain(context.get());
  open_once();
  auto global = adopt(jsc_context_get_global_object(context.get()));
  auto object = adopt(create_store_object(context.get(), &self.access));
  jsc_value_object_define_property_data(global.get(), kObjectName, JSC_VALUE_PROPERTY_ENUMERABLE, object.get());
}

}  // namespace
}  // namespace nemra::gtk

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* web_extension,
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
  g_signal_connect(web_extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
