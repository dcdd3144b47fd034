#pragma once

// The Record store's native file: the program's own file of records, one row
// per store key, in SQLite. A write returns only once it is on disk (WAL with full
// synchronisation), and a write that fails leaves every stored value as it
// was. Platform-free: its page binding (the GTK web-process extension's
// NemraRecordStore) reaches it from the page, and a WebView2 host object would
// reach it the same way. Opening and recovery are in record_store_open.cc, the
// key operations in record_store.cc.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nemra {

/// The format of the files this program writes, stamped in the file's
/// `PRAGMA user_version`. A file of a higher number was written by a newer
/// version of the program: it is read, never written.
inline constexpr int kStoreFormat = 1;

/// Why an operation of the store failed, in the words the page shows after
/// the failure code (e.g. "[STORAGE_WRITE: DiskFullError]").
enum class StoreFault {
  kNone,
  kDiskFull,      ///< the disk has no room for the write
  kReadOnly,      ///< the file or its folder cannot be written
  kDamaged,       ///< the file is not a store, or fails its integrity check
  kBusy,          ///< another program holds the file locked
  kUnavailable,   ///< the store could not be opened at all
  kInput,         ///< the caller's key or value is not acceptable
  kIo,            ///< any other error of the disk or of SQLite
  kNewer,         ///< the file was written by a newer version: it is only read
};

/// The JavaScript error name for `fault` ("DiskFullError", …); never empty.
std::string_view fault_name(StoreFault fault);

/// A failed operation: its kind and SQLite's own words, for diagnosis.
struct StoreError {
  StoreFault fault = StoreFault::kNone;
  std::string detail;
};

/// How the store was found at open.
enum class OpenState {
  kReady,        ///< opened for reading and writing (a new store included)
  kReadOnly,     ///< readable, but the file or folder refuses writes
  kMovedAside,   ///< the file was damaged; it now lies under `moved_to` and a new store is in use
  kUnavailable,  ///< nothing could be opened; every operation fails
  kNewer,        ///< written by a newer version (a higher format, or a column
                 ///< this version cannot fill): readable, never written
};

/// The page's name of `state`: "ready", "read-only", "moved-aside",
/// "unavailable" or "newer". Both window hosts hand it to the pages.
std::string_view open_state_name(OpenState state);

/// What open() reports besides the store itself.
struct OpenReport {
  OpenState state = OpenState::kUnavailable;
  StoreError error;             ///< why the state is not kReady
  std::filesystem::path moved_to;  ///< the damaged file's new name, for kMovedAside
  int format = 0;                  ///< the file's format (`user_version`) as found
  std::string written_by;          ///< the program version that last wrote the file, when it says
  std::string unknown_column;      ///< for kNewer: a records column this version cannot fill
  bool unclean = false;            ///< a log was left beside the file: its last user did not close it
};

/// One key and its value, for writing several keys in one transaction.
struct StoreEntry {
  std::string key;
  std::string value;
};

/// One connection to the store file. Not thread-safe; the web process uses
/// it from its main thread only.
class RecordStore {
 public:
  /// Opens `file`, creating it (and its folder) when absent, and checks its
  /// integrity. A file that is not a store, fails the check, or is not a
  /// regular file is renamed beside itself to "<name>.damaged-<UTC time>"
  /// (never written to) and a new store is created in its place; a file that
  /// cannot be written is opened for reading. `now_utc` names the moment in
  /// the damaged file's new name ("20261216T235900Z"). Never throws.
  static std::unique_ptr<RecordStore> open(const std::filesystem::path& file, std::string_view now_utc,
                                           OpenReport& report);

  /// The full integrity check of `file` (every page, every index), through
  /// a read-only connection of its own that never folds the log: slow on a
  /// large file, so meant for another thread while this store is in use.
  /// Returns the damage found, or the error that kept the check from running
  /// (any fault but kDamaged: nothing is known then). Never throws.
  static std::optional<StoreError> full_check(const std::filesystem::path& file);

  /// Sets the damaged store `damaged` (whose file is `file`) aside as open()
  /// does with a damaged file: from now on nothing is written into it, not
  /// even by the log folding at close; it is renamed beside itself with its
  /// log, and a new store is started in its place (kMovedAside in `report`,
  /// with `why`). Null when the new store could not be made.
  static std::unique_ptr<RecordStore> replace_damaged(std::unique_ptr<RecordStore> damaged,
                                                      const std::filesystem::path& file, std::string_view now_utc,
                                                      StoreError why, OpenReport& report);

  /// Folds the log into the file (when this connection may write and the
  /// file passed every check) and closes: a copy of the file alone is then
  /// complete. SQLite removes the log when no other connection holds it.
  ~RecordStore();
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  /// The value of `key` into `value`; false when the key is absent.
  /// Returns the error instead when the file cannot be read.
  std::optional<StoreError> get(std::string_view key, std::string& value, bool& found);

  /// Stores `value` under `key`, replacing any earlier value, and returns
  /// once the write is on disk. On failure nothing changed.
  std::optional<StoreError> set(std::string_view key, std::span<const char> value);

  /// Removes `key` (absent is not an error).
  std::optional<StoreError> remove(std::string_view key);

  /// Writes every entry in one transaction, each read back and compared
  /// byte for byte before it commits: all or none.
  std::optional<StoreError> set_all(std::span<const StoreEntry> entries) { return write_all(entries, false); }

  /// set_all() with the move-in mark in the same transaction.
  std::optional<StoreError> move_in(std::span<const StoreEntry> entries) { return write_all(entries, true); }

  /// Whether a move-in (even of nothing) has been recorded in this store.
  bool moved_in();

  /// Every stored key, in key order.
  std::optional<StoreError> keys(std::vector<std::string>& out);

  /// Bytes of keys and values stored (UTF-8), as the gauge counts them.
  std::optional<StoreError> bytes_used(std::uint64_t& out);

  /// A number that changes whenever anyone has committed a change to the
  /// file since it was last asked: this connection or another one.
  std::uint64_t version();

  /// Folds the write-ahead log back into the file and empties the log; done
  /// when idle, since a write is already safe in the log. Afterwards the file
  /// alone holds every record, so a copy of it is complete.
  void checkpoint();

  /// Whether writes are refused because the file or folder is read-only.
  bool read_only() const { return read_only_; }

 private:
  RecordStore(sqlite3* db, bool read_only, StoreFault refusal = StoreFault::kNone);
  static std::unique_ptr<RecordStore> fresh_after_damage(const std::filesystem::path& file, std::string_view now_utc,
                                                         StoreError why, OpenReport& report);
  // A file that failed a check: never written again, its log never folded.
  void condemn();
  std::optional<StoreError> run(const char* sql);
  std::optional<StoreError> write_all(std::span<const StoreEntry> entries, bool mark_moved_in);

  sqlite3* db_;
  bool read_only_;
  StoreFault refusal_;  // why a read-only store refuses writes
  bool condemned_ = false;
  std::uint64_t own_writes_ = 0;
  sqlite3_stmt* data_version_ = nullptr;  // kept: the page asks before every read
};

/// The kind of fault for an SQLite result code (extended codes included).
StoreFault fault_of_sqlite(int code);

}  // namespace nemra
