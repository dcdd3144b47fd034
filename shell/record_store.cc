/*
 * The key operations of an open SQLite store of records: reading and writing one key, writing many
 * in one transaction, listing keys, measuring their size, telling when the file changed, and
 * folding the log. Each operation prepares a Statement, binds the key as text and the value as a
 * blob, steps it, and turns any result other than the expected one into a StoreError through
 * error_of. Writes check the key and value sizes first, then refuse on a read-only store with
 * refusal_, and count each success in own_writes_ so that version() moves. condemn() and the
 * destructor together keep a damaged or read-only file from being checkpointed.
 */
#include "record_store.h"

#include "platform/system_error.h"
#include "record_store_sqlite.h"
#include "utf8_path.h"

// The key operations of an open store; opening it, checking it and setting a
// damaged file aside are in record_store_open.cc.

namespace nemra {
namespace fs = std::filesystem;

namespace store_detail {

// Extended codes are masked to their primary code, so SQLITE_IOERR_WRITE is treated as
// SQLITE_IOERR. The system error can then turn a vague open or I/O failure into kReadOnly or
// kDiskFull.
StoreError error_of(sqlite3* db, int code) {
  StoreFault fault = fault_of_sqlite(code);
  // SQLite says only "unable to open" or "disk I/O error"; the reason is
  // the system's error (a full disk shows as either when the log or its
  // index cannot grow).
  if (((code & 0xff) == SQLITE_CANTOPEN || (code & 0xff) == SQLITE_IOERR) && db) {
    switch (platform::system_fault(sqlite3_system_errno(db))) {
      case platform::SystemFault::kReadOnly: fault = StoreFault::kReadOnly; break;
      case platform::SystemFault::kDiskFull: fault = StoreFault::kDiskFull; break;
      case platform::SystemFault::kOther: break;
    }
  }
  // With a connection, the detail is its last message; without one, only SQLite's generic text for
  // the code is available.
  std::string detail = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  return StoreError{fault, std::move(detail)};
}

// Appends to the whole name rather than replacing an extension: "store.db" with "-wal" gives
// "store.db-wal".
fs::path sibling(const fs::path& file, std::string_view suffix) {
  fs::path name = file;
  name += path_from_utf8(suffix);
  return name;
}

}  // namespace store_detail

using store_detail::error_of;
using store_detail::Statement;

namespace {

// SQLITE_STATIC means SQLite does not copy the text, so the key's bytes must stay valid until the
// statement is finished with.
bool bind_text(sqlite3_stmt* statement, int index, std::string_view text) {
  return sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC) == SQLITE_OK;
}

constexpr std::size_t kLargestValue = 1'000'000'000;  // SQLite's own ceiling for one value
constexpr std::size_t kLargestKey = 4096;

// Runs before any SQL, so an oversized key or value is reported as kInput without touching the
// file.
std::optional<StoreError> check_input(std::string_view key, std::size_t value_size) {
  if (key.size() > kLargestKey) return StoreError{StoreFault::kInput, "key too long"};
  if (value_size > kLargestValue) return StoreError{StoreFault::kInput, "value too large"};
  return std::nullopt;
}

}  // namespace

std::string_view fault_name(StoreFault fault) {
  switch (fault) {
    case StoreFault::kNone: return "NoError";
    case StoreFault::kDiskFull: return "DiskFullError";
    case StoreFault::kReadOnly: return "ReadOnlyError";
    case StoreFault::kDamaged: return "DamagedStoreError";
    case StoreFault::kBusy: return "StoreBusyError";
    case StoreFault::kUnavailable: return "StoreUnavailableError";
    case StoreFault::kInput: return "StoreInputError";
    case StoreFault::kIo: return "StoreIOError";
    case StoreFault::kNewer: return "NewerStoreError";
  }
  // Reached only for a value outside the enum.
  return "StoreIOError";
}

// DONE and ROW are normal outcomes of a step, not faults.
StoreFault fault_of_sqlite(int code) {
  switch (code & 0xff) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW: return StoreFault::kNone;
    case SQLITE_FULL: return StoreFault::kDiskFull;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return StoreFault::kReadOnly;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT: return StoreFault::kDamaged;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return StoreFault::kBusy;
    case SQLITE_CANTOPEN: return StoreFault::kUnavailable;
    case SQLITE_TOOBIG:
    case SQLITE_MISMATCH: return StoreFault::kInput;
    default: return StoreFault::kIo;
  }
}

