#pragma once

// One program writing the data folder at a time. Without a session bus the
// desktop cannot tell a second launch that the program already runs; an
// advisory lock on a file in the data folder can, on any system. The lock
// ends with the process that holds it, however it ends.

#include <string>

namespace nemra::platform {

enum class LockState {
  kHeld,       ///< this process holds the lock
  kTaken,      ///< another process holds it: the program already runs
  kNoLockFile, ///< the lock file could not be made (a read-only or full disk)
};

/// An advisory lock on one file, tried once when made (never waiting) and
/// held until destroyed. Never throws.
class InstanceLock {
 public:
  /// Tries to lock `file` (UTF-8), creating it when absent.
  explicit InstanceLock(const std::string& file);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  LockState state() const { return state_; }

 private:
  int handle_ = -1;
  LockState state_ = LockState::kNoLockFile;
};

/// The lock file's name inside the data folder.
inline constexpr const char* kInstanceLockName = "instance.lock";

}  // namespace nemra::platform
