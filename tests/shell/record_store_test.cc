// The Record store file: values come back byte for byte, a failed write
// changes nothing, and a damaged file is set aside untouched, never written.

#include "record_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app_identity.h"
#include "engine_copy.h"
#include "platform/system_error.h"
#include "utf8_path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#endif

namespace fs = std::filesystem;
using nemra::OpenReport;
using nemra::OpenState;
using nemra::RecordStore;
using nemra::StoreEntry;
using nemra::StoreFault;

namespace {

class RecordStoreTest : public ::testing::Test {
 protected:
  // The folder's name is not ASCII, as a user's folder often is not: the
  // path must reach SQLite, and Windows, unchanged.
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              nemra::path_from_utf8("nemra-registros ñ ✓ 😀-" + std::to_string(std::random_device{}()) + "-" +
                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path file() const { return folder_ / "records.sqlite3"; }

  std::unique_ptr<RecordStore> open(OpenReport& report) { return RecordStore::open(file(), "20261216T235900Z", report); }

  static std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static std::string value_of(RecordStore& store, std::string_view key) {
    std::string value;
    bool found = false;
    EXPECT_FALSE(store.get(key, value, found));
    return found ? value : "<absent>";
  }

  fs::path folder_;
};

std::span<const char> bytes(const std::string& text) { return {text.data(), text.size()}; }

// `file` with `suffix` appended, without a narrow path on the way (on
// Windows that would not survive the folder's name).
fs::path with_suffix(fs::path file, std::string_view suffix) {
  file += nemra::path_from_utf8(suffix);
  return file;
}

TEST_F(RecordStoreTest, KeepsValuesByteForByteAcrossReopening) {
  const std::string wide = "Acero 304 — “cepillado” → 😀 ñ";
  const std::string large(3 * 1024 * 1024, 'x');
  {
    OpenReport report;
    auto store = open(report);
    ASSERT_TRUE(store);
    EXPECT_EQ(report.state, OpenState::kReady);
    EXPECT_FALSE(store->set("nemra.a", bytes(wide)));
    EXPECT_FALSE(store->set("nemra.b", bytes(large)));
    EXPECT_FALSE(store->set("nemra.empty", bytes(std::string())));
    EXPECT_FALSE(store->set("nemra.a", bytes(wide + "!")));  // replaced, not added
    EXPECT_FALSE(store->remove("nemra.gone"));
  }
  OpenReport report;
  auto store = open(report);
  ASSERT_TRUE(store);
  EXPECT_EQ(value_of(*store, "nemra.a"), wide + "!");
  EXPECT_EQ(value_of(*store, "nemra.b"), large);
  EXPECT_EQ(value_of(*store, "nemra.empty"), "");
  EXPECT_EQ(value_of(*store, "nemra.gone"), "<absent>");
  std::vector<std::string> keys;
  EXPECT_FALSE(store->keys(keys));
  EXPECT_EQ(keys, (std::vector<std::string>{"nemra.a", "nemra.b", "nemra.empty"}));
  std::uint64_t used = 0;
  EXPECT_FALSE(store->bytes_used(used));
  EXPECT_EQ(used, 7 + wide.size() + 1 + 7 + large.size() + 11);
}

TEST_F(RecordStoreTest, VersionMovesForOwnWritesAndForAnotherConnection) {
  OpenReport report;
  auto first = open(report);
  auto second = open(report);
  ASSERT_TRUE(first && second);
  const auto start = first->version();
  EXPECT_FALSE(first->set("k", bytes(std::string("1"))));
  const auto after_own = first->version();
  EXPECT_EQ(after_own, start + 1);
  EXPECT_FALSE(second->set("k", bytes(std::string("2"))));
  EXPECT_NE(first->version(), after_own);
  EXPECT_EQ(value_of(*first, "k"), "2");
}

TEST_F(RecordStoreTest, MoveInIsAllOrNothingAndMarksTheStore) {
  OpenReport report;
  auto store = open(report);
  ASSERT_TRUE(store);
  EXPECT_FALSE(store->moved_in());
  const std::vector<StoreEntry> too_long = {{"ok", "1"}, {std::string(5000, 'k'), "2"}};
  const auto refused = store->move_in(too_long);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->fault, StoreFault::kInput);
  EXPECT_FALSE(store->moved_in());
  EXPECT_EQ(value_of(*store, "ok"), "<absent>");

