/*
 * Checks that the CSV and rules documents write exactly the bytes they are given, that a failed
 * write leaves any existing file as it was and returns a message naming the target with the
 * system's reason, and that reads never fail but yield empty content instead. Each write returns
 * an optional string that is empty on success and holds the message otherwise. The disk-failure
 * cases use a per-process file size limit and a small mounted file system; when that file system
 * cannot be mounted or made read-only, the test that needs it is skipped.
 */
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/settings/AtomicFileWrite.h"
#include "app/settings/CSVDocument.h"
#include "app/settings/RulesDocument.h"
#include "support/FailingWrites.h"
#include "support/TempDir.h"

namespace scourlet::app {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// The documents take their paths as QString; fromStdString reads the path's bytes as UTF-8.
QString qpath(const fs::path& path) {
    return QString::fromStdString(path.string());
}

TEST(FileDocumentTest, WritesExactlyTheBytesGiven) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        bool csv;
    };
    const Case cases[] = {
        {"empty rules export", "", false},
        {"rules export", "{\"rules\":[]}\n", false},
        {"empty csv", "", true},
        // Middle dot and ellipsis as UTF-8, no byte-order mark, no line ending added.
        {"non-ASCII csv", "Window,Section,Label,Count\nToday,Cat \xC2\xB7 x,\xE2\x80\xA6,0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case writes to the same name "out", so each write replaces the file from the case
        // before; the size check then shows nothing was added, for example 0 bytes for an empty
        // export and no byte-order mark for the non-ASCII one.
        const fs::path file = dir / "out";
        const auto failed = c.csv ? CSVDocument{c.bytes}.write(qpath(file))
                                  : RulesDocument{c.bytes}.write(qpath(file));
        // value_or("") puts the failure message into the test output when a write unexpectedly
        // fails.
        EXPECT_FALSE(failed.has_value()) << failed.value_or("");
        EXPECT_EQ(fs::file_size(file), c.bytes.size());
        EXPECT_EQ(readFile(file), c.bytes);
    }
}

TEST(FileDocumentTest, AFailedWriteLeavesTheOldFileAndSaysWhy) {
    TempDir dir;
    const fs::path existing = dir / "Scourlet-Stats.csv";
    writeFile(existing, "old");
    // The target is a folder: nothing can replace it.
    const fs::path folder = dir / "folder.csv";
    fs::create_directories(folder);
    struct Case {
        const char* name;
        fs::path target;
        std::string content;
    };
    // The third case aims at the existing file itself, so the check after the loop shows that text
    // which is not UTF-8 is refused without touching what was there.
    const Case cases[] = {
        {"target is a folder", folder, "a,b"},
        {"folder of the target is missing", dir / "missing" / "x.csv", "a,b"},
        {"text is not UTF-8", existing, "bad \xFF byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto failed = CSVDocument{c.content}.write(qpath(c.target));
        ASSERT_TRUE(failed.has_value());
        // Whatever the cause, the message must contain the target's full path.
        EXPECT_NE(failed->find(c.target.string()), std::string::npos) << *failed;
    }
    EXPECT_EQ(readFile(existing), "old");
    EXPECT_TRUE(fs::is_directory(folder));
}

// The write itself fails, as on a full disk: the small export only reaches
// the file at the end, the large one on the way. Either way the old file
// stays as it was, no temporary file is left, and the reason is the system's.
TEST(FileDocumentTest, AWriteThatFailsOnTheDiskKeepsTheOldFileAndTellsTheRealCause) {
    // 27 bytes of header plus 22 of data, 49 in all; the size limit below is set to this, so every
    // case's write, 200 bytes or more, is too large.
    const std::string old = "Window,Section,Label,Count\nToday,Links,Cleaned,7\n";
    struct Case {
        const char* name;
        std::size_t bytes;
        bool csv;
    };
    const Case cases[] = {
        {"small csv", 200, true},
        {"small rules export", 300, false},
        {"large rules export", 256 * 1024, false},
    };
    // Runs every case against one folder and the reason text expected there, then lists the
    // folder: only the two old files and ".filler" may remain, so any temporary file left by a
    // failed write shows up by name.
    const auto check = [&](const fs::path& folder, const char* reason) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // CSV cases replace old.csv and rules cases replace rules.json; both were written with
            // the old content beforehand.
            const fs::path target = folder / (c.csv ? "old.csv" : "rules.json");
            const std::string bytes(c.bytes, 'x');
            const auto failed = c.csv ? CSVDocument{bytes}.write(qpath(target))
                                      : RulesDocument{bytes}.write(qpath(target));
            ASSERT_TRUE(failed.has_value());
            EXPECT_EQ(*failed, "Could not save " + target.string() + ": " + reason);
            EXPECT_EQ(readFile(target), old);
        }
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "old.csv" || name == "rules.json" || name == ".filler")
                << "left behind: " << name;
        }
    };
    {
        SCOPED_TRACE("file size limit");
        TempDir dir;
        writeFile(dir / "old.csv", old);
        writeFile(dir / "rules.json", old);
        // The limit holds until the end of this block, so the full file system below is written
        // without it.
        testing::FileSizeLimit limit(old.size());
        check(dir.path(), "File too large");
    }
    // When no small file system can be mounted, only the size-limit half has run and the rest is
    // skipped.
    testing::SmallFilesystem disk;
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.whyNot();
    }
    SCOPED_TRACE("full file system");
    writeFile(disk / "old.csv", old);
    writeFile(disk / "rules.json", old);
    // The old files are written before the disk is filled, so they exist and keep their content
    // while the new writes run out of space.
    disk.fill();
    check(disk.path(), "No space left on device");
}

