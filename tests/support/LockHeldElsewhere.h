// A lock file held by another process for as long as the object lives, as a
// program that installs, or hangs while it holds the lock, holds it: a child
// made by fork() takes the lock (FileLock, as the program does) and waits
// until the object goes.
//
//   LockHeldElsewhere other(root / "install.lock");
//   ASSERT_TRUE(other.held());
//   auto r = store.install(..., stop, 200ms);   // waits in vain
#pragma once

#include <sys/types.h>

#include <filesystem>

namespace scourlet::testing {

class LockHeldElsewhere {
public:
    explicit LockHeldElsewhere(const std::filesystem::path& lockFile);
    ~LockHeldElsewhere();
    LockHeldElsewhere(const LockHeldElsewhere&) = delete;
    LockHeldElsewhere& operator=(const LockHeldElsewhere&) = delete;

    // Whether the child holds the lock.
    bool held() const { return held_; }

private:
    pid_t child_ = -1;
    int release_ = -1;  // the child waits until this end closes
    bool held_ = false;
};

}  // namespace scourlet::testing