  const std::vector<StoreEntry> entries = {{"a", "uno — 1"}, {"b", std::string(100000, 'b')}};
  EXPECT_FALSE(store->move_in(entries));
  EXPECT_TRUE(store->moved_in());
  EXPECT_EQ(value_of(*store, "a"), "uno — 1");
}

// Each row damages a store that holds records and reopens it: the file is
// renamed aside byte for byte, and a new, empty store takes its place.
struct Damage {
  const char* name;
  void (*apply)(const fs::path&);
};

void overwrite_header(const fs::path& file) {
  std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
  out.seekp(0);
  out << std::string(100, 'A');
}
void overwrite_middle_page(const fs::path& file) {
  std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
  out.seekp(static_cast<std::streamoff>(fs::file_size(file) / 2 / 16384 * 16384));
  out << std::string(16384, '\x5a');
}
void truncate_half(const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); }
void empty(const fs::path& file) { fs::resize_file(file, 0); }
void not_a_database(const fs::path& file) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << "{\"this\": \"is a JSON file, not a store\"}";
}

const Damage kDamages[] = {
    {"header overwritten", overwrite_header},   {"a middle page overwritten", overwrite_middle_page},
    {"truncated to half", truncate_half},       {"empty", empty},
    {"not a database", not_a_database},
};

TEST_F(RecordStoreTest, DamagedFilesAreSetAsideUntouched) {
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.name);
    for (const auto& entry : fs::directory_iterator(folder_)) fs::remove_all(entry.path());
    {
      OpenReport report;
      auto store = open(report);
      ASSERT_TRUE(store);
      for (int i = 0; i < 40; ++i) {
        ASSERT_FALSE(store->set("nemra.key" + std::to_string(i), bytes(std::string(20000, static_cast<char>('a' + i % 26)))));
      }
    }  // closed: the log is folded into the file
    damage.apply(file());
    const std::string damaged = read_all(file());

    OpenReport report;
    auto store = open(report);
    ASSERT_TRUE(store);
    EXPECT_EQ(report.state, OpenState::kMovedAside);
    EXPECT_EQ(report.error.fault, StoreFault::kDamaged);
    EXPECT_EQ(report.moved_to, folder_ / "records.sqlite3.damaged-20261216T235900Z");
    EXPECT_EQ(read_all(report.moved_to), damaged);
    std::vector<std::string> keys;
    EXPECT_FALSE(store->keys(keys));
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(store->moved_in()) << "the engine's old copy is not taken in unasked";
    EXPECT_FALSE(store->set("new", bytes(std::string("ok"))));
    EXPECT_EQ(read_all(report.moved_to), damaged);
  }
}

TEST_F(RecordStoreTest, AFolderInPlaceOfTheFileIsSetAsideAndAnotherNameIsFoundForASecond) {
  fs::create_directories(file() / "inside");
  OpenReport report;
  auto store = open(report);
  ASSERT_TRUE(store);
  EXPECT_EQ(report.state, OpenState::kMovedAside);
  EXPECT_TRUE(fs::is_directory(report.moved_to / "inside"));
  store.reset();

  overwrite_header(file());
  OpenReport again;
  ASSERT_TRUE(open(again));
  EXPECT_EQ(again.moved_to, folder_ / "records.sqlite3.damaged-20261216T235900Z-2");
}

