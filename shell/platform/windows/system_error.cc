/*
 * Sorts a Windows error code into read-only, disk full or other, so that shared code can react to
 * it without knowing Windows codes; any code not listed, including zero, is other.
 */
#include "platform/system_error.h"

#include <windows.h>

namespace nemra::platform {
namespace {
// ERROR_DISK_QUOTA_EXCEEDED, which mingw-w64's headers do not name.
constexpr DWORD kDiskQuotaExceeded = 1295;
}  // namespace

SystemFault system_fault(int system_error) {
  switch (static_cast<DWORD>(system_error)) {
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_FILE_READ_ONLY: return SystemFault::kReadOnly;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kDiskQuotaExceeded: return SystemFault::kDiskFull;
    default: return SystemFault::kOther;
  }
}

}  // namespace nemra::platform
