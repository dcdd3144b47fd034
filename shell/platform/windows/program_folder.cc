/*
 * Thin wrappers over Windows calls for the program's folder, a known folder and an environment
 * variable. Each answers empty or nothing on failure.
 */
#include "program_folder.h"

#include <knownfolders.h>
#include <shlobj.h>

#include "com_ptr.h"

namespace nemra::windows {

std::wstring program_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    // A full buffer means the path was cut off, so the buffer doubles: 260 becomes 520, then 1040,
    // until the whole path fits.
    path.resize(path.size() * 2);
  }
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::optional<std::wstring> known_folder(const GUID& id) {
  CoTaskString path;
  if (FAILED(SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, path.put())) || path.empty()) return std::nullopt;
  return std::wstring(path.get());
}

std::wstring environment_value(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
  // size counts the NUL and length does not, so a 10-character value gives 11, then 10. A larger
  // length means the value grew between the two calls, and the result is then emptied.
  value.resize(length < size ? length : 0);
  return value;
}

}  // namespace nemra::windows