// Runs `sql` on `file` through a connection of the test's own.
void run_sql(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(nemra::utf8_of(file).c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  const int code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  EXPECT_EQ(code, SQLITE_OK) << (message ? message : "") << " in " << sql;
  sqlite3_free(message);
  sqlite3_close(db);
}

// A file is stamped with its format and the version that wrote it; a file a
// newer version wrote, or one whose records table has a column this version
// cannot fill, is read but never written (not a byte of it); an unknown
// table or a column that may stay empty keeps every save working, and a save
// keeps what such a column holds.
TEST_F(RecordStoreTest, FormatRules) {
  {
    OpenReport report;
    auto store = open(report);
    ASSERT_TRUE(store);
    EXPECT_FALSE(store->set("nemra.a", bytes(std::string("uno"))));
  }
  {
    OpenReport report;
    auto store = open(report);
    ASSERT_TRUE(store);
    EXPECT_EQ(report.format, nemra::kStoreFormat);
    EXPECT_EQ(report.written_by, nemra::identity::kVersion);
  }

  const struct {
    const char* name;
    const char* sql;
    bool writable;
    int format;
    const char* written_by;
    const char* column;
  } rows[] = {
      {"a higher format, with a table of its own",
       "PRAGMA user_version=99; CREATE TABLE later(x); UPDATE meta SET value='9.0.0' WHERE name='written-by';", false,
       99, "9.0.0", ""},
      {"a column that cannot be filled",
       "CREATE TABLE r2(key TEXT PRIMARY KEY NOT NULL, value BLOB NOT NULL, written_at TEXT NOT NULL,"
       " checksum BLOB NOT NULL) WITHOUT ROWID; INSERT INTO r2 SELECT key, value, written_at, x'01' FROM records;"
       " DROP TABLE records; ALTER TABLE r2 RENAME TO records;",
       false, 1, nemra::identity::kVersion.data(), "checksum"},
      {"an unknown table and a column that may stay empty",
       "CREATE TABLE later(x); ALTER TABLE records ADD COLUMN note TEXT; UPDATE records SET note='kept';", true, 1,
       nemra::identity::kVersion.data(), ""},
      {"a column with a default", "ALTER TABLE records ADD COLUMN flags INTEGER NOT NULL DEFAULT 7;", true, 1,
       nemra::identity::kVersion.data(), ""},
  };
  const fs::path pristine = folder_ / "pristine";
  fs::copy_file(file(), pristine);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Removed first: mingw's copy_file refuses to overwrite.
    for (std::string_view part : {"", "-wal", "-shm"}) fs::remove(with_suffix(file(), part));
    fs::copy_file(pristine, file());
    run_sql(file(), row.sql);
    const std::string before = read_all(file());
    {
      OpenReport report;
      auto store = open(report);
      ASSERT_TRUE(store);
      EXPECT_EQ(report.format, row.format);
      EXPECT_EQ(report.written_by, row.written_by);
      EXPECT_EQ(report.unknown_column, row.column);
      EXPECT_EQ(value_of(*store, "nemra.a"), "uno");
      const auto wrote = store->set("nemra.a", bytes(std::string("dos")));
      const std::vector<StoreEntry> entries = {{"nemra.a", "tres"}, {"nemra.b", "b"}};
      const auto wrote_all = store->set_all(entries);
      if (row.writable) {
        EXPECT_EQ(report.state, OpenState::kReady);
        EXPECT_FALSE(wrote);
        EXPECT_FALSE(wrote_all);
      } else {
        EXPECT_EQ(report.state, OpenState::kNewer);
        EXPECT_EQ(report.error.fault, StoreFault::kNewer);
        ASSERT_TRUE(wrote);
        EXPECT_EQ(wrote->fault, StoreFault::kNewer);
        ASSERT_TRUE(wrote_all);
        EXPECT_EQ(nemra::fault_name(wrote_all->fault), "NewerStoreError");
      }
    }
    if (!row.writable) {
      EXPECT_EQ(read_all(file()), before) << "not a byte written";
      const fs::path log = with_suffix(file(), "-wal");
      EXPECT_FALSE(fs::exists(log) && fs::file_size(log) > 0);
    } else if (std::string_view(row.sql).find("note") != std::string_view::npos) {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(nemra::utf8_of(file()).c_str(), &db), SQLITE_OK);
      sqlite3_stmt* statement = nullptr;
      sqlite3_prepare_v2(db, "SELECT note, value FROM records WHERE key='nemra.a'", -1, &statement, nullptr);
      ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
      EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "kept");
      EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)), "tres");
      sqlite3_finalize(statement);
      sqlite3_close(db);
    }
  }
}

