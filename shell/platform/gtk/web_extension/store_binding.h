#pragma once

// The native file's page binding: window.NemraRecordStore, one small object
// of functions in the page's main world over the store file (record_store.h).
// Text crosses as UTF-8 bytes in a Uint8Array, because JavaScriptCore's
// string conversion would copy every character of a multi-megabyte document
// twice: a write's bytes are read in place, a read's are copied once into a
// new Uint8Array (an ArrayBuffer over native memory is refused by the engine).

#include <jsc/jsc.h>

#include <functional>
#include <string>

#include "record_store.h"

namespace nemra::gtk {

/// Everything the page object reaches; owned by the extension for the life
/// of the web process.
struct StoreAccess {
  nemra::RecordStore* store = nullptr;  ///< null when no store could be opened
  nemra::OpenReport report;             ///< how the store was found at open
  std::string folder;                   ///< the data folder, for its free space
  std::function<void()> wrote;          ///< called after every successful write
};

/// Creates the page object in `context`:
///   get(key)             → a new Uint8Array holding a copy of the value's UTF-8 bytes, or null
///   set(key, Uint8Array) → undefined; the bytes are on disk when it returns
///   remove(key)          → undefined
///   keys()               → [key, …]
///   version()            → number that changes after any committed write
///   usage()              → { bytes, free }  (free: bytes the folder's disk has left, or -1)
///   state()              → { state: "ready"|"read-only"|"moved-aside"|"unavailable",
///                            error, detail, movedTo, movedIn }
///   setMany([[key, Uint8Array], …]) → undefined; every key in one transaction, all or none
///   moveIn([[key, Uint8Array], …]) → undefined; setMany() with the move-in mark in the same transaction
/// Every failure throws an Error whose name says why ("DiskFullError",
/// "ReadOnlyError", "DamagedStoreError", "StoreUnavailableError", …); a
/// failed write leaves every stored value as it was. `access` must outlive
/// the context. Returns a new reference.
JSCValue* create_store_object(JSCContext* context, StoreAccess* access);

}  // namespace nemra::gtk
