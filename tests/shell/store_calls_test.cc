// The Record store as a host object that speaks text, over a real store:
// what the page sends comes back byte for byte, every failure is answered
// in the names the page throws, and refused input writes nothing.

#include "store_calls.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "utf8_path.h"

namespace fs = std::filesystem;

namespace nemra {
namespace {

// Fixture that gives each test its own folder and Record store, wires both into host_ for
// call_store, and counts writes through the host's wrote callback.
class StoreCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name mixes accented and emoji characters with a random number and the test name,
    // so tests never share a folder and every path goes through UTF-8 conversion.
    folder_ = fs::temp_directory_path() /
              path_from_utf8("nemra-llamadas ñ 😀-" + std::to_string(std::random_device{}()) + "-" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clearing first means nothing left in this folder can leak into the store.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // open records how opening went in host_.report, which the "state" call later reports.
    store_ = RecordStore::open(folder_ / "records.sqlite3", "20261216T235900Z", host_.report);
    ASSERT_TRUE(store_);
    host_.store = store_.get();
    host_.folder = utf8_of(folder_);
    // Each call that writes is expected to fire this once, so writes_ counts committed calls
    // rather than rows.
    host_.wrote = [this] { ++writes_; };
  }
  void TearDown() override {
    // The store is closed before its folder is deleted, so the database file is no longer held
    // open.
    store_.reset();
    fs::remove_all(folder_);
  }

  std::string call(std::string_view method, std::vector<std::string> args = {}) {
    return call_store(host_, method, args);
  }

  fs::path folder_;
  std::unique_ptr<RecordStore> store_;
  StoreHost host_;
  int writes_ = 0;
};

TEST_F(StoreCalls, TextComesBackExactlyAsJson) {
  // A missing key answers null, the same answer a successful set gives.
  EXPECT_EQ(call("get", {"nemra.lab.tests"}), R"({"value":null})");
  // Quotes, a backslash, line ends, a control character, accents, an emoji.
  const std::string text = "[{\"potencia\":\"80 %\",\"nota\":\"a\\\\b\r\n\t\x01 ñ × 😀\"}]";
  EXPECT_EQ(call("set", {"nemra.lab.tests", text}), R"({"value":null})");
  EXPECT_EQ(writes_, 1);
  EXPECT_EQ(call("get", {"nemra.lab.tests"}),
            "{\"value\":\"[{\\\"potencia\\\":\\\"80 %\\\",\\\"nota\\\":\\\"a\\\\\\\\b\\r\\n\\t\\u0001 ñ × 😀\\\"}]\"}");
  // An empty string is stored as a value, so get answers "" instead of the null a missing key
  // gets.
  EXPECT_EQ(call("set", {"nemra.lab.empty", ""}), R"({"value":null})");
  EXPECT_EQ(call("get", {"nemra.lab.empty"}), R"({"value":""})");
  EXPECT_EQ(call("keys"), R"({"value":["nemra.lab.empty","nemra.lab.tests"]})");
  EXPECT_EQ(call("remove", {"nemra.lab.empty"}), R"({"value":null})");
  EXPECT_EQ(call("get", {"nemra.lab.empty"}), R"({"value":null})");
  // Three writes: two sets and one remove; get and keys never fire the callback.
  EXPECT_EQ(writes_, 3);
  std::string value;
  bool found = false;
  // Reading straight from the store, where false means no failure, shows the raw bytes equal what
  // the page sent.
  ASSERT_FALSE(store_->get("nemra.lab.tests", value, found));
  EXPECT_EQ(value, text);
}

// The backup panel names the version that wrote a newer file, as on Linux.
TEST_F(StoreCalls, ANewerFileIsNamedWithItsFormatAndWriter) {
  // The report is filled by hand; "state" only serializes it, quoting the embedded quotes in
  // writtenBy.
  host_.report.state = OpenState::kNewer;
  host_.report.format = 2;
  host_.report.written_by = "0.9.0 \"beta\"";
  host_.report.unknown_column = "photo";
  EXPECT_EQ(call("state"),
            R"({"value":{"state":"newer","error":"","detail":"","movedTo":"","movedIn":false,"format":2,"writtenBy":"0.9.0 \"beta\"","unknownColumn":"photo"}})");
}

TEST_F(StoreCalls, SeveralEntriesDecodeEscapesAndMoveInMarksTheStore) {
  EXPECT_EQ(call("state"),
            R"({"value":{"state":"ready","error":"","detail":"","movedTo":"","movedIn":false,"format":0,"writtenBy":"","unknownColumn":""}})");
  const std::string before = call("version");
  const std::string entries =
      R"( [ ["a", "\u00f1\ud83d\ude00\"\\\/\b\f\n\r\t"] , ["b","ñ"] ] )";
  EXPECT_EQ(call("setMany", {entries}), R"({"value":null})");
  EXPECT_NE(call("version"), before);
  EXPECT_EQ(call("get", {"a"}), "{\"value\":\"ñ😀\\\"\\\\/\\u0008\\u000c\\n\\r\\t\"}");
  EXPECT_EQ(call("get", {"b"}), R"({"value":"ñ"})");
  // Even an empty list marks the store as moved in.
  EXPECT_EQ(call("moveIn", {"[]"}), R"({"value":null})");
  EXPECT_NE(call("state").find(R"("movedIn":true)"), std::string::npos);
  const std::string usage = call("usage");
  EXPECT_EQ(usage.rfind(R"({"value":{"bytes":)", 0), 0u) << usage;
  EXPECT_EQ(usage.find(R"("free":-1)"), std::string::npos) << usage;
  // setMany wrote two entries but counts as one write, and moveIn counts as the second.
  EXPECT_EQ(writes_, 2);
}

