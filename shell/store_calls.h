#pragma once

// The Record store as a host object that speaks text: every call takes its
// arguments as UTF-8 strings and answers one JSON document. WebView2's
// synchronous host-object proxy carries strings between the page and the
// host faithfully, but neither byte arrays nor plain objects, and it turns a
// failure into an exception whose name the page cannot choose; so the
// answer itself says what failed, in the names the GTK host's page object
// throws, and the page's store backend throws them.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "record_store.h"

namespace nemra {

/// Everything the host object reaches; owned by the host for the window's life.
struct StoreHost {
  RecordStore* store = nullptr;  ///< null when no store could be opened
  OpenReport report;             ///< how the store was found at open
  std::string folder;            ///< the data folder (UTF-8), for its free space
  std::function<void()> wrote;   ///< called after every successful write
};

/// The names the host object answers to, in the order of their call ids.
inline constexpr std::string_view kStoreMethods[] = {
    "get", "set", "remove", "keys", "version", "usage", "state", "setMany", "moveIn",
};

/// Runs one call of the page's store object and answers JSON text:
///   {"value": …} on success, where the value is
///     get(key)            → the stored text, or null
///     set(key, text)      → null; the text is on disk when the call returns
///     remove(key)         → null
///     keys()              → ["key", …]
///     version()           → a number that changes after any committed write
///     usage()             → {"bytes": n, "free": n}  (free: -1 when unknown)
///     state()             → {"state": "ready"|"read-only"|"moved-aside"|"unavailable",
///                            "error", "detail", "movedTo", "movedIn"}
///     setMany(entries)    → null; `entries` is JSON text [["key", "text"], …],
///                           every key in one transaction, all or none
///     moveIn(entries)     → setMany() with the move-in mark in the same transaction
///   {"error": "DiskFullError", "detail": "…"} on failure (fault_name()),
///   where a failed write has left every stored value as it was.
/// Arguments that are missing, not text, not well-formed UTF-8 or (for
/// entries) not that exact JSON shape fail as "StoreInputError" before the
/// store is touched; a stored value that is not UTF-8 fails as
/// "DamagedStoreError" rather than reach the page changed. An unknown
/// method fails as "StoreInputError". Never throws except std::bad_alloc.
std::string call_store(StoreHost& host, std::string_view method, std::span<const std::string> args);

/// True when `text` is well-formed UTF-8 (no surrogates, no overlong forms).
bool is_utf8(std::string_view text);

}  // namespace nemra
