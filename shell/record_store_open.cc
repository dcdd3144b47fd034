#include <system_error>

#include "app_identity.h"
#include "record_store.h"
#include "record_store_sqlite.h"
#include "utf8_path.h"

// Opening the store: the check of an existing file before anything may write
// to it, setting a damaged file aside, and the read-only fallback for a file
// or folder that refuses writes.

namespace nemra {
namespace fs = std::filesystem;

using store_detail::error_of;
using store_detail::sibling;
using store_detail::Statement;

namespace {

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
  {
    // Finished before anything else runs: a statement still open keeps the
    // connection's transaction open, and the tables made below would then
    // be committed only when it ends, where a failure (a full disk) goes
    // unseen.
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
// is a sound store: SQLite reads it, its pages pass `check` (the quick check
// at every open; the full one, which also compares every index with its
// table, after an unclean end), and it holds the records table.
std::optional<StoreError> verify(sqlite3* db, const char* check_sql = "PRAGMA quick_check") {
  Statement check(db, check_sql);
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
// so the file alone holds everything) as an unchanging file. SQLite opens
// lazily, so the first connection is proved by a read: on a read-only disk
// where a clean close left no index file it opens, then fails every read.
sqlite3* connect_reading(const fs::path& file, StoreError& error) {
  if (sqlite3* db = connect(file, false, false, true, error)) {
    int code;
    {
      Statement probe(db, "PRAGMA schema_version");
      code = probe.ok() ? sqlite3_step(probe.get()) : probe.code();
    }
    if (code == SQLITE_ROW) return db;
    error = error_of(db, code);
    sqlite3_close_v2(db);
    if (error.fault == StoreFault::kDamaged) return nullptr;
  }
  std::error_code ignored;
  const fs::path log = sibling(file, "-wal");
  if (fs::exists(log, ignored) && fs::file_size(log, ignored) > 0) return nullptr;
  return connect(file, false, true, true, error);
}

// Reads the file's format and who wrote it; true when this version must not
// write it: a higher format, or a records column it does not know and could
// not fill (NOT NULL without a default). An unknown table, or a column that
// may stay empty, is left as it is and never keeps a save from working.
bool newer_format(sqlite3* db, OpenReport& report) {
  {
    Statement version(db, "PRAGMA user_version");
    if (version.ok() && sqlite3_step(version.get()) == SQLITE_ROW) report.format = sqlite3_column_int(version.get(), 0);
  }
  {
    Statement writer(db, "SELECT value FROM meta WHERE name = 'written-by'");
    if (writer.ok() && sqlite3_step(writer.get()) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(writer.get(), 0));
      report.written_by = text ? text : "";
    }
  }
  if (report.format > kStoreFormat) return true;
  Statement columns(db, "SELECT name, \"notnull\", dflt_value IS NULL FROM pragma_table_info('records')");
  if (!columns.ok()) return false;
  while (sqlite3_step(columns.get()) == SQLITE_ROW) {
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(columns.get(), 0));
    const std::string_view column = name ? name : "";
    if (column == "key" || column == "value" || column == "written_at") continue;
    if (sqlite3_column_int(columns.get(), 1) != 0 && sqlite3_column_int(columns.get(), 2) != 0) {
      report.unknown_column = column;
      return true;
    }
  }
  return false;
}

// Stamps the format and the program version into a file this version may
// write. A file that cannot take the stamp now (a full disk) still works:
// an unstamped file is of this format.
void stamp(sqlite3* db) {
  const std::string sql = "PRAGMA user_version=" + std::to_string(kStoreFormat) +
                          ";"
                          "INSERT INTO meta(name, value) VALUES('written-by', '" +
                          std::string(identity::kVersion) +
                          "') ON CONFLICT(name) DO UPDATE SET value = excluded.value WHERE value <> excluded.value;";
  Statement current(db, "SELECT (SELECT user_version FROM pragma_user_version) = ?1"
                        " AND EXISTS(SELECT 1 FROM meta WHERE name = 'written-by' AND value = ?2)");
  if (current.ok()) {
    sqlite3_bind_int(current.get(), 1, kStoreFormat);
    sqlite3_bind_text(current.get(), 2, identity::kVersion.data(), static_cast<int>(identity::kVersion.size()),
                      SQLITE_STATIC);
    if (sqlite3_step(current.get()) == SQLITE_ROW && sqlite3_column_int(current.get(), 0) == 1) return;
  }
  sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) {
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  } else {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

// Removes a file that this open created and could not make a store of, with
// whatever SQLite began beside it: an empty file left behind would read as a
// damaged store at the next start.
void forget_created(const fs::path& file) {
  std::error_code ignored;
  for (std::string_view part : {"", "-wal", "-shm", "-journal"}) fs::remove(sibling(file, part), ignored);
}

}  // namespace

std::unique_ptr<RecordStore> RecordStore::fresh_after_damage(const fs::path& file, std::string_view now_utc,
                                                             StoreError why, OpenReport& report) {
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
    forget_created(file);
    report.state = OpenState::kUnavailable;
    report.error = std::move(fresh_error);
    return nullptr;
  }
  stamp(db);
  report.state = OpenState::kMovedAside;
  auto store = std::unique_ptr<RecordStore>(new RecordStore(db, false));
  // The engine's copy predates the damaged store by however long it was in
  // use: taking it in unasked would show old records as the current ones.
  store->move_in({});
  return store;
}

std::unique_ptr<RecordStore> RecordStore::open(const fs::path& file, std::string_view now_utc, OpenReport& report) {
  report = OpenReport{};
  std::error_code ignored;
  fs::create_directories(file.parent_path(), ignored);

  const fs::file_status status = fs::symlink_status(file, ignored);
  const bool existed = fs::exists(status);
  if (existed && !fs::is_regular_file(status)) {
    return fresh_after_damage(file, now_utc, StoreError{StoreFault::kDamaged, "the store is not a regular file"}, report);
  }
  // A clean close folds the log into the file and removes or empties it (a
  // read-only connection may leave an empty one); a log that still holds
  // writes was left by an end that never closed the store.
  const fs::path log = sibling(file, "-wal");
  report.unclean = existed && fs::exists(log, ignored) && fs::file_size(log, ignored) > 0;

  // An existing file is checked before anything may write to it.
  StoreError read_error;
  sqlite3* reader = existed ? connect_reading(file, read_error) : nullptr;
  if (reader) {
    auto damage = verify(reader);
    if (damage && damage->fault == StoreFault::kDamaged) {
      sqlite3_close_v2(reader);
      return fresh_after_damage(file, now_utc, std::move(*damage), report);
    }
    if (damage) read_error = std::move(*damage);
    if (!damage && newer_format(reader, report)) {
      report.state = OpenState::kNewer;
      report.error = StoreError{StoreFault::kNewer, report.unknown_column.empty()
                                                        ? "the file is of format " + std::to_string(report.format)
                                                        : "records column " + report.unknown_column + " cannot be filled"};
      return std::unique_ptr<RecordStore>(new RecordStore(reader, true, StoreFault::kNewer));
    }
  } else if (existed && read_error.fault == StoreFault::kDamaged) {
    return fresh_after_damage(file, now_utc, std::move(read_error), report);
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
    stamp(db);
    report.state = OpenState::kReady;
    return std::unique_ptr<RecordStore>(new RecordStore(db, false));
  }
  if (!existed) forget_created(file);
  if (error.fault == StoreFault::kDamaged && existed) {
    sqlite3_close_v2(reader);
    return fresh_after_damage(file, now_utc, std::move(error), report);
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

std::optional<StoreError> RecordStore::full_check(const fs::path& file) {
  StoreError error;
  sqlite3* db = connect(file, false, false, true, error);
  if (!db) return error;
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  auto found = verify(db, "PRAGMA integrity_check");
  sqlite3_close_v2(db);
  return found;
}

std::unique_ptr<RecordStore> RecordStore::replace_damaged(std::unique_ptr<RecordStore> damaged, const fs::path& file,
                                                          std::string_view now_utc, StoreError why,
                                                          OpenReport& report) {
  if (damaged) damaged->condemn();
  damaged.reset();
  report = OpenReport{};
  return fresh_after_damage(file, now_utc, std::move(why), report);
}

std::string_view open_state_name(OpenState state) {
  switch (state) {
    case OpenState::kReady: return "ready";
    case OpenState::kReadOnly: return "read-only";
    case OpenState::kMovedAside: return "moved-aside";
    case OpenState::kUnavailable: return "unavailable";
    case OpenState::kNewer: return "newer";
  }
  return "unavailable";
}

}  // namespace nemra
