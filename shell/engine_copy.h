#pragma once

// The engine's earlier copy of the records: the local-storage database that
// WebKit kept in the data folder for the internal origin before the program
// had a store of its own. It is the user's safety copy, so it is read without
// changing a byte of it (not even SQLite's index file beside it): its files
// are first copied into a scratch folder, and the copy is read.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "record_store.h"

namespace nemra {

/// Where the earlier copy lies for the origin `scheme`://`host` in
/// `data_folder`: "localstorage/<scheme>_<host>_0.localstorage".
std::filesystem::path engine_copy_file(const std::filesystem::path& data_folder, std::string_view scheme,
                                       std::string_view host);

/// Reads every key of the earlier copy `file` that starts with `key_prefix`
/// into `entries` (values turned from the engine's UTF-16 into UTF-8), in key
/// order. `present` tells whether there is a copy at all (absent is no error).
/// `scratch_parent` receives the scratch folder for the time of the read; a
/// copy that fails there (a full disk) leaves nothing behind and returns its
/// reason, as does an unreadable copy (kDamaged) or a value that is not
/// well-formed UTF-16 (kInput). Never throws.
std::optional<StoreError> read_engine_copy(const std::filesystem::path& file,
                                           const std::filesystem::path& scratch_parent, std::string_view key_prefix,
                                           std::vector<StoreEntry>& entries, bool& present);

/// `utf16` (little-endian bytes) as UTF-8; nothing for an odd length or an
/// unpaired surrogate, which UTF-8 cannot carry unchanged.
std::optional<std::string> utf8_of_utf16le(std::string_view utf16);

}  // namespace nemra