// Closing folds the log into the file: the file alone then holds the last
// write. A store whose file failed a check folds nothing into it.
TEST_F(RecordStoreTest, ClosingFoldsTheLogIntoTheFile) {
  const fs::path wal = with_suffix(file(), "-wal");
  {
    OpenReport report;
    auto store = open(report);
    ASSERT_TRUE(store);
    EXPECT_FALSE(store->set("nemra.last", bytes(std::string("the last save"))));
    ASSERT_GT(fs::file_size(wal), 0u) << "the write is in the log first";
  }
  EXPECT_TRUE(!fs::exists(wal) || fs::file_size(wal) == 0);
  const fs::path alone = folder_ / "alone.sqlite3";
  fs::copy_file(file(), alone);
  {
    OpenReport report;
    auto copy = RecordStore::open(alone, "20261216T235900Z", report);
    ASSERT_TRUE(copy);
    EXPECT_EQ(value_of(*copy, "nemra.last"), "the last save");
  }

  // Another connection still open: the log is folded all the same.
  {
    OpenReport report;
    auto reader = open(report);
    auto writer = open(report);
    ASSERT_TRUE(reader && writer);
    EXPECT_FALSE(writer->set("nemra.second", bytes(std::string("2"))));
    writer.reset();
    EXPECT_TRUE(!fs::exists(wal) || fs::file_size(wal) == 0);
  }

  // A condemned file: its log stays beside it, the file as it was.
  OpenReport report;
  auto store = open(report);
  ASSERT_TRUE(store);
  EXPECT_FALSE(store->set("nemra.third", bytes(std::string("3"))));
  const std::string before = read_all(file());
  OpenReport replaced;
  auto fresh = RecordStore::replace_damaged(std::move(store), file(), "20261216T235900Z",
                                            nemra::StoreError{StoreFault::kDamaged, "found by the full check"}, replaced);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(replaced.state, OpenState::kMovedAside);
  EXPECT_EQ(read_all(replaced.moved_to), before);
  EXPECT_GT(fs::file_size(with_suffix(replaced.moved_to, "-wal")), 0u) << "the log set aside with it, unfolded";
  EXPECT_TRUE(fresh->moved_in());
  EXPECT_EQ(value_of(*fresh, "nemra.third"), "<absent>");
}

// The full check after an unclean end: a sound file passes, a damaged page
// is found, and a log left beside the file is never folded by the check.
TEST_F(RecordStoreTest, TheFullCheckFindsDamageAndWritesNothing) {
  {
    OpenReport report;
    auto store = open(report);
    ASSERT_TRUE(store);
    for (int i = 0; i < 40; ++i) {
      ASSERT_FALSE(store->set("nemra.key" + std::to_string(i), bytes(std::string(20000, static_cast<char>('a' + i % 26)))));
    }
  }
  EXPECT_FALSE(RecordStore::full_check(file()));
  OpenReport report;
  {
    auto store = open(report);
    EXPECT_FALSE(report.unclean) << "a clean close leaves no log";
  }
  overwrite_middle_page(file());
  const std::string damaged = read_all(file());
  const auto found = RecordStore::full_check(file());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->fault, StoreFault::kDamaged);
  EXPECT_EQ(read_all(file()), damaged);
}

