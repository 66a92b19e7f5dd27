/*
 * Tests CommandLineToolInstaller against a temporary home. Each fixture copies the bundled tool
 * and rules into an install folder, links ~/.local/bin/scourlet to the installed copy, and reports
 * a message and a colour. refreshStatus looks at what is already on disk. install copies, links
 * and reports, and whether it succeeded shows in isInstalled and needsReinstall. A ManualClock
 * fixes the timestamp used to name a file moved aside. The failure tests check that a reinstall
 * which breaks partway leaves the earlier install working, with no staged copies left behind.
 */
#include "app/cli-installer/CommandLineToolInstaller.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/FailingWrites.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"

namespace scourlet::app {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;
using Color = CommandLineToolInstaller::StatusColor;

// A stand-in for the shipped tool: answers --version like the real one.
constexpr std::string_view kToolScript = "#!/bin/sh\n[ \"$1\" = --version ] && echo 'scourlet 1.0'\n";

// Lays out an application folder (a tool marked 0700 and a one-file rules bundle), a data folder
// and a bin folder, all inside one temporary folder that each test owns.
class InstallerTest : public ::testing::Test {
protected:
    InstallerTest() {
        paths.toolSource = dir / "app" / "scourlet";
        paths.rulesSource = dir / "app" / "Scourlet_ScourletCore.bundle";
        paths.installDirectory = dir / "data" / "CommandLineTool";
        paths.binDirectory = dir / "home" / ".local" / "bin";
        writeFile(paths.toolSource, kToolScript);
        fs::permissions(paths.toolSource, fs::perms(0700), fs::perm_options::replace);
        writeFile(paths.rulesSource / "data.min.json", "{\"providers\":{}}");
    }

    // A new installer over the same paths and clock. Tests use a fresh one to see what a later
    // launch would find on disk.
    CommandLineToolInstaller make() { return CommandLineToolInstaller(paths, clock); }

    // After a failed reinstall: no staged copy is left beside the install,
    // and a fresh look still finds the previous install whole.
    void expectNoStagedCopiesAndStillInstalled() {
        // Staged copies carry ".tmp-" in their names, so finding none shows the failed attempt
        // cleaned up after itself.
        for (const auto& entry : fs::directory_iterator(paths.installDirectory)) {
            EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos)
                << "left behind: " << entry.path();
        }
        auto check = make();
        check.refreshStatus();
        EXPECT_TRUE(check.isInstalled());
    }

    static fs::perms permissions(const fs::path& path) {
        // Keeps only the permission bits, so the result compares directly with values like 0755.
        return fs::status(path).permissions() & fs::perms::mask;
    }

    // The message install reports on success, including the PATH hint. A note, if given, is added
    // at the end.
    std::string installedText(std::string_view note = {}) const {
        return "Installed at " + paths.linkPath().string() + ". If your shell cannot find it, add " +
               paths.binDirectory.string() + " to your PATH." + std::string(note);
    }

    TempDir dir;
    CommandLineToolInstaller::Paths paths;
    // 2027-01-15 08:00:00 UTC
    std::shared_ptr<testing::ManualClock> clock = std::make_shared<testing::ManualClock>(
        std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000)));
};

TEST_F(InstallerTest, FreshHomeCreatesTheFoldersAndLinksTheExecutableTool) {
    auto installer = make();
    installer.refreshStatus();
    EXPECT_FALSE(installer.isInstalled());
    EXPECT_FALSE(installer.statusMessage().has_value());

    installer.install();
    EXPECT_EQ(installer.statusMessage(), installedText());
    EXPECT_EQ(installer.statusColor(), Color::green);
    EXPECT_TRUE(installer.isInstalled());
    EXPECT_FALSE(installer.isWorking());
    ASSERT_TRUE(fs::is_symlink(paths.linkPath()));
    EXPECT_EQ(fs::read_symlink(paths.linkPath()), fs::absolute(paths.installedTool()));
    // The shipped file had 0700; the installed copy is readable and runnable by all.
    EXPECT_EQ(permissions(paths.installedTool()), fs::perms(0755));
    EXPECT_EQ(readFile(paths.installedRules() / "data.min.json"), "{\"providers\":{}}");

    auto later = make();
    later.refreshStatus();
    EXPECT_TRUE(later.isInstalled());
    // A fresh look reports only where the tool is, without the PATH hint that install adds.
    EXPECT_EQ(later.statusMessage(), "Installed at " + paths.linkPath().string() + ".");
}