TEST_F(StoreCalls, RefusedInputWritesNothing) {
  ASSERT_EQ(call("set", {"keep", "kept"}), R"({"value":null})");
  const std::string version = call("version");
  // The last case starts with a valid entry for "keep", so a refusal must drop the whole batch,
  // not only the bad entry.
  const std::string bad_entries[] = {
      "",
      "[",
      "[[\"a\"]]",
      "[[\"a\",\"b\",\"c\"]]",
      "[[\"a\",1]]",
      "[[\"a\",\"b\"],]",
      "[[\"a\",\"b\"]] x",
      "{\"a\":\"b\"}",
      "[[\"a\",\"\\ud800\"]]",        // an unpaired surrogate has no UTF-8 form
      "[[\"a\",\"\\udc00\\ud800\"]]",
      "[[\"a\",\"\\x41\"]]",
      "[[\"a\",\"line\nbreak\"]]",    // raw control characters are not JSON
      "[[\"keep\",\"new\"],[\"a\",\"\\u12\"]]",
  };
  for (const auto& entries : bad_entries) {
    for (const char* method : {"setMany", "moveIn"}) {
      // setMany and moveIn share one entry parser, so each bad input is tried on both.
      EXPECT_EQ(call(method, {entries}).rfind(R"({"error":"StoreInputError",)", 0), 0u) << method << " " << entries;
    }
  }
  // No arguments at all, then invalid UTF-8: a lone 0xFF, a cut-off two-byte lead, an encoded
  // surrogate, and an overlong slash.
  const std::vector<std::string> bad_text[] = {{}, {"\xff"}, {"k", "\xc3"}, {"k", "\xed\xa0\x80"}, {"k", "\xc0\xaf"}};
  for (const auto& args : bad_text) {
    // A single argument goes to get as a key, and two go to set, so bad keys and bad values are
    // both covered.
    EXPECT_EQ(call_store(host_, args.size() > 1 ? "set" : "get", args).rfind(R"({"error":"StoreInputError",)", 0), 0u);
  }
  EXPECT_EQ(call("set", {"k"}), R"({"error":"StoreInputError","detail":"an argument is missing"})");
  EXPECT_EQ(call("drop", {"k"}), R"({"error":"StoreInputError","detail":"no such call"})");
  // An unchanged version, the old value of "keep" and movedIn still false show that nothing
  // refused reached the store.
  EXPECT_EQ(call("version"), version);
  EXPECT_EQ(call("get", {"keep"}), R"({"value":"kept"})");
  EXPECT_NE(call("state").find(R"("movedIn":false)"), std::string::npos);
  EXPECT_EQ(writes_, 1);
}

TEST_F(StoreCalls, AStoredValueThatIsNotTextIsDamageNotText) {
  // Writing bytes directly through the store skips the text check, so the call layer sees
  // non-UTF-8 data already stored.
  ASSERT_FALSE(store_->set("broken", std::span<const char>("\xff\xfe", 2)));
  EXPECT_EQ(call("get", {"broken"}).rfind(R"({"error":"DamagedStoreError",)", 0), 0u);
}

TEST(StoreCallsWithoutAStore, EveryCallFailsWithWhyItCouldNotBeOpened) {
  StoreHost host;
  host.report.state = OpenState::kUnavailable;
  host.report.error = {StoreFault::kReadOnly, "unable to open database file"};
  const std::vector<std::string> key = {"k"};
  const std::vector<std::string> pair = {"k", "v"};
  const std::vector<std::string> entries = {"[]"};
  const std::string refused = R"({"error":"ReadOnlyError","detail":"unable to open database file"})";
  EXPECT_EQ(call_store(host, "get", key), refused);
  EXPECT_EQ(call_store(host, "set", pair), refused);
  EXPECT_EQ(call_store(host, "remove", key), refused);
  EXPECT_EQ(call_store(host, "keys", {}), refused);
  EXPECT_EQ(call_store(host, "usage", {}), refused);
  EXPECT_EQ(call_store(host, "setMany", entries), refused);
  EXPECT_EQ(call_store(host, "moveIn", entries), refused);
  // Without a store, version answers 0 and state still reports why opening failed; every other
  // call returns the stored fault.
  EXPECT_EQ(call_store(host, "version", {}), R"({"value":0})");
  EXPECT_EQ(call_store(host, "state", {}),
            R"({"value":{"state":"unavailable","error":"ReadOnlyError","detail":"unable to open database file","movedTo":"","movedIn":false,"format":0,"writtenBy":"","unknownColumn":""}})");
  // With no fault recorded, calls fall back to a generic unavailable error.
  host.report.error = {};
  EXPECT_EQ(call_store(host, "keys", {}),
            R"({"error":"StoreUnavailableError","detail":"the Record store could not be opened"})");
}

TEST(Utf8, WellFormedOnly) {
  EXPECT_TRUE(is_utf8(""));
  // \xf4\x8f\xbf\xbf encodes U+10FFFF, the highest valid code point.
  EXPECT_TRUE(is_utf8("a ñ € 😀 \xf4\x8f\xbf\xbf"));
  // A stray continuation byte, a truncated sequence, two overlong forms, a surrogate, a value past
  // U+10FFFF and a five-byte form.
  for (const char* bad : {"\x80", "\xc3", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xf8\x88\x80\x80\x80"}) {
    EXPECT_FALSE(is_utf8(bad)) << bad;
  }
}

}  // namespace
}  // namespace nemra
