#pragma once

// What the system's own error number behind a failed file operation means to
// the program. SQLite hands that number over as the system gave it
// (sqlite3_system_errno): errno on Linux, GetLastError() on Windows, so each
// platform reads its own numbers (posix/ and windows/ beside this file).

namespace nemra::platform {

enum class SystemFault {
  kOther,
  kReadOnly,  ///< the file, its folder or the disk refuses writes
  kDiskFull,  ///< no room left, the user's disk quota included
};

SystemFault system_fault(int system_error);

}  // namespace nemra::platform
