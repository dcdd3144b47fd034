#include "record_store.h"

#include <system_error>

#include "platform/system_error.h"
#include "utf8_path.h"

namespace nemra {
namespace fs = std::filesystem;

namespace {

// Holds a prepared statement for the length of one call.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { code_ = sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr); }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return code_ == SQLITE_OK && statement_; }
  int code() const { return code_; }
  sqlite3_stmt* get() const { return statement_; }

 private:
  sqlite3_stmt* statement_ = nullptr;
  int code_ = SQLITE_ERROR;
};

StoreError error_of(sqlite3* db, int code) {
  StoreFault fault = fault_of_sqlite(code);
  // SQLite says only "unable to open"; the reason is the system's error.
  if ((code & 0xff) == SQLITE_CANTOPEN && db) {
    switch (platform::system_fault(sqlite3_system_errno(db))) {
      case platform::SystemFault::kReadOnly: fault = StoreFault::kReadOnly; break;
      case platform::SystemFault::kDiskFull: fault = StoreFault::kDiskFull; break;
      case platform::SystemFault::kOther: break;
    }
  }
  std::string detail = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  return StoreError{fault, std::move(detail)};
}

bool bind_text(sqlite3_stmt* statement, int index, std::string_view text) {
  return sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC) == SQLITE_OK;
}

constexpr std::size_t kLargestValue = 1'000'000'000;  // SQLite's own ceiling for one value
constexpr std::size_t kLargestKey = 4096;

std::optional<StoreError> check_input(std::string_view key, std::size_t value_size) {
  if (key.size() > kLargestKey) return StoreError{StoreFault::kInput, "key too long"};
  if (value_size > kLargestValue) return StoreError{StoreFault::kInput, "value too large"};
  return std::nullopt;
}

// "file:" address of `file` for SQLite, in UTF-8 (SQLite's own encoding of
// names on every system), with every byte that could be read as part of the
// address syntax escaped; a Windows path's ":" and backslashes come back as they were.
std::string file_uri(const fs::path& file, std::string_view query) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (unsigned char c : utf8_of(file)) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                       c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 0xf];
    }
  }
  uri += '?';
  uri += query;
  return uri;
}

fs::path sibling(const fs::path& file, std::string_view suffix) {
  fs::path name = file;
  name += path_from_utf8(suffix);
  return name;
}

// Renames the damaged file, and the log and index files SQLite keeps beside
// it (a new store must never replay an old log), to one free dated name.
bool move_aside(const fs::path& file, std::string_view now_utc, fs::path& moved_to) {
  std::error_code error;
  fs::path target;
  for (int attempt = 1; attempt < 100; ++attempt) {
    std::string suffix = ".damaged-";
    suffix += now_utc;
    if (attempt > 1) {
      suffix += '-';
      suffix += std::to_string(attempt);
    }
    target = sibling(file, suffix);
    if (!fs::exists(fs::symlink_status(target, error))) break;
  }
  fs::rename(file, target, error);
  if (error) return false;
  for (std::string_view part : {"-wal", "-shm"}) {
    const fs::path companion = sibling(file, part);
    if (fs::exists(fs::symlink_status(companion, error))) fs::rename(companion, sibling(target, part), error);
  }
  moved_to = target;
  return true;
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
  }
  return "StoreIOError";
}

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

RecordStore::RecordStore(sqlite3* db, bool read_only, StoreFault refusal)
    : db_(db), read_only_(read_only), refusal_(refusal == StoreFault::kNone ? StoreFault::kReadOnly : refusal) {}

RecordStore::~RecordStore() {
  sqlite3_finalize(data_version_);
  sqlite3_close_v2(db_);
}

std::optional<StoreError> RecordStore::run(const char* sql) {
  const int code = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) return error_of(db_, code);
  return std::nullopt;
}

namespace {

// One connection to `file`: for reading only (the check, or a store whose
// folder refuses writes; `immutable` reads a file that has no log beside it
// without creating any), or for reading and writing, in WAL mode with the
// tables of a new store.
sqlite3* connect(const fs::path& file, bool writable, bool immutable, bool existed, StoreError& error) {
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
  flags |= writable ? (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) : SQLITE_OPEN_READONLY;
  const std::string uri = file_uri(file, immutable ? "immutable=1" : (writable ? "mode=rwc" : "mode=ro"));
  int code = sqlite3_open_v2(uri.c_str(), &db, flags, nullptr);
  auto fail = [&](int failed) -> sqlite3* {
    error = error_of(db, failed);
    sqlite3_close_v2(db);
    return nullptr;
  };
  if (code != SQLITE_OK) return fail(code);
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 5000);
  if (!writable) return db;