// A refusal of kNone becomes kReadOnly, so a read-only store never refuses a write with "NoError".
RecordStore::RecordStore(sqlite3* db, bool read_only, StoreFault refusal)
    : db_(db), read_only_(read_only), refusal_(refusal == StoreFault::kNone ? StoreFault::kReadOnly : refusal) {}

// The cached data_version statement is finalized before the close, because close_v2 would
// otherwise defer the close while it is open.
RecordStore::~RecordStore() {
  sqlite3_finalize(data_version_);
  // SQLite folds the log at the close of the last connection too, but a
  // connection that may not write, or a file that failed a check, must not.
  if (!read_only_ && !condemned_) sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  if (read_only_ || condemned_) sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_close_v2(db_);
}

// Setting read_only_ makes every later write fail with kDamaged. The close-time checkpoint is
// turned off at once rather than waiting for the destructor.
void RecordStore::condemn() {
  condemned_ = true;
  read_only_ = true;
  refusal_ = StoreFault::kDamaged;
  sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

std::optional<StoreError> RecordStore::run(const char* sql) {
  const int code = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) return error_of(db_, code);
  return std::nullopt;
}

// found is cleared first, so it reads false after any error.
std::optional<StoreError> RecordStore::get(std::string_view key, std::string& value, bool& found) {
  found = false;
  Statement statement(db_, "SELECT value FROM records WHERE key = ?1");
  if (!statement.ok()) return error_of(db_, statement.code());
  bind_text(statement.get(), 1, key);
  const int code = sqlite3_step(statement.get());
  if (code == SQLITE_DONE) return std::nullopt;
  if (code != SQLITE_ROW) return error_of(db_, code);
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement.get(), 0));
  const int size = sqlite3_column_bytes(statement.get(), 0);
  // A zero-length blob comes back as a null pointer; it is stored as an empty value.
  value.assign(bytes ? bytes : "", static_cast<std::size_t>(size));
  found = true;
  return std::nullopt;
}

// The size check comes before the read-only refusal, so bad input reports kInput even on a
// read-only store.
std::optional<StoreError> RecordStore::set(std::string_view key, std::span<const char> value) {
  if (auto refused = check_input(key, value.size())) return refused;
  if (read_only_) return StoreError{refusal_, "the store was opened for reading only"};
  Statement statement(db_,
                      "INSERT INTO records(key, value, written_at)"
                      " VALUES(?1, ?2, strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))"
                      " ON CONFLICT(key) DO UPDATE SET value = excluded.value, written_at = excluded.written_at");
  if (!statement.ok()) return error_of(db_, statement.code());
  bind_text(statement.get(), 1, key);
  // An empty span may have no address; SQLite needs one for a zero-length blob.
  sqlite3_bind_blob64(statement.get(), 2, value.empty() ? "" : value.data(), value.size(), SQLITE_STATIC);
  const int code = sqlite3_step(statement.get());
  if (code != SQLITE_DONE) return error_of(db_, code);
  // Counted only after SQLITE_DONE, so a failed write leaves version() unchanged.
  ++own_writes_;
  return std::nullopt;
}

std::optional<StoreError> RecordStore::remove(std::string_view key) {
  // A value size of 0 means only the key's length is checked. Deleting an absent key still ends in
  // DONE and counts as a write.
  if (auto refused = check_input(key, 0)) return refused;
  if (read_only_) return StoreError{refusal_, "the store was opened for reading only"};
  Statement statement(db_, "DELETE FROM records WHERE key = ?1");
  if (!statement.ok()) return error_of(db_, statement.code());
  bind_text(statement.get(), 1, key);
  const int code = sqlite3_step(statement.get());
  if (code != SQLITE_DONE) return error_of(db_, code);
  ++own_writes_;
  return std::nullopt;
}