// What stands at ~/.local/bin/scourlet before installing, and what becomes of it.
TEST_F(InstallerTest, WhatStandsAtTheLinkPath) {
    enum class Before { danglingLink, linkToAnotherTool, regularFile, folder };
    struct Case {
        const char* name;
        Before before;
        bool installs;
    };
    const Case cases[] = {
        {"dangling link", Before::danglingLink, true},
        {"link to another tool", Before::linkToAnotherTool, true},
        {"regular file", Before::regularFile, true},
        {"folder", Before::folder, false},
    };
    // Each case starts from an empty home and no install, so nothing is carried over from the case
    // before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir.path() / "home");
        fs::remove_all(paths.installDirectory);
        fs::create_directories(paths.binDirectory);
        const fs::path link = paths.linkPath();
        switch (c.before) {
        case Before::danglingLink:
            fs::create_symlink(dir / "gone" / "scourlet", link);
            break;
        case Before::linkToAnotherTool:
            writeFile(dir / "other" / "scourlet", kToolScript);
            fs::permissions(dir / "other" / "scourlet", fs::perms(0755));
            fs::create_symlink(dir / "other" / "scourlet", link);
            break;
        case Before::regularFile:
            writeFile(link, "#!/bin/sh\necho mine\n");
            break;
        // A folder with a file in it: install must refuse it and leave the file untouched.
        case Before::folder:
            writeFile(link / "notes.txt", "keep me");
            break;
        }

        auto installer = make();
        installer.refreshStatus();
        EXPECT_FALSE(installer.isInstalled());
        installer.install();
        EXPECT_EQ(installer.isInstalled(), c.installs);
        if (!c.installs) {
            EXPECT_EQ(installer.statusColor(), Color::red);
            EXPECT_EQ(installer.statusMessage(),
                      "Install failed: " + link.string() + " is a folder; Scourlet leaves it alone.");
            EXPECT_EQ(readFile(link / "notes.txt"), "keep me");
            EXPECT_FALSE(fs::exists(paths.installedTool()));
            continue;
        }
        EXPECT_EQ(installer.statusColor(), Color::green);
        EXPECT_EQ(fs::read_symlink(link), fs::absolute(paths.installedTool()));
        if (c.before == Before::regularFile) {
            // The replaced file is kept under its own name plus a suffix built from the manual
            // clock's time.
            const fs::path aside = paths.binDirectory / "scourlet.replaced-20270115-080000";
            EXPECT_EQ(readFile(aside), "#!/bin/sh\necho mine\n");
            EXPECT_EQ(installer.statusMessage(),
                      installedText(" The file that was there is kept as " + aside.string() + "."));
        } else {
            EXPECT_EQ(installer.statusMessage(), installedText());
        }
        if (c.before == Before::linkToAnotherTool) {
            // The other tool's link was replaced, but the file it pointed to is left as it was.
            EXPECT_EQ(readFile(dir / "other" / "scourlet"), kToolScript);
        }
    }
}

// The link leads to a tool that runs but is not this installer's copy, so it is named but not
// counted as installed.
TEST_F(InstallerTest, RefreshNamesAnotherToolWithoutCallingItInstalled) {
    writeFile(dir / "other" / "scourlet", kToolScript);
    fs::create_directories(paths.binDirectory);
    fs::create_symlink(dir / "other" / "scourlet", paths.linkPath());
    auto installer = make();
    installer.refreshStatus();
    EXPECT_FALSE(installer.isInstalled());
    EXPECT_EQ(installer.statusMessage(), "Another scourlet is at " + paths.linkPath().string() + ".");
}