// On a file system mounted read-only, replacing a file and writing a new
// name fail alike, with the system's reason rather than a word on the file's
// permissions, and the old file stays as it was. "Save Report…" writes
// through writeFileAtomically() itself.
TEST(FileDocumentTest, OnAReadOnlyFileSystemTheReasonIsTheSystems) {
    testing::SmallFilesystem disk;
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.whyNot();
    }
    const std::string old = "what was there before\n";
    for (const char* name : {"report.txt", "Scourlet-Stats.csv", "rules.json"}) {
        writeFile(disk / name, old);
    }
    // Making the mount read-only can fail on its own; the old files are already in place either
    // way.
    if (!disk.makeReadOnly()) {
        GTEST_SKIP() << disk.whyNot();
    }
    using Write = std::function<std::optional<std::string>(const QString&)>;
    const Write report = [](const QString& path) { return writeFileAtomically(path, "report"); };
    const Write csv = [](const QString& path) { return CSVDocument{"a,b\n"}.write(path); };
    const Write rules = [](const QString& path) { return RulesDocument{"{}"}.write(path); };
    const struct {
        const char* name;
        const char* file;
        // A reference is enough: the three lambdas above live until the end of the test.
        const Write& write;
    } cases[] = {
        {"report over a file", "report.txt", report},
        {"report under a new name", "report-2.txt", report},
        {"statistics over a file", "Scourlet-Stats.csv", csv},
        {"statistics under a new name", "stats.csv", csv},
        {"rules over a file", "rules.json", rules},
        {"rules under a new name", "rules-2.json", rules},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = disk / c.file;
        // Checked before writing: names such as "report-2.txt" did not exist, and after the failed
        // write they must still not exist.
        const bool existed = fs::exists(target);
        const auto failed = c.write(qpath(target));
        ASSERT_TRUE(failed.has_value());
        EXPECT_EQ(*failed, "Could not save " + target.string() + ": Read-only file system");
        if (existed) {
            EXPECT_EQ(readFile(target), old);
        } else {
            EXPECT_FALSE(fs::exists(target));
        }
    }
}

TEST(FileDocumentTest, ReadsAreBoundedAndNeverFail) {
    TempDir dir;
    writeFile(dir / "good.csv", "a,\xE2\x80\xA6");
    writeFile(dir / "latin1.csv", "caf\xE9");
    writeFile(dir / "rules.json", "{}");
    EXPECT_EQ(CSVDocument::read(qpath(dir / "good.csv")).content, "a,\xE2\x80\xA6");
    // 0xE9 alone is not valid UTF-8, so the Latin-1 file reads as empty content, the same as a
    // file that is absent.
    EXPECT_EQ(CSVDocument::read(qpath(dir / "latin1.csv")).content, "");
    EXPECT_EQ(CSVDocument::read(qpath(dir / "absent.csv")).content, "");
    EXPECT_EQ(RulesDocument::read(qpath(dir / "rules.json")).data, "{}");
    // Reading a folder as a rules file gives empty data instead of an error.
    EXPECT_EQ(RulesDocument::read(qpath(dir.path())).data, "");
}

}  // namespace
}  // namespace scourlet::app