  // New files only: large values span fewer pages, which makes a whole
  // document write of several megabytes cheaper.
  if (!existed && (code = sqlite3_exec(db, "PRAGMA page_size=16384", nullptr, nullptr, nullptr)) != SQLITE_OK) {
    return fail(code);
  }
  Statement mode(db, "PRAGMA journal_mode=WAL");
  if (!mode.ok()) return fail(mode.code());
  code = sqlite3_step(mode.get());
  if (code != SQLITE_ROW) return fail(code);
  const auto* journal = reinterpret_cast<const char*>(sqlite3_column_text(mode.get(), 0));
  if (!journal || std::string_view(journal) != "wal") {
    error = StoreError{StoreFault::kReadOnly, "the store cannot keep a write-ahead log here"};
    sqlite3_close_v2(db);
    return nullptr;
  }
  code = sqlite3_exec(db,
                      "PRAGMA synchronous=FULL;"
                      // A save replaces a whole document; freeing its old
                      // pages reads each of them, which the cache spares when
                      // it can hold the last few documents.
                      "PRAGMA cache_size=-32768;"
                      "PRAGMA wal_autocheckpoint=16384;"
                      "CREATE TABLE IF NOT EXISTS records("
                      "  key TEXT PRIMARY KEY NOT NULL, value BLOB NOT NULL, written_at TEXT NOT NULL"
                      ") WITHOUT ROWID;"
                      "CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)"
                      " WITHOUT ROWID;",
                      nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) return fail(code);
  return db;
}

// Proves, through `db` (read only, so the proof never writes), that the file
// is a sound store: SQLite reads it, its pages pass the quick check, and it
// holds the records table.
std::optional<StoreError> verify(sqlite3* db) {
  Statement check(db, "PRAGMA quick_check");
  if (!check.ok()) return error_of(db, check.code());
  int code = sqlite3_step(check.get());
  if (code != SQLITE_ROW) return error_of(db, code);
  const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
  if (!verdict || std::string_view(verdict) != "ok") {
    return StoreError{StoreFault::kDamaged, verdict ? verdict : "integrity check failed"};
  }
  Statement table(db, "SELECT 1 FROM sqlite_schema WHERE type='table' AND name='records'");
  if (!table.ok()) return error_of(db, table.code());
  code = sqlite3_step(table.get());
  if (code == SQLITE_DONE) return StoreError{StoreFault::kDamaged, "the file holds no records table"};
  if (code != SQLITE_ROW) return error_of(db, code);
  return std::nullopt;
}

// A read-only connection to an existing file, if one can be had: through
// SQLite's shared index when it can make one, else (no log beside the file,
// so the file alone holds everything) as an unchanging file.
sqlite3* connect_reading(const fs::path& file, StoreError& error) {
  if (sqlite3* db = connect(file, false, false, true, error)) return db;
  std::error_code ignored;
  if (fs::exists(sibling(file, "-wal"), ignored)) return nullptr;
  return connect(file, false, true, true, error);
}

}  // namespace

std::unique_ptr<RecordStore> RecordStore::open(const fs::path& file, std::string_view now_utc, OpenReport& report) {
  report = OpenReport{};
  std::error_code ignored;
  fs::create_directories(file.parent_path(), ignored);

  auto moved_aside = [&](StoreError why) -> std::unique_ptr<RecordStore> {
    fs::path target;
    if (!move_aside(file, now_utc, target)) {
      report.state = OpenState::kUnavailable;
      report.error = std::move(why);
      return nullptr;
    }
    StoreError fresh_error;
    sqlite3* db = connect(file, true, false, false, fresh_error);
    report.moved_to = target;
    report.error = std::move(why);
    if (!db) {
      report.state = OpenState::kUnavailable;
      report.error = std::move(fresh_error);
      return nullptr;
    }
    report.state = OpenState::kMovedAside;
    auto store = std::unique_ptr<RecordStore>(new RecordStore(db, false));
    // The engine's copy predates the damaged store by however long it was in
    // use: taking it in unasked would show old records as the current ones.
    store->move_in({});
    return store;
  };

  const fs::file_status status = fs::symlink_status(file, ignored);
  const bool existed = fs::exists(status);
  if (existed && !fs::is_regular_file(status)) {
    return moved_aside(StoreError{StoreFault::kDamaged, "the store is not a regular file"});
  }

  // An existing file is checked before anything may write to it.
  StoreError read_error;
  sqlite3* reader = existed ? connect_reading(file, read_error) : nullptr;
  if (reader) {
    auto damage = verify(reader);
    if (damage && damage->fault == StoreFault::kDamaged) {
      sqlite3_close_v2(reader);
      return moved_aside(std::move(*damage));
    }
    if (damage) read_error = std::move(*damage);
  } else if (existed && read_error.fault == StoreFault::kDamaged) {
    return moved_aside(std::move(read_error));
  }

  StoreError error;
  sqlite3* db = connect(file, true, false, existed, error);
  // SQLite quietly opens for reading only what it may not write.
  if (db && sqlite3_db_readonly(db, "main") == 1) {
    sqlite3_close_v2(db);
    db = nullptr;
    error = StoreError{StoreFault::kReadOnly, "the store's file or folder cannot be written"};
  }
  if (db) {
    sqlite3_close_v2(reader);
    report.state = OpenState::kReady;
    return std::unique_ptr<RecordStore>(new RecordStore(db, false));
  }
  if (error.fault == StoreFault::kDamaged) {
    sqlite3_close_v2(reader);
    return moved_aside(std::move(error));
  }
  // The file or its folder refuses writes (or the disk is full): keep what
  // is stored readable.
  if (reader) {
    const StoreFault refusal = error.fault == StoreFault::kDiskFull ? error.fault : StoreFault::kReadOnly;
    report.state = OpenState::kReadOnly;
    report.error = std::move(error);
    report.error.fault = refusal;
    return std::unique_ptr<RecordStore>(new RecordStore(reader, true, refusal));
  }
  report.state = OpenState::kUnavailable;
  report.error = std::move(error);
  return nullptr;
}