// Our own link whose tool no longer runs is ours: it needs reinstalling, and
// reinstalling mends it.
TEST_F(InstallerTest, OurOwnInstallThatNoLongerRunsNeedsReinstalling) {
    // Each case breaks a working install in a different way; reinstalling must restore the copy
    // with 0755 permissions.
    struct Case {
        const char* name;
        void (*breakIt)(const CommandLineToolInstaller::Paths&);
    };
    const Case cases[] = {
        {"execute bit lost",
         [](const auto& p) {
             fs::permissions(p.installedTool(), fs::perms(0644), fs::perm_options::replace);
         }},
        {"copy deleted", [](const auto& p) { fs::remove(p.installedTool()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make().install();
        c.breakIt(paths);
        auto installer = make();
        installer.refreshStatus();
        EXPECT_FALSE(installer.isInstalled());
        EXPECT_TRUE(installer.needsReinstall());
        EXPECT_EQ(installer.statusMessage(), "The scourlet at " + paths.linkPath().string() +
                                                 " no longer runs. Reinstall it to mend it.");
        EXPECT_EQ(installer.statusColor(), Color::red);

        installer.install();
        EXPECT_EQ(installer.statusMessage(), installedText());
        EXPECT_TRUE(installer.isInstalled());
        EXPECT_FALSE(installer.needsReinstall());
        EXPECT_EQ(permissions(paths.installedTool()), fs::perms(0755));
    }
}

// A case counts only if it fails before anything is written, so neither the data folder nor the
// bin folder may exist afterwards.
TEST_F(InstallerTest, MissingPiecesOfTheApplicationFailBeforeAnythingIsCopied) {
    struct Case {
        const char* name;
        void (*breakIt)(const CommandLineToolInstaller::Paths&);
        std::string_view text;
    };
    const Case cases[] = {
        {"no tool", [](const auto& p) { fs::remove(p.toolSource); },
         CommandLineToolInstaller::missingToolText},
        {"tool not executable",
         [](const auto& p) { fs::permissions(p.toolSource, fs::perms(0644), fs::perm_options::replace); },
         CommandLineToolInstaller::missingToolText},
        {"tool is a folder",
         [](const auto& p) {
             fs::remove(p.toolSource);
             fs::create_directories(p.toolSource);
         },
         CommandLineToolInstaller::missingToolText},
        {"no bundle", [](const auto& p) { fs::remove_all(p.rulesSource); },
         CommandLineToolInstaller::missingRulesText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own temporary folder, so one case's half-built layout cannot affect
        // the next.
        TempDir fresh;
        CommandLineToolInstaller::Paths p = paths;
        p.toolSource = fresh / "app" / "scourlet";
        p.rulesSource = fresh / "app" / "bundle";
        p.installDirectory = fresh / "data";
        p.binDirectory = fresh / "bin";
        writeFile(p.toolSource, kToolScript);
        fs::permissions(p.toolSource, fs::perms(0755));
        writeFile(p.rulesSource / "data.min.json", "{}");
        c.breakIt(p);
        CommandLineToolInstaller installer(p, clock);
        installer.install();
        EXPECT_EQ(installer.statusMessage(), "Install failed: " + std::string(c.text));
        EXPECT_EQ(installer.statusColor(), Color::red);
        EXPECT_FALSE(installer.isInstalled());
        EXPECT_FALSE(fs::exists(p.installDirectory));
        EXPECT_FALSE(fs::exists(p.binDirectory));
    }

    // With no paths, as when no home can be found, install only reports missingHomeText.
    CommandLineToolInstaller homeless(std::nullopt, clock);
    homeless.install();
    EXPECT_EQ(homeless.statusMessage(),
              "Install failed: " + std::string(CommandLineToolInstaller::missingHomeText));
}

// The tool is copied but exits with status 3, so the check that runs it fails and the install is
// reported as not done.
TEST_F(InstallerTest, AToolThatDoesNotRunIsNotReportedAsInstalled) {
    writeFile(paths.toolSource, "#!/bin/sh\nexit 3\n");
    auto installer = make();
    installer.install();
    EXPECT_EQ(installer.statusColor(), Color::red);
    EXPECT_FALSE(installer.isInstalled());
    EXPECT_NE(installer.statusMessage()->find("did not run"), std::string::npos);
}

// A reinstall that cannot complete leaves the previous install working.
TEST_F(InstallerTest, AFailedReinstallKeepsThePreviousInstall) {
    auto installer = make();
    installer.install();
    ASSERT_TRUE(installer.isInstalled());
    const std::string installedRules = readFile(paths.installedRules() / "data.min.json");

    // The new bundle holds an entry that cannot be copied (works as root too).
    writeFile(paths.toolSource, std::string(kToolScript) + "# new\n");
    // A symlink pointing at nothing cannot be copied even by root, so this failure happens
    // whatever the user's permissions.
    fs::create_symlink(dir / "nowhere", paths.rulesSource / "broken.json");
    installer.install();
    EXPECT_EQ(installer.statusColor(), Color::red);
    // The earlier install is still counted, and its tool and rules are unchanged.
    EXPECT_TRUE(installer.isInstalled());
    EXPECT_EQ(readFile(paths.installedTool()), kToolScript);
    EXPECT_EQ(readFile(paths.installedRules() / "data.min.json"), installedRules);
    expectNoStagedCopiesAndStillInstalled();
}

TEST_F(InstallerTest, AReadOnlyInstallFolderKeepsThePreviousInstall) {
    // Root can write into a 0555 folder, so the failure this test needs would not happen.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only folders; the staged-copy failure is covered above";
    }
    auto installer = make();
    installer.install();
    ASSERT_TRUE(installer.isInstalled());
    writeFile(paths.toolSource, std::string(kToolScript) + "# new\n");
    fs::permissions(paths.installDirectory, fs::perms(0555), fs::perm_options::replace);
    installer.install();
    // Write permission is restored right after the attempt, so the later checks and the removal of
    // the temporary folder are not blocked.
    fs::permissions(paths.installDirectory, fs::perms(0755), fs::perm_options::replace);
    EXPECT_EQ(installer.statusColor(), Color::red);
    EXPECT_EQ(readFile(paths.installedTool()), kToolScript);
    auto check = make();
    check.refreshStatus();
    EXPECT_TRUE(check.isInstalled());
}

// An installation that cannot make its link takes back everything it made:
// no empty CommandLineTool folder, no copy without a link.
TEST_F(InstallerTest, ALinkThatCannotBeMadeLeavesNothingBehind) {
    struct Case {
        const char* name;
        fs::path bin;
        std::string reason;
    };
    // ~/.local is a file, so ~/.local/bin cannot be a folder.
    writeFile(dir / "home" / ".local", "not a folder");
    std::vector<Case> cases = {
        {"a file in the way", dir / "home" / ".local" / "bin", "Not a directory"},
    };
    testing::ReadOnlyFolder readOnly;
    // The read-only case runs only where such a folder can be had. Root gets a different error
    // from it, and the expected reason changes to match.
    if (readOnly.usable()) {
        cases.push_back({"read-only bin folder", readOnly.path(),
                         ::geteuid() == 0 ? "Read-only file system" : "Permission denied"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        paths.binDirectory = c.bin;
        auto installer = make();
        installer.install();
        EXPECT_EQ(installer.statusColor(), Color::red);
        EXPECT_FALSE(installer.isInstalled());
        const std::string& message = *installer.statusMessage();
        EXPECT_EQ(message.rfind("Install failed: ", 0), 0u) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        EXPECT_FALSE(fs::exists(dir / "data")) << "the data folder was made and left";
        EXPECT_EQ(readFile(dir / "home" / ".local"), "not a folder");
    }
}

// The write of a copy fails (a full disk, a file size limit): the real reason
// is told, and the previous install stays as it was.
TEST_F(InstallerTest, ACopyThatCannotBeWrittenTellsWhyAndKeepsThePreviousInstall) {
    const std::string newTool = std::string(kToolScript) + "# new\n";
    // A first install succeeds. The second runs only while makeWritesFail's result is alive, so
    // writes fail during it alone. The source is then put back for the next case.
    const auto reinstall = [&](const char* reason, auto&& makeWritesFail) {
        auto installer = make();
        installer.install();
        ASSERT_TRUE(installer.isInstalled());
        writeFile(paths.toolSource, newTool);
        {
            [[maybe_unused]] auto failing = makeWritesFail();
            installer.install();
        }
        EXPECT_EQ(installer.statusColor(), Color::red);
        EXPECT_NE(installer.statusMessage()->find(std::string(": ") + reason), std::string::npos)
            << *installer.statusMessage();
        EXPECT_EQ(readFile(paths.installedTool()), kToolScript);
        expectNoStagedCopiesAndStillInstalled();
        writeFile(paths.toolSource, kToolScript);
    };
    {
        SCOPED_TRACE("file size limit");
        // A file size limit of 8 bytes is smaller than the tool script, so copying it fails.
        reinstall("File too large", [] { return std::make_unique<testing::FileSizeLimit>(8); });
    }
    testing::SmallFilesystem disk;
    // The full-disk case needs a small filesystem mounted; where there is none, the test stops
    // here.
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.whyNot();
    }
    SCOPED_TRACE("full file system");
    paths.installDirectory = disk / "CommandLineTool";
    // Filling the disk is the failure, so the returned 0 only gives failing something to hold.
    reinstall("No space left on device", [&] {
        disk.fill();
        return 0;
    });
}

TEST_F(InstallerTest, ReinstallReplacesTheCopiesAndKeepsOneLink) {
    auto installer = make();
    installer.install();
    writeFile(paths.toolSource, std::string(kToolScript) + "# new\n");
    writeFile(paths.rulesSource / "data.min.json", "{\"providers\":{\"new\":{}}}");
    installer.install();
    EXPECT_EQ(installer.statusMessage(), installedText());
    EXPECT_EQ(readFile(paths.installedTool()), std::string(kToolScript) + "# new\n");
    EXPECT_EQ(readFile(paths.installedRules() / "data.min.json"), "{\"providers\":{\"new\":{}}}");
    // The bin folder holds just one entry after two installs: the one link, with no leftovers
    // beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(paths.binDirectory), fs::directory_iterator()), 1);
}

TEST(InstallerPathsTest, DefaultPathsAreTheUsersBinFolderAndDataFolder) {
    const auto paths = CommandLineToolInstaller::defaultPaths();
    ASSERT_TRUE(paths.has_value());
    // The expected paths are built from HOME, the same place defaultPaths is expected to start
    // from.
    const fs::path home = std::getenv("HOME");
    EXPECT_EQ(paths->linkPath(), home / ".local" / "bin" / "scourlet");
    EXPECT_EQ(paths->installedTool().filename(), "scourlet");
    EXPECT_EQ(paths->installDirectory.filename(), "CommandLineTool");
}

}  // namespace
}  // namespace scourlet::app