#ifndef _WIN32
// A disk with no room: an open that cannot make a store leaves no file
// behind (an empty one would read as damaged at the next start), and a
// damaged file set aside on such a disk is kept byte for byte.
TEST_F(RecordStoreTest, AFailedOpenOnAFullDiskLeavesNoFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small disk";
  const fs::path disk = folder_ / "disk";
  fs::create_directories(disk);
  ASSERT_EQ(std::system(("mount -t tmpfs -o size=4k tmpfs '" + disk.string() + "'").c_str()), 0);
  struct Unmount {
    fs::path disk;
    ~Unmount() { EXPECT_EQ(std::system(("umount -l '" + disk.string() + "'").c_str()), 0); }
  } unmount{disk};
  const fs::path store_file = disk / "records.sqlite3";
  ASSERT_LE(fs::space(disk).capacity, 8192u);
  OpenReport report;
  EXPECT_FALSE(RecordStore::open(store_file, "20261216T235900Z", report));
  EXPECT_EQ(report.state, OpenState::kUnavailable);
  EXPECT_EQ(report.error.fault, StoreFault::kDiskFull);
  EXPECT_TRUE(fs::is_empty(disk)) << "nothing left behind";

  {
    std::ofstream out(store_file, std::ios::binary);
    out << std::string(3000, 'Z');  // not a store, and no room for a new one beside it
  }
  const std::string damaged = read_all(store_file);
  OpenReport again;
  EXPECT_FALSE(RecordStore::open(store_file, "20261216T235900Z", again));
  EXPECT_EQ(again.error.fault, StoreFault::kDiskFull);
  EXPECT_FALSE(fs::exists(store_file));
  EXPECT_EQ(read_all(again.moved_to), damaged);
}
#endif

// The engine's earlier copy: WebKit's own table with values in UTF-16 and
// its latest writes still in the log beside it. It is read as UTF-8 without
// a byte of any of its files changing.
TEST_F(RecordStoreTest, TheEnginesEarlierCopyIsReadWithoutChangingIt) {
  const fs::path file = nemra::engine_copy_file(folder_, "nemra", "localhost");
  EXPECT_EQ(file, folder_ / "localstorage" / "nemra_localhost_0.localstorage");
  std::vector<StoreEntry> entries;
  bool present = true;
  EXPECT_FALSE(nemra::read_engine_copy(file, folder_, "nemra.", entries, present));
  EXPECT_FALSE(present);

  fs::create_directories(file.parent_path());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(nemra::utf8_of(file).c_str(), &db), SQLITE_OK);
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  const std::u16string wide = u"Acero 304 — “cepillado” → 😀 ñ";
  auto insert = [&](const char* key, std::u16string_view value) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO ItemTable VALUES(?1, ?2)", -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, key, -1, SQLITE_STATIC);
    sqlite3_bind_blob(statement, 2, value.data(), static_cast<int>(value.size() * 2), SQLITE_STATIC);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
  };
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; CREATE TABLE ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE,"
               " value BLOB NOT NULL ON CONFLICT FAIL);",
               nullptr, nullptr, nullptr);
  insert("nemra.ezcad2.experiments.v1", wide);
  insert("nemra.ezcad2.language.v1", u"es");
  insert("otra.cosa", u"x");
  sqlite3_close(db);
  ASSERT_GT(fs::file_size(with_suffix(file, "-wal")), 0u) << "the fixture keeps its writes in the log";
  std::map<fs::path, std::string> before;
  for (const auto& entry : fs::directory_iterator(file.parent_path())) before[entry.path()] = read_all(entry.path());

  EXPECT_FALSE(nemra::read_engine_copy(file, folder_, "nemra.", entries, present));
  EXPECT_TRUE(present);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].key, "nemra.ezcad2.experiments.v1");
  EXPECT_EQ(entries[0].value, "Acero 304 — “cepillado” → 😀 ñ");
  EXPECT_EQ(entries[1].value, "es");
  std::map<fs::path, std::string> after;
  for (const auto& entry : fs::directory_iterator(file.parent_path())) after[entry.path()] = read_all(entry.path());
  EXPECT_EQ(after, before) << "every file of the copy as it was";
  std::size_t scratch_left = 0;
  for (const auto& entry : fs::directory_iterator(folder_)) scratch_left += nemra::utf8_of(entry.path().filename()).starts_with("nemra-engine-copy-");
  EXPECT_EQ(scratch_left, 0u);

  // No room for the scratch copy: nothing read, nothing left, the reason said.
  const auto failed = nemra::read_engine_copy(file, folder_ / "missing", "nemra.", entries, present);
  ASSERT_TRUE(failed);
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(after, before);
}

