#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace nemra::platform {

InstanceLock::InstanceLock(const std::string& file) {
  // Not inherited: a helper process the program starts must not keep the
  // lock alive after the program itself has ended.
  handle_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (handle_ < 0) {
    // A folder that cannot be written cannot be written by two either.
    handle_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle_ < 0) return;
  }
  // flock, not fcntl: its lock belongs to this open file, so a second open
  // in the same process is refused as well, and no close elsewhere drops it.
  int result;
  do {
    result = ::flock(handle_, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    state_ = LockState::kHeld;
    return;
  }
  state_ = errno == EWOULDBLOCK ? LockState::kTaken : LockState::kNoLockFile;
  ::close(handle_);
  handle_ = -1;
}

InstanceLock::~InstanceLock() {
  if (handle_ >= 0) ::close(handle_);
}

}  // namespace nemra::platform
