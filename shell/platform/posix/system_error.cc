#include "platform/system_error.h"

#include <cerrno>

namespace nemra::platform {

SystemFault system_fault(int system_error) {
  switch (system_error) {
    case EROFS:
    case EACCES:
    case EPERM: return SystemFault::kReadOnly;
    case ENOSPC:
#ifdef EDQUOT  // not every system counts quotas apart
    case EDQUOT:
#endif
      return SystemFault::kDiskFull;
    default: return SystemFault::kOther;
  }
}

}  // namespace nemra::platform
