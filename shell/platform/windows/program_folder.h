#pragma once

// Folders of the system and of the program, as Windows names them.

#include <windows.h>

#include <optional>
#include <string>

namespace nemra::windows {

/// The folder the running program's file is in (no trailing "\").
std::wstring program_folder();

/// A known folder's path (FOLDERID_LocalAppData, FOLDERID_Downloads, …),
/// made when it does not exist; nothing when the system has none.
std::optional<std::wstring> known_folder(const GUID& id);

/// An environment variable's value; empty when unset.
std::wstring environment_value(const wchar_t* name);

}  // namespace nemra::windows
