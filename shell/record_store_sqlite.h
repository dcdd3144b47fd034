#pragma once

// What the Record store's two halves share (opening and recovery in
// record_store_open.cc, the key operations in record_store.cc): a statement
// held for one call, SQLite's results in the store's words, and the names of
// the files SQLite keeps beside the store. Not part of the store's interface.

#include <sqlite3.h>

#include <filesystem>
#include <string_view>

#include "record_store.h"

namespace nemra::store_detail {

/// Holds a prepared statement for the length of one call.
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

/// The failure `code` of `db` (null when the connection could not be made)
/// as the store reports it; "unable to open" becomes the system's reason.
StoreError error_of(sqlite3* db, int code);

/// `file` with `suffix` appended to its name ("-wal", ".damaged-…").
std::filesystem::path sibling(const std::filesystem::path& file, std::string_view suffix);

}  // namespace nemra::store_detail