// Every entry is checked before the transaction begins, so one oversized value fails the batch
// before anything is written.
std::optional<StoreError> RecordStore::write_all(std::span<const StoreEntry> entries, bool mark_moved_in) {
  for (const StoreEntry& entry : entries) {
    if (auto refused = check_input(entry.key, entry.value.size())) return refused;
  }
  if (read_only_) return StoreError{refusal_, "the store was opened for reading only"};
  // IMMEDIATE takes the write lock at the start, so a busy file fails here rather than midway
  // through the batch.
  if (auto failed = run("BEGIN IMMEDIATE")) return failed;
  // The ROLLBACK's own result is ignored; the caller sees the error that caused it.
  auto undo = [this](StoreError error) -> std::optional<StoreError> {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return error;
  };
  for (const StoreEntry& entry : entries) {
    // An update in place, as set() does: a column a newer version added
    // keeps its value.
    Statement statement(db_,
                        "INSERT INTO records(key, value, written_at)"
                        " VALUES(?1, ?2, strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))"
                        " ON CONFLICT(key) DO UPDATE SET value = excluded.value, written_at = excluded.written_at");
    if (!statement.ok()) return undo(error_of(db_, statement.code()));
    bind_text(statement.get(), 1, entry.key);
    // std::string::data() is never null, so unlike set() an empty value needs no substitute
    // address.
    sqlite3_bind_blob64(statement.get(), 2, entry.value.data(), entry.value.size(), SQLITE_STATIC);
    const int code = sqlite3_step(statement.get());
    if (code != SQLITE_DONE) return undo(error_of(db_, code));
  }
  // Read back inside the transaction: only a byte-identical copy is kept.
  for (const StoreEntry& entry : entries) {
    std::string stored;
    bool found = false;
    // get() on the same connection sees this transaction's uncommitted rows, so the comparison is
    // against what would be committed.
    if (auto error = get(entry.key, stored, found)) return undo(*error);
    if (!found || stored != entry.value) return undo(StoreError{StoreFault::kIo, "a copied value differs"});
  }
  if (mark_moved_in) {
    const int marked = sqlite3_exec(db_,
                                    "INSERT INTO meta(name, value) VALUES('moved-in', strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))"
                                    " ON CONFLICT(name) DO UPDATE SET value = excluded.value",
                                    nullptr, nullptr, nullptr);
    if (marked != SQLITE_OK) return undo(error_of(db_, marked));
  }
  const int committed = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  if (committed != SQLITE_OK) return undo(error_of(db_, committed));
  // Incremented once per batch, even an empty one such as move_in({}), so version() still changes.
  ++own_writes_;
  return std::nullopt;
}

// A failed prepare, such as a missing meta table, reads as no move-in.
bool RecordStore::moved_in() {
  Statement statement(db_, "SELECT 1 FROM meta WHERE name = 'moved-in'");
  return statement.ok() && sqlite3_step(statement.get()) == SQLITE_ROW;
}

// If an error stops the loop partway, out keeps the keys read so far.
std::optional<StoreError> RecordStore::keys(std::vector<std::string>& out) {
  out.clear();
  Statement statement(db_, "SELECT key FROM records ORDER BY key");
  if (!statement.ok()) return error_of(db_, statement.code());
  int code;
  while ((code = sqlite3_step(statement.get())) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
    // The length comes from column_bytes, so a key with an embedded NUL byte is kept whole.
    out.emplace_back(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement.get(), 0)));
  }
  if (code != SQLITE_DONE) return error_of(db_, code);
  return std::nullopt;
}

std::optional<StoreError> RecordStore::bytes_used(std::uint64_t& out) {
  out = 0;
  // length() of a blob reads its size from the row header, not its pages.
  Statement statement(db_, "SELECT coalesce(sum(length(CAST(key AS BLOB)) + length(value)), 0) FROM records");
  if (!statement.ok()) return error_of(db_, statement.code());
  const int code = sqlite3_step(statement.get());
  if (code != SQLITE_ROW) return error_of(db_, code);
  out = static_cast<std::uint64_t>(sqlite3_column_int64(statement.get(), 0));
  return std::nullopt;
}

std::uint64_t RecordStore::version() {
  std::uint64_t data_version = 0;
  // Prepared once and kept; a failed prepare leaves the result as own_writes_ alone.
  if (!data_version_) sqlite3_prepare_v3(db_, "PRAGMA data_version", -1, SQLITE_PREPARE_PERSISTENT, &data_version_, nullptr);
  if (data_version_ && sqlite3_step(data_version_) == SQLITE_ROW) {
    data_version = static_cast<std::uint64_t>(sqlite3_column_int64(data_version_, 0));
  }
  if (data_version_) sqlite3_reset(data_version_);
  // data_version moves only for other connections' commits; this one's own
  // writes are counted beside it. Both only grow, so their sum changes
  // whenever either does.
  return data_version + own_writes_;
}

void RecordStore::checkpoint() {
  // The same guard as the destructor. TRUNCATE also cuts the log file to zero bytes once it has
  // been folded.
  if (!read_only_ && !condemned_) sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

}  // namespace nemra
