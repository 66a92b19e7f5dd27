// Places where a write really fails, for tests of what a failed save leaves.
//
// SmallFilesystem: a 64 KiB tmpfs of its own, mounted over a fresh folder
// when the process may mount (root); fill() takes every free block, so the
// next write into it fails with "No space left on device". Files put there
// before fill() stay readable. makeReadOnly() remounts it read-only instead:
// files put there before stay as they are, and every write into it fails
// with "Read-only file system". Unmounted when the object goes away.
//
//   SmallFilesystem disk;
//   if (!disk.mounted()) GTEST_SKIP() << disk.whyNot();
//   writeFile(disk / "old.csv", "old");
//   disk.fill();
//
// FileSizeLimit: while it lives, this process cannot make a regular file
// larger than `bytes` (RLIMIT_FSIZE, with SIGXFSZ ignored): a write past the
// limit fails with "File too large". Works without any privilege.
//
// ReadOnlyFolder: a fresh folder no one can create anything in, for root
// too: a tmpfs mounted read-only where the process may mount, else a folder
// with mode 0555 (which root ignores: then usable() is false).
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/TempDir.h"

namespace scourlet::testing {

class SmallFilesystem {
public:
    SmallFilesystem();
    ~SmallFilesystem();
    SmallFilesystem(const SmallFilesystem&) = delete;
    SmallFilesystem& operator=(const SmallFilesystem&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& whyNot() const { return whyNot_; }
    const std::filesystem::path& path() const { return dir_.path(); }
    std::filesystem::path operator/(std::string_view name) const { return dir_ / name; }

    // Takes every free block left.
    void fill();
    // Remounts it read-only; false (whyNot() says why) when that failed.
    bool makeReadOnly();

private:
    TempDir dir_;
    bool mounted_ = false;
    std::string whyNot_;
};

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = SIG_DFL;
};

class ReadOnlyFolder {
public:
    ReadOnlyFolder();
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // False when nothing keeps this process from writing into path().
    bool usable() const { return usable_; }
    const std::filesystem::path& path() const { return dir_.path(); }
    std::filesystem::path operator/(std::string_view name) const { return dir_ / name; }

private:
    TempDir dir_;
    bool mounted_ = false;
    bool usable_ = false;
};

}  // namespace scourlet::testing
