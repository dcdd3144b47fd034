#pragma once

// The native file's page binding: window.NemraRecordStore, one small object
// of functions in the page's main world over the store file (record_store.h).
// Text crosses as UTF-8 bytes in a Uint8Array, because JavaScriptCore's
// string conversion would copy every character of a multi-megabyte document
// twice: a write's bytes are read in place, a read's are copied once into a
// new Uint8Array (an ArrayBuffer over native memory is refused by the engine).

#include <jsc/jsc.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "record_store.h"

namespace nemra::gtk {

/// Everything the page object reaches; owned by the extension for the life
/// of the web process.
struct StoreAccess {
  nemra::RecordStore* store = nullptr;  ///< null when no store could be opened
  nemra::OpenReport report;             ///< how the store was found at open
  std::string folder;                   ///< the data folder, for its free space
  std::function<void()> wrote;          ///< called after every successful write
  /// The engine's earlier copy, as read at open (empty when there is none,
  /// or when the store had taken it in before).
  std::vector<nemra::StoreEntry> earlier;
  /// Set while the earlier copy could not be moved in: the page reads from
  /// `earlier`, and every write fails with this reason, so that no save
  /// claims a success the store does not hold.
  std::optional<nemra::StoreError> earlier_only;
  /// What this start's move-in did: "" (none was due), "none", "copied" or
  /// "failed"; how many keys; the failure's name.
  std::string move_in_outcome;
  std::size_t move_in_count = 0;
  std::string move_in_error;
};

/// Creates the page object in `context`:
///   get(key)             → a new Uint8Array holding a copy of the value's UTF-8 bytes, or null
///   set(key, Uint8Array) → undefined; the bytes are on disk when it returns
///   remove(key)          → undefined
///   keys()               → [key, …]
///   version()            → number that changes after any committed write
///   usage()              → { bytes, free }  (free: bytes the folder's disk has left, or -1)
///   state()              → { state: "ready"|"read-only"|"moved-aside"|"unavailable"|"newer",
///                            error, detail, movedTo, movedIn, format, writtenBy, unknownColumn,
///                            moveIn: { outcome, count, error } (when this start's move-in was due) }
///   earlierCopy()        → [[key, Uint8Array], …]: the engine's earlier copy, read-only
///   setMany([[key, Uint8Array], …]) → undefined; every key in one transaction, all or none
///   moveIn([[key, Uint8Array], …]) → undefined; setMany() with the move-in mark in the same transaction
/// Every failure throws an Error whose name says why ("DiskFullError",
/// "ReadOnlyError", "DamagedStoreError", "StoreUnavailableError", …); a
/// failed write leaves every stored value as it was. `access` must outlive
/// the context. Returns a new reference.
JSCValue* create_store_object(JSCContext* context, StoreAccess* access);

}  // namespace nemra::gtk
