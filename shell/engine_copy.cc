/*
 * Reads the engine's earlier local-storage records without touching their files. read_engine_copy
 * copies the database and its write-ahead log into a Scratch folder, then opens the copy with
 * SQLite. It keeps the rows whose key starts with a prefix and turns each UTF-16LE value into
 * UTF-8 through utf8_of_utf16le. The Scratch object removes its folder when the read returns,
 * after the database has been closed.
 */
#include "engine_copy.h"

#include <sqlite3.h>

#include <cerrno>
#include <random>
#include <system_error>

#include "platform/system_error.h"
#include "record_store_sqlite.h"
#include "utf8_path.h"

namespace nemra {
namespace fs = std::filesystem;

using store_detail::error_of;
using store_detail::sibling;
using store_detail::Statement;

namespace {

// Encodes one code point in 1 to 4 bytes, chosen by its range; for example U+00E9 is below 0x800
// and becomes 0xC3 0xA9. Surrogates never reach this function: utf8_of_utf16le rejects lone ones
// and combines pairs first.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

StoreFault fault_of_copy(const std::error_code& error) {
  // Only a full disk and a read-only file system get their own faults; every other system error
  // becomes kIo.
  switch (platform::system_fault(error.value())) {
    case platform::SystemFault::kDiskFull: return StoreFault::kDiskFull;
    case platform::SystemFault::kReadOnly: return StoreFault::kReadOnly;
    case platform::SystemFault::kOther: break;
  }
  return StoreFault::kIo;
}

// A scratch folder of its own under `parent`, removed with everything in it
// when the read is done, whatever happened.
class Scratch {
 public:
  // Tries up to 20 random names. create_directory returns false when the name is taken, so a clash
  // just moves on to another name. error_ keeps whatever the last try reported, for the caller to
  // use if folder_ stays empty.
  explicit Scratch(const fs::path& parent) {
    std::random_device random;
    for (int attempt = 0; attempt < 20 && folder_.empty(); ++attempt) {
      const fs::path candidate = parent / ("nemra-engine-copy-" + std::to_string(random()));
      if (!fs::create_directory(candidate, error_)) continue;
      folder_ = candidate;
      // The copy holds the user's records: theirs alone to read.
      fs::permissions(folder_, fs::perms::owner_all, error_);
    }
  }
  ~Scratch() {
    // Removal errors are dropped, since a destructor has no way to report them.
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const fs::path& folder() const { return folder_; }
  const std::error_code& error() const { return error_; }

 private:
  fs::path folder_;
  std::error_code error_;
};

}  // namespace

fs::path engine_copy_file(const fs::path& data_folder, std::string_view scheme, std::string_view host) {
  std::string name(scheme);
  name += '_';
  name += host;
  name += "_0.localstorage";
  // For scheme "nemra" and host "localhost" this gives localstorage/nemra_localhost_0.localstorage
  // inside the data folder.
  return data_folder / "localstorage" / path_from_utf8(name);
}

std::optional<std::string> utf8_of_utf16le(std::string_view utf16) {
  if (utf16.size() % 2 != 0) return std::nullopt;
  std::string out;
  // Each 2-byte unit becomes at most 3 UTF-8 bytes and each 4-byte pair exactly 4, so 1.5 times
  // the input length is always enough.
  out.reserve(utf16.size() + utf16.size() / 2);
  const auto unit = [&](std::size_t i) {
    return static_cast<char16_t>(static_cast<unsigned char>(utf16[i]) |
                                 (static_cast<unsigned char>(utf16[i + 1]) << 8));
  };
  for (std::size_t i = 0; i < utf16.size(); i += 2) {
    const char16_t first = unit(i);
    if (first >= 0xDC00 && first <= 0xDFFF) return std::nullopt;
    if (first >= 0xD800 && first <= 0xDBFF) {
      // A high surrogate in the last unit has no partner, so the conversion fails.
      if (i + 2 >= utf16.size()) return std::nullopt;
      const char16_t second = unit(i + 2);
      if (second < 0xDC00 || second > 0xDFFF) return std::nullopt;
      // Example: the bytes 3D D8 00 DE read as 0xD83D and 0xDE00, which give 0x10000 + (0x3D <<
      // 10) + 0x200 = 0x1F600, written as four bytes.
      append_utf8(out, 0x10000 + ((static_cast<char32_t>(first) - 0xD800) << 10) + (second - 0xDC00));
      i += 2;
    } else {
      append_utf8(out, first);
    }
  }
  return out;
}

std::optional<StoreError> read_engine_copy(const fs::path& file, const fs::path& scratch_parent,
                                           std::string_view key_prefix, std::vector<StoreEntry>& entries,
                                           bool& present) {
  // Cleared first, so an absent copy or any early return leaves no stale entries from an earlier
  // call.
  entries.clear();
  std::error_code error;
  present = fs::is_regular_file(file, error);
  if (!present) return std::nullopt;

  // The engine leaves its latest writes in the log beside the file; reading
  // them in place would have SQLite write its index file there.
  if (scratch_parent.empty() || !scratch_parent.is_absolute()) {
    return StoreError{StoreFault::kIo, "no folder for the scratch copy"};
  }
  Scratch scratch(scratch_parent);
  if (scratch.folder().empty()) return StoreError{fault_of_copy(scratch.error()), "no scratch folder for the copy"};
  const fs::path copy = scratch.folder() / "copy.localstorage";
  for (std::string_view part : {"", "-wal"}) {
    const fs::path source = sibling(file, part);
    // The log is optional and skipped when absent; the main file is always copied, and failing to
    // copy it is an error.
    if (!part.empty() && !fs::exists(source, error)) continue;
    fs::copy_file(source, sibling(copy, part), error);
    if (error) return StoreError{fault_of_copy(error), "the earlier copy could not be copied aside: " + error.message()};
  }

  sqlite3* db = nullptr;
  const std::string name = utf8_of(copy);
  // Opened writable on the scratch copy, so any side files SQLite creates land next to the copy
  // rather than the original.
  int code = sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  std::optional<StoreError> failure;
  if (code != SQLITE_OK) {
    // A failed open may still leave a handle; it is closed below like any other, and closing a
    // null handle does nothing.
    failure = error_of(db, code);
  } else {
    Statement rows(db, "SELECT key, value FROM ItemTable ORDER BY key");
    if (!rows.ok()) {
      failure = error_of(db, rows.code());
    } else {
      while ((code = sqlite3_step(rows.get())) == SQLITE_ROW) {
        const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(rows.get(), 0));
        // A NULL key reads as empty text, which matches only an empty prefix.
        const std::string_view key_text(key ? key : "", static_cast<std::size_t>(sqlite3_column_bytes(rows.get(), 0)));
        if (!key_text.starts_with(key_prefix)) continue;
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(rows.get(), 1));
        const std::string_view utf16(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(rows.get(), 1)));
        auto value = utf8_of_utf16le(utf16);
        if (!value) {
          failure = StoreError{StoreFault::kInput, "a value of the earlier copy is not well-formed text"};
          break;
        }
        entries.push_back(StoreEntry{std::string(key_text), std::move(*value)});
      }
      // The loop ends on SQLITE_DONE once every row has been read; any other code means the read
      // failed.
      if (!failure && code != SQLITE_DONE) failure = error_of(db, code);
    }
  }
  sqlite3_close_v2(db);
  if (failure) {
    // The scratch copy is the one that failed; say which file it stands for.
    if (failure->fault == StoreFault::kUnavailable) failure->fault = StoreFault::kIo;
    // Callers never get a partial list: whenever an error is returned, entries is empty.
    entries.clear();
  }
  return failure;
}

}  // namespace nemra