bool RecordStore::moved_in_at(const fs::path& file) {
  std::error_code ignored;
  if (!fs::is_regular_file(file, ignored)) return false;
  StoreError error;
  sqlite3* db = connect_reading(file, error);
  if (!db) return false;
  bool marked = false;
  {
    Statement statement(db, "SELECT 1 FROM meta WHERE name = 'moved-in'");
    marked = statement.ok() && sqlite3_step(statement.get()) == SQLITE_ROW;
  }
  sqlite3_close_v2(db);
  return marked;
}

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
  value.assign(bytes ? bytes : "", static_cast<std::size_t>(size));
  found = true;
  return std::nullopt;
}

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
  ++own_writes_;
  return std::nullopt;
}

std::optional<StoreError> RecordStore::remove(std::string_view key) {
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

std::optional<StoreError> RecordStore::write_all(std::span<const StoreEntry> entries, bool mark_moved_in) {
  for (const StoreEntry& entry : entries) {
    if (auto refused = check_input(entry.key, entry.value.size())) return refused;
  }
  if (read_only_) return StoreError{refusal_, "the store was opened for reading only"};
  if (auto failed = run("BEGIN IMMEDIATE")) return failed;
  auto undo = [this](StoreError error) -> std::optional<StoreError> {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return error;
  };
  for (const StoreEntry& entry : entries) {
    Statement statement(db_,
                        "INSERT OR REPLACE INTO records(key, value, written_at)"
                        " VALUES(?1, ?2, strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))");
    if (!statement.ok()) return undo(error_of(db_, statement.code()));
    bind_text(statement.get(), 1, entry.key);
    sqlite3_bind_blob64(statement.get(), 2, entry.value.data(), entry.value.size(), SQLITE_STATIC);
    const int code = sqlite3_step(statement.get());
    if (code != SQLITE_DONE) return undo(error_of(db_, code));
  }
  // Read back inside the transaction: only a byte-identical copy is kept.
  for (const StoreEntry& entry : entries) {
    std::string stored;
    bool found = false;
    if (auto error = get(entry.key, stored, found)) return undo(*error);
    if (!found || stored != entry.value) return undo(StoreError{StoreFault::kIo, "a copied value differs"});
  }
  if (mark_moved_in) {
    const int marked = sqlite3_exec(
        db_, "INSERT OR REPLACE INTO meta(name, value) VALUES('moved-in', strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))",
        nullptr, nullptr, nullptr);
    if (marked != SQLITE_OK) return undo(error_of(db_, marked));
  }
  const int committed = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  if (committed != SQLITE_OK) return undo(error_of(db_, committed));
  ++own_writes_;
  return std::nullopt;
}

bool RecordStore::moved_in() {
  Statement statement(db_, "SELECT 1 FROM meta WHERE name = 'moved-in'");
  return statement.ok() && sqlite3_step(statement.get()) == SQLITE_ROW;
}

std::optional<StoreError> RecordStore::keys(std::vector<std::string>& out) {
  out.clear();
  Statement statement(db_, "SELECT key FROM records ORDER BY key");
  if (!statement.ok()) return error_of(db_, statement.code());
  int code;
  while ((code = sqlite3_step(statement.get())) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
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
  if (!read_only_) sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

}  // namespace nemra
