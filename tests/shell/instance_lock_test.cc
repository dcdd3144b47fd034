// The data folder's lock: one holder at a time, released with its holder,
// and no lock file is no reason to keep the program from starting.

#include "platform/instance_lock.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

namespace fs = std::filesystem;
using nemra::platform::InstanceLock;
using nemra::platform::LockState;

namespace {

TEST(InstanceLock, OneHolderAtATimeAcrossProcesses) {
  const fs::path folder = fs::temp_directory_path() / ("nemra-lock-" + std::to_string(std::random_device{}()));
  fs::create_directories(folder);
  const std::string file = (folder / nemra::platform::kInstanceLockName).string();
  {
    InstanceLock first(file);
    EXPECT_EQ(first.state(), LockState::kHeld);
    EXPECT_EQ(InstanceLock(file).state(), LockState::kTaken) << "a second open in the same process";
    // Another process, as a second launch of the program is.
    const pid_t child = fork();
    if (child == 0) _exit(InstanceLock(file).state() == LockState::kTaken ? 0 : 1);
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(InstanceLock(file).state(), LockState::kHeld) << "released with its holder";
  EXPECT_EQ(InstanceLock((folder / "missing" / "instance.lock").string()).state(), LockState::kNoLockFile);
  fs::remove_all(folder);
}

}  // namespace