TEST(EngineCopyText, Utf16BecomesUtf8OrNothing) {
  const struct {
    std::u16string utf16;
    std::optional<std::string> utf8;
  } rows[] = {
      {u"", ""},
      {u"ñ → 😀", "ñ → 😀"},
      {std::u16string(1, u'\xD83D'), std::nullopt},            // a high surrogate alone
      {std::u16string(1, u'\xDE00') + u"a", std::nullopt},     // a low surrogate first
      {std::u16string(1, u'\xD83D') + u"a", std::nullopt},     // a high one before a letter
  };
  for (const auto& row : rows) {
    const std::string_view bytes(reinterpret_cast<const char*>(row.utf16.data()), row.utf16.size() * 2);
    EXPECT_EQ(nemra::utf8_of_utf16le(bytes), row.utf8);
  }
  EXPECT_EQ(nemra::utf8_of_utf16le(std::string_view("a", 1)), std::nullopt) << "an odd length";
}

TEST(RecordStoreFaults, SqliteCodesNameTheirFault) {
  const struct {
    int code;
    StoreFault fault;
    const char* name;
  } rows[] = {
      {SQLITE_FULL, StoreFault::kDiskFull, "DiskFullError"},
      {SQLITE_READONLY, StoreFault::kReadOnly, "ReadOnlyError"},
      {SQLITE_READONLY_DIRECTORY, StoreFault::kReadOnly, "ReadOnlyError"},
      {SQLITE_CORRUPT, StoreFault::kDamaged, "DamagedStoreError"},
      {SQLITE_NOTADB, StoreFault::kDamaged, "DamagedStoreError"},
      {SQLITE_BUSY, StoreFault::kBusy, "StoreBusyError"},
      {SQLITE_CANTOPEN, StoreFault::kUnavailable, "StoreUnavailableError"},
      {SQLITE_IOERR_WRITE, StoreFault::kIo, "StoreIOError"},
      {SQLITE_TOOBIG, StoreFault::kInput, "StoreInputError"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(nemra::fault_of_sqlite(row.code), row.fault) << row.code;
    EXPECT_EQ(nemra::fault_name(row.fault), row.name);
  }
}

// SQLite's "cannot open" carries the system's own error number: errno on
// Linux, GetLastError() on Windows. Each system's numbers name the fault.
TEST(RecordStoreFaults, SystemErrorsBehindAFailedOpenNameTheirFault) {
  using nemra::platform::SystemFault;
  const struct {
    int system_error;
    SystemFault fault;
  } rows[] = {
#ifdef _WIN32
      {ERROR_ACCESS_DENIED, SystemFault::kReadOnly},  {ERROR_WRITE_PROTECT, SystemFault::kReadOnly},
      {ERROR_DISK_FULL, SystemFault::kDiskFull},      {ERROR_HANDLE_DISK_FULL, SystemFault::kDiskFull},
      {1295 /* disk quota exceeded */, SystemFault::kDiskFull}, {ERROR_FILE_NOT_FOUND, SystemFault::kOther},
      {ERROR_SHARING_VIOLATION, SystemFault::kOther},
#else
      {EROFS, SystemFault::kReadOnly},  {EACCES, SystemFault::kReadOnly}, {EPERM, SystemFault::kReadOnly},
      {ENOSPC, SystemFault::kDiskFull}, {EDQUOT, SystemFault::kDiskFull}, {ENOENT, SystemFault::kOther},
#endif
      {0, SystemFault::kOther},
  };
  for (const auto& row : rows) EXPECT_EQ(nemra::platform::system_fault(row.system_error), row.fault) << row.system_error;
}

}  // namespace
