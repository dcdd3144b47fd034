/*
 * Exposes a native Record store to page JavaScript as one object of functions, each a variadic JSC
 * function whose user data is a heap Bound pairing a handler with the shared StoreAccess. dispatch
 * unpacks that pair and runs the handler with the current JSC context. Handlers check their
 * arguments first, then either serve reads from the earlier copy while earlier_only is set or pass
 * the usable/writable checks before calling the store. Every failure throws a named Error through
 * fail and returns undefined; each successful write then calls access->wrote. Written bytes are
 * read in place from the Uint8Array, read bytes are copied into a new one.
 */
#include "store_binding.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "gobject_ptr.h"

namespace nemra::gtk {
namespace {

using Handler = JSCValue* (*)(JSCContext*, GPtrArray*, StoreAccess*);

// One page function: its handler and the access it works on.
struct Bound {
  Handler handler;
  // Not owned: free_bound deletes only the Bound, and the StoreAccess must outlive the context.
  StoreAccess* access;
};

JSCValue* undefined(JSCContext* context) { return jsc_value_new_undefined(context); }

// The error's name is always fault_name(fault); the message is detail, or the name again when
// detail is empty. It returns undefined so a handler can end with `return fail(...)`.
JSCValue* fail(JSCContext* context, StoreFault fault, std::string_view detail) {
  const std::string name(fault_name(fault));
  const std::string message(detail.empty() ? name : std::string(detail));
  jsc_context_throw_with_name(context, name.c_str(), message.c_str());
  return undefined(context);
}

JSCValue* fail(JSCContext* context, const StoreError& error) { return fail(context, error.fault, error.detail); }

// A missing argument yields null rather than reading past the array, so key_of or bytes_of reject
// it as a wrong type.
JSCValue* argument(GPtrArray* args, guint index) {
  return args && index < args->len ? static_cast<JSCValue*>(g_ptr_array_index(args, index)) : nullptr;
}

// Only real JS strings pass; a number or object key is refused, not coerced.
std::optional<std::string> key_of(JSCValue* value) {
  if (!value || !jsc_value_is_string(value)) return std::nullopt;
  GCharPtr text(jsc_value_to_string(value));
  if (!text) return std::nullopt;
  return std::string(text.get());
}

// The bytes of a Uint8Array, in place: valid until JavaScript runs again.
std::optional<std::span<const char>> bytes_of(JSCValue* value) {
  // Only Uint8Array is accepted; other typed arrays over the same bytes, such as Int8Array, are
  // refused.
  if (!value || !jsc_value_is_typed_array(value) || jsc_value_typed_array_get_type(value) != JSC_TYPED_ARRAY_UINT8) {
    return std::nullopt;
  }
  gsize length = 0;
  const auto* data = static_cast<const char*>(jsc_value_typed_array_get_data(value, &length));
  // An empty array may report no data pointer; an empty literal stands in so the span never pairs
  // null with a length.
  return std::span<const char>(data ? data : "", data ? length : 0);
}

JSCValue* new_bytes(JSCContext* context, std::string_view value) {
  JSCValue* array = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, value.size());
  // Skipped for an empty value, where the new array's data pointer may be null.
  if (!value.empty()) std::memcpy(jsc_value_typed_array_get_data(array, nullptr), value.data(), value.size());
  return array;
}

// While the earlier copy stands in for a store that could not take it, a
// write fails with the move-in's reason.
bool writable(JSCContext* context, StoreAccess* access) {
  if (!access->earlier_only) return true;
  fail(context, *access->earlier_only);
  return false;
}

// Without a store every operation fails the same way, with why it could not
// be opened.
bool usable(JSCContext* context, StoreAccess* access) {
  // Even when the open report names no fault, the page gets a named error: kUnavailable with a
  // generic detail replaces the empty ones.
  if (access->store) return true;
  const StoreError& why = access->report.error;
  fail(context, why.fault == StoreFault::kNone ? StoreFault::kUnavailable : why.fault,
       why.detail.empty() ? "the Record store could not be opened" : why.detail);
  return false;
}

JSCValue* get(JSCContext* context, GPtrArray* args, StoreAccess* access) {
  const auto key = key_of(argument(args, 0));
  if (!key) return fail(context, StoreFault::kInput, "the key must be a string");
  // While the earlier copy stands in, reads never touch the store; a linear scan returns the first
  // matching entry, or null.
  if (access->earlier_only) {
    for (const StoreEntry& entry : access->earlier) {
      if (entry.key == *key) return new_bytes(context, entry.value);
    }
    return jsc_value_new_null(context);
  }
  if (!usable(context, access)) return undefined(context);
  std::string value;
  bool found = false;
  // found tells a missing key (null) apart from a stored empty value (an empty Uint8Array).
  if (auto error = access->store->get(*key, value, found)) return fail(context, *error);
  if (!found) return jsc_value_new_null(context);
  return new_bytes(context, value);
}

JSCValue* set(JSCContext* context, GPtrArray* args, StoreAccess* access) {
  const auto key = key_of(argument(args, 0));
  if (!key) return fail(context, StoreFault::kInput, "the key must be a string");
  const auto bytes = bytes_of(argument(args, 1));
  if (!bytes) return fail(context, StoreFault::kInput, "the value must be a Uint8Array");
  // Arguments are checked before the store state, so an input error wins; writable comes before
  // usable, so the move-in's reason is reported even when no store is open.
  if (!writable(context, access) || !usable(context, access)) return undefined(context);
  if (auto error = access->store->set(*key, *bytes)) return fail(context, *error);
  // Runs only after the store reports success, never for a refused or failed write.
  if (access->wrote) access->wrote();
  return undefined(context);
}

JSCValue* remove(JSCContext* context, GPtrArray* args, StoreAccess* access) {
  const auto key = key_of(argument(args, 0));
  if (!key) return fail(context, StoreFault::kInput, "the key must be a string");
  if (!writable(context, access) || !usable(context, access)) return undefined(context);
  if (auto error = access->store->remove(*key)) return fail(context, *error);
  if (access->wrote) access->wrote();
  return undefined(context);
}

// The names are handed to JSC as a null-terminated list of C strings, which must end with the
// pushed nullptr.
JSCValue* keys(JSCContext* context, GPtrArray*, StoreAccess* access) {
  std::vector<std::string> names;
  if (access->earlier_only) {
    for (const StoreEntry& entry : access->earlier) names.push_back(entry.key);
  } else {
    if (!usable(context, access)) return undefined(context);
    if (auto error = access->store->keys(names)) return fail(context, *error);
  }
  std::vector<const char*> list;
  for (const std::string& name : names) list.push_back(name.c_str());
  list.push_back(nullptr);
  return jsc_value_new_array_from_strv(context, list.data());
}

JSCValue* version(JSCContext* context, GPtrArray*, StoreAccess* access) {
  // The earlier copy never changes while it stands in.
  if (access->earlier_only) return jsc_value_new_number(context, 0);
  // Without an open store the version is 0, the same number the earlier copy reports.
  return jsc_value_new_number(context, access->store ? static_cast<double>(access->store->version()) : 0);
}

void set_number(JSCValue* object, const char* name, double number) {
  auto value = adopt(jsc_value_new_number(jsc_value_get_context(object), number));
  jsc_value_object_set_property(object, name, value.get());
}

void set_string(JSCValue* object, const char* name, std::string_view text) {
  const std::string copy(text);
  auto value = adopt(jsc_value_new_string(jsc_value_get_context(object), copy.c_str()));
  jsc_value_object_set_property(object, name, value.get());
}

JSCValue* usage(JSCContext* context, GPtrArray*, StoreAccess* access) {
  std::uint64_t bytes = 0;
  if (access->earlier_only) {
    // Counts key and value bytes only, with no per-entry overhead: a key "ab" with a 3-byte value
    // counts 5.
    for (const StoreEntry& entry : access->earlier) bytes += entry.key.size() + entry.value.size();
  } else {
    if (!usable(context, access)) return undefined(context);
    if (auto error = access->store->bytes_used(bytes)) return fail(context, *error);
  }
  std::error_code error;
  // space() reports on the disk holding the data folder; its failure becomes free: -1 rather than
  // a thrown error.
  const std::filesystem::space_info space = std::filesystem::space(access->folder, error);
  JSCValue* result = jsc_value_new_object(context, nullptr, nullptr);
  set_number(result, "bytes", static_cast<double>(bytes));
  set_number(result, "free", error ? -1 : static_cast<double>(space.available));
  return result;
}

// Never throws, even without a store, so the page can always learn why the other functions fail.
JSCValue* state(JSCContext* context, GPtrArray*, StoreAccess* access) {
  const OpenReport& report = access->report;
  JSCValue* result = jsc_value_new_object(context, nullptr, nullptr);
  set_string(result, "state", open_state_name(report.state));
  // No fault gives an empty error string rather than the name of kNone.
  set_string(result, "error", report.error.fault == StoreFault::kNone ? "" : fault_name(report.error.fault));
  set_string(result, "detail", report.error.detail);
  set_string(result, "movedTo", report.moved_to.string());
  auto moved = adopt(jsc_value_new_boolean(context, access->store && access->store->moved_in()));
  jsc_value_object_set_property(result, "movedIn", moved.get());
  set_number(result, "format", report.format);
  set_string(result, "writtenBy", report.written_by);
  set_string(result, "unknownColumn", report.unknown_column);
  // moveIn is present only when this start's move-in was due, that is, when the outcome text is
  // non-empty.
  if (!access->move_in_outcome.empty()) {
    auto move = adopt(jsc_value_new_object(context, nullptr, nullptr));
    set_string(move.get(), "outcome", access->move_in_outcome);
    set_number(move.get(), "count", static_cast<double>(access->move_in_count));
    set_string(move.get(), "error", access->move_in_error);
    jsc_value_object_set_property(result, "moveIn", move.get());
  }
  return result;
}

// Returns the earlier copy whether or not it still stands in; the temporaries are adopted so each
// drops its own reference once placed in its array, and release hands the list's reference to the
// caller.
JSCValue* earlier_copy(JSCContext* context, GPtrArray*, StoreAccess* access) {
  auto list = adopt(jsc_value_new_array(context, G_TYPE_NONE));
  guint index = 0;
  for (const StoreEntry& entry : access->earlier) {
    auto pair = adopt(jsc_value_new_array(context, G_TYPE_NONE));
    auto key = adopt(jsc_value_new_string(context, entry.key.c_str()));
    auto bytes = adopt(new_bytes(context, entry.value));
    jsc_value_object_set_property_at_index(pair.get(), 0, key.get());
    jsc_value_object_set_property_at_index(pair.get(), 1, bytes.get());
    jsc_value_object_set_property_at_index(list.get(), index++, pair.get());
  }
  return list.release();
}

// [[key, Uint8Array], …] → entries, or nullopt after throwing.
std::optional<std::vector<StoreEntry>> entries_of(JSCContext* context, JSCValue* list) {
  if (!list || !jsc_value_is_array(list)) {
    fail(context, StoreFault::kInput, "expected a list of entries");
    return std::nullopt;
  }
  auto length_value = adopt(jsc_value_object_get_property(list, "length"));
  const auto length = static_cast<guint>(jsc_value_to_int32(length_value.get()));
  std::vector<StoreEntry> entries;
  // The whole list is parsed before anything is written, so the first bad entry throws and leaves
  // the store untouched.
  for (guint i = 0; i < length; ++i) {
    auto pair = adopt(jsc_value_object_get_property_at_index(list, i));
    auto key_value = adopt(jsc_value_object_get_property_at_index(pair.get(), 0));
    auto bytes_value = adopt(jsc_value_object_get_property_at_index(pair.get(), 1));
    const auto key = key_of(key_value.get());
    const auto bytes = bytes_of(bytes_value.get());
    if (!key || !bytes) {
      fail(context, StoreFault::kInput, "each entry must be [string, Uint8Array]");
      return std::nullopt;
    }
    // Copied: reading the next entry runs JavaScript, which may move the bytes.
    entries.push_back(StoreEntry{*key, std::string(bytes->data(), bytes->size())});
  }
  return entries;
}

// move_in and set_all both get the full parsed list; which one runs depends only on mark_moved_in.
JSCValue* write_entries(JSCContext* context, GPtrArray* args, StoreAccess* access, bool mark_moved_in) {
  auto entries = entries_of(context, argument(args, 0));
  if (!entries) return undefined(context);
  if (!writable(context, access) || !usable(context, access)) return undefined(context);
  auto error = mark_moved_in ? access->store->move_in(*entries) : access->store->set_all(*entries);
  if (error) return fail(context, *error);
  if (access->wrote) access->wrote();
  return undefined(context);
}

JSCValue* set_many(JSCContext* context, GPtrArray* args, StoreAccess* access) {
  return write_entries(context, args, access, false);
}

JSCValue* move_in(JSCContext* context, GPtrArray* args, StoreAccess* access) {
  return write_entries(context, args, access, true);
}

JSCValue* dispatch(GPtrArray* args, gpointer data) {
  const auto* bound = static_cast<const Bound*>(data);
  // The variadic callback receives no context, so the one currently running the call is fetched
  // here.
  JSCContext* context = jsc_context_get_current();
  return bound->handler(context, args, bound->access);
}

// Destroy notify for each function's user data, run when JSC frees the function.
void free_bound(gpointer data) { delete static_cast<Bound*>(data); }

}  // namespace

JSCValue* create_store_object(JSCContext* context, StoreAccess* access) {
  static constexpr struct {
    const char* name;
    Handler handler;
  } kFunctions[] = {
      {"get", get},         {"set", set},     {"remove", remove}, {"keys", keys},
      {"version", version}, {"usage", usage}, {"state", state},   {"moveIn", move_in},
      {"setMany", set_many}, {"earlierCopy", earlier_copy},
  };
  // Not adopted: this reference is the one returned to the caller.
  JSCValue* object = jsc_value_new_object(context, nullptr, nullptr);
  for (const auto& entry : kFunctions) {
    // Each function gets its own Bound, since free_bound deletes it when that function alone is
    // freed.
    auto function = adopt(jsc_value_new_function_variadic(context, entry.name, G_CALLBACK(dispatch),
                                                          new Bound{entry.handler, access}, free_bound,
                                                          JSC_TYPE_VALUE));
    // Neither writable nor configurable: a script cannot swap a function for its own.
    jsc_value_object_define_property_data(object, entry.name, JSC_VALUE_PROPERTY_ENUMERABLE, function.get());
  }
  return object;
}

}  // namespace nemra::gtk
