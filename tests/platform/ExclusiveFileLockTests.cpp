#include "ScourletCore/platform/ExclusiveFileLock.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/TempDir.h"

namespace scourlet {
namespace {

// flock() locks belong to an open file, so one process holding the file
// twice shows what another process would see.
TEST(ExclusiveFileLock, TryingDoesNotWaitForAnotherHolder) {
    testing::TempDir dir;
    const auto lockFile = dir / "tree.lock";
    {
        auto held = ExclusiveFileLock::acquire(lockFile);
        ASSERT_TRUE(held.ok()) << held.error().message;
        const auto tried = ExclusiveFileLock::tryAcquire(lockFile);
        ASSERT_TRUE(tried.ok()) << tried.error().message;
        EXPECT_FALSE(tried->has_value());
    }
    // Released with its holder: taken at once, and held against the next try.
    auto taken = ExclusiveFileLock::tryAcquire(lockFile);
    ASSERT_TRUE(taken.ok()) << taken.error().message;
    EXPECT_TRUE(taken->has_value());
    const auto again = ExclusiveFileLock::tryAcquire(lockFile);
    ASSERT_TRUE(again.ok());
    EXPECT_FALSE(again->has_value());

    // A lock file that cannot be made fails, naming it.
    const auto nowhere = ExclusiveFileLock::tryAcquire(dir / "missing" / "tree.lock");
    ASSERT_FALSE(nowhere.ok());
    EXPECT_NE(nowhere.error().message.find((dir / "missing" / "tree.lock").string()),
              std::string::npos);
}

}  // namespace
}  // namespace scourlet
