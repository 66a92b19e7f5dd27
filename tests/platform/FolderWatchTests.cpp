/*
 * Tests FolderWatch by arming it for one file path, changing the file system, then checking
 * changed(). The first test runs a table of actions, each in a fresh temporary folder whose file
 * folder already exists, and expects changed() to equal the case's flag. The second test arms for
 * a path with missing folders and re-arms after each reported change, expecting none while a
 * folder is missing, another once the file's folder exists, and same after the file is written.
 */
#include "ScourletCore/platform/FolderWatch.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string_view>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace scourlet {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::writeFile;

// Armed for one file, a watch reports what happens to that file and to the
// folders on its way, and nothing of the entries beside it.
TEST(FolderWatchTest, AWatchOfAFileReportsThatFileAndItsFoldersOnly) {
    const struct {
        const char* name;
        std::function<void(const fs::path& file)> act;
        bool reported;
    } cases[] = {
        {"the file is made", [](const fs::path& f) { writeFile(f, "1"); }, true},
        {"the file is written in place", [](const fs::path& f) { writeFile(f, "1"); }, true},
        {"another file is made beside it",
         [](const fs::path& f) { writeFile(f.parent_path() / ".suite.json.tmp-1", "1"); }, false},
        {"a lock file beside it is opened for writing",
         [](const fs::path& f) { writeFile(f.string() + ".lock", ""); }, false},
        {"another file is renamed over it",
         [](const fs::path& f) {
             // Writing a sibling first and renaming it onto the file replaces the file instead of
             // writing into it.
             writeFile(f.parent_path() / "new", "2");
             fs::rename(f.parent_path() / "new", f);
         },
         true},
        {"its mode changes", [](const fs::path& f) { ::chmod(f.c_str(), 0600); }, true},
        {"it is renamed away",
         [](const fs::path& f) { fs::rename(f, f.parent_path() / "elsewhere"); }, true},
        {"it is removed", [](const fs::path& f) { fs::remove(f); }, true},
        {"an entry beside its folder is made",
         [](const fs::path& f) { writeFile(f.parent_path().parent_path() / "other", "1"); }, false},
        {"its folder is moved away",
         [](const fs::path& f) { fs::rename(f.parent_path(), f.parent_path().string() + ".old"); },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh TempDir per case keeps one case's renames and removals from affecting the next.
        TempDir dir;
        const fs::path file = dir / "scourlet" / "suite.json";
        fs::create_directories(file.parent_path());
        // The "made" case is picked by its exact name and needs the file absent when armed, so
        // renaming that case breaks it.
        if (std::string_view(c.name) != "the file is made") {
            writeFile(file, "0");
        }
        FolderWatch watch;
        ASSERT_GE(watch.descriptor(), 0);
        EXPECT_EQ(watch.armForFile(file), FolderWatch::Armed::another);
        // Arming alone must leave nothing pending, so the later check sees only what the case did.
        EXPECT_FALSE(watch.changed());
        c.act(file);
        EXPECT_EQ(watch.changed(), c.reported);
    }
}

TEST(FolderWatchTest, AWatchOfAFileWhoseFoldersAreMissingWaitsForEachInTurn) {
    TempDir dir;
    const fs::path file = dir / "config" / "scourlet" / "suite.json";
    FolderWatch watch;
    EXPECT_EQ(watch.armForFile(file), FolderWatch::Armed::none);
    // An entry in the deepest existing folder that is not on the path is not reported.
    writeFile(dir / "unrelated", "1");
    EXPECT_FALSE(watch.changed());
    fs::create_directory(dir / "config");
    EXPECT_TRUE(watch.changed());
    // Still none, because the scourlet folder does not exist yet.
    EXPECT_EQ(watch.armForFile(file), FolderWatch::Armed::none);
    fs::create_directory(dir / "config" / "scourlet");
    EXPECT_TRUE(watch.changed());
    EXPECT_EQ(watch.armForFile(file), FolderWatch::Armed::another);
    writeFile(file, "1");
    EXPECT_TRUE(watch.changed());
    EXPECT_EQ(watch.armForFile(file), FolderWatch::Armed::same);
}

}  // namespace
}  // namespace scourlet
