// The Record store file: values come back byte for byte, a failed write
// changes nothing, and a damaged file is set aside untouched, never written.

#include "record_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using nemra::OpenReport;
using nemra::OpenState;
using nemra::RecordStore;
using nemra::StoreEntry;
using nemra::StoreFault;

namespace {

class RecordStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("nemra-store-" + std::to_string(::getpid()) + "-" +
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

}  // namespace
