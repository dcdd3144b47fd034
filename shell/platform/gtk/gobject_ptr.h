#pragma once

// Owning handles for GLib and GObject allocations, so every early return
// releases what was taken and no callback has to remember to free.

#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <utility>

namespace nemra::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

/// Holds one reference to a GObject; releases it with g_object_unref.
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

/// Takes over a reference the caller already owns (a "transfer full" result).
template <typename T>
GObjectPtr<T> adopt(T* object) {
  return GObjectPtr<T>(object);
}

/// Adds a reference to a borrowed object ("transfer none") and holds it.
template <typename T>
GObjectPtr<T> retain(T* object) {
  return GObjectPtr<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

struct GFreeDeleter {
  void operator()(gpointer memory) const { g_free(memory); }
};

/// A string or buffer allocated by GLib; released with g_free.
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

struct GStrvDeleter {
  void operator()(gchar** strings) const { g_strfreev(strings); }
};

/// A NULL-terminated string array allocated by GLib; released with g_strfreev.
using GStrvPtr = std::unique_ptr<gchar*, GStrvDeleter>;

struct GBytesDeleter {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};

/// One reference to immutable bytes; released with g_bytes_unref.
using GBytesPtr = std::unique_ptr<GBytes, GBytesDeleter>;

struct GUriDeleter {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};

/// A parsed URI; released with g_uri_unref.
using GUriPtr = std::unique_ptr<GUri, GUriDeleter>;

/// Collects a GError out-parameter: `GErrorSlot error; f(..., error.out());`
/// The error (if any) is freed when the slot goes out of scope.
class GErrorSlot {
 public:
  GError** out() { return &error_; }
  explicit operator bool() const { return error_ != nullptr; }
  const char* message() const { return error_ ? error_->message : ""; }
  ~GErrorSlot() {
    if (error_) g_error_free(error_);
  }
  GErrorSlot() = default;
  GErrorSlot(const GErrorSlot&) = delete;
  GErrorSlot& operator=(const GErrorSlot&) = delete;

 private:
  GError* error_ = nullptr;
};

}  // namespace nemra::gtk
