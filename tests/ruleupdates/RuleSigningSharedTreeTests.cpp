// The signing tool in a tree that maintainers share, on real file systems:
// a channel folder reached by a bind mount, two users of one group, folders
// one of them may not read, manifests gone, first runs into a new folder, a
// channel mended at its own version, and what runs that are gone left.
#include <grp.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RuleSigningRuns.h"
#include "ScourletCore/platform/FileLock.h"
#include "support/HeldProgram.h"
#include "support/KernelLocks.h"
#include "support/ProgramRun.h"
#include "support/RefusedRun.h"
#include "support/SharedTree.h"
#include "support/TempDir.h"

namespace scourlet {
namespace {

namespace fs = std::filesystem;
using namespace testing::rulesigning;
using testing::SharedTree;

const std::vector<std::string> kBeta = {"--channel", "beta"};

// The owner of `path`, as the system names them.
std::string ownerOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    const passwd* user = ::getpwuid(info.st_uid);
    return user != nullptr ? user->pw_name : std::to_string(info.st_uid);
}

// How a refused permission describes the folder `folder`: its owner, group
// and mode as they are.
std::string ownedAs(const fs::path& folder) {
    struct stat info {};
    EXPECT_EQ(::stat(folder.c_str(), &info), 0) << folder;
    const group* owners = ::getgrgid(info.st_gid);
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return "the folder " + folder.string() + " belongs to " + ownerOf(folder) + ", group " +
           (owners != nullptr ? owners->gr_name : std::to_string(info.st_gid)) + ", mode " + mode;
}

std::string unknownFloor(const fs::path& out, const std::string& causes,
                         const std::string& version) {
    return "scourlet-sign-catalog: which releases " + out.string() + " holds is not known (" +
           causes + "), so " + version +
           " may be below one of them, which the programs that have it refuse as a rollback; "
           "pass --allow-old-version to sign it anyway\n";
}

// A channel folder bind-mounted elsewhere, as a container volume is, is one
// folder by two paths: a run through either, held at a rename, keeps out a
// run through the other, whose clean-up therefore never meets its
// temporaries or the previous files it keeps to put back.
TEST(RuleSigningSharedTreeTest, AChannelFolderMountedElsewhereIsHeldByTheRunThatWritesIt) {
    testing::TempDir dir;
    const std::vector<std::string> sign = signingArguments(dir);
    const fs::path out = dir / "out";
    const fs::path volume = dir / "volume";
    const std::string trust = testing::readFile(dir / "keys.json");
    fs::create_directory(volume);
    const struct {
        const char* name;
        int rename;
        fs::path first;
        std::vector<std::string> firstMore;
        fs::path second;
        std::vector<std::string> secondMore;
        fs::path busy;
    } cases[] = {
        {"the tree's beta channel held before its rule files, then the mounted folder",
         1,
         out,
         kBeta,
         volume,
         {},
         volume},
        {"the tree's beta channel held before its manifest, then the mounted folder",
         4,
         out,
         kBeta,
         volume,
         {},
         volume},
        {"the mounted folder held, then the tree's beta channel",
         3,
         volume,
         {},
         out,
         kBeta,
         out / "beta"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(out);
        ASSERT_EQ(testing::runProgram(SCOURLET_SIGN_TOOL, versioned(sign, "2027.01.15.1"),
                                      dir / "log.txt"),
                  0);
        ASSERT_EQ(testing::runProgram(SCOURLET_SIGN_TOOL, versioned(sign, "2027.01.15.1", kBeta),
                                      dir / "log.txt"),
                  0);
        if (::mount((out / "beta").c_str(), volume.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            GTEST_SKIP() << "bind mounts are not allowed here (" << std::strerror(errno)
                         << "); as root where they are, this test mounts a channel folder "
                            "elsewhere";
        }
        const struct Unmounted {
            fs::path path;
            ~Unmounted() { ::umount2(path.c_str(), MNT_DETACH); }
        } unmounted{volume};

        testing::HeldProgram first(SCOURLET_SIGN_TOOL,
                                   into(versioned(sign, "2027.01.16.1", c.firstMore), dir, c.first),
                                   dir / "first.txt", SCOURLET_RENAME_FAULT_LIBRARY, c.rename);
        ASSERT_TRUE(first.held()) << testing::readFile(dir / "first.txt");
        testing::expectRefusedChangingNothing(
            SCOURLET_SIGN_TOOL, into(versioned(sign, "2027.01.17.1", c.secondMore), dir, c.second),
            dir / "second.txt", refusedWhileHeld(c.busy), out);
        EXPECT_EQ(first.release(), 0) << testing::readFile(dir / "first.txt");
        EXPECT_EQ(
            offeredRelease(
                c.first, c.firstMore.empty() ? RuleUpdateChannel::stable : RuleUpdateChannel::beta,
                trust),
            "2027.01.16.1");
        EXPECT_EQ(hiddenFiles(out), std::vector<std::string>{});
    }
}

// Two maintainers of one group in a tree the group may write (setgid, umask
// 002), the first held at a rename, the second signing by the tree's path, or
// by the path of its channel folder in a tree the second may not list
// (2711): the second is refused, and the first completes with every file it
// kept beside its place.
TEST(RuleSigningSharedTreeTest, MaintainersOfOneGroupKeepEachOtherOut) {
    if (!SharedTree::twoUsers()) {
        GTEST_SKIP() << "needs root, to run the tool as two users of one group";
    }
    testing::TempDir dir;
    const SharedTree shared;
    const SharedSigning signing(dir, shared);
    const fs::path out = shared / "out";
    const std::string trust = testing::readFile(dir / "keys.json");
    const struct {
        const char* name;
        mode_t treeMode;
        int rename;
        fs::path second;
        std::vector<std::string> secondMore;
    } cases[] = {
        {"the same tree, held before the rule files", 02775, 1, out, {}},
        {"the same tree, held before the manifest", 02775, 4, out, kBeta},
        {"the channel folder of a tree the second may not list", 02711, 4, out / "beta", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(out);
        fs::create_directory(out);
        shared.give(out, 0);
        ASSERT_EQ(::chmod(out.c_str(), c.treeMode), 0);
        for (const auto& more : {std::vector<std::string>{}, kBeta}) {
            ASSERT_EQ(testing::runProgram("/bin/sh", signing(0, out, "2027.01.15.1", more),
                                          dir / "log.txt"),
                      0)
                << testing::readFile(dir / "log.txt");
        }
        testing::HeldProgram first("/bin/sh", signing(0, out, "2027.01.16.1", kBeta),
                                   dir / "first.txt", SCOURLET_RENAME_FAULT_LIBRARY, c.rename);
        ASSERT_TRUE(first.held()) << testing::readFile(dir / "first.txt");
        testing::expectRefusedChangingNothing(
            "/bin/sh", signing(1, c.second, "2027.01.17.1", c.secondMore), dir / "second.txt",
            refusedWhileHeld(c.second == out ? out : out / "beta"), out);
        EXPECT_EQ(first.release(), 0) << testing::readFile(dir / "first.txt");
        EXPECT_EQ(offeredRelease(out, RuleUpdateChannel::beta, trust), "2027.01.16.1");
        EXPECT_EQ(offeredRelease(out, RuleUpdateChannel::stable, trust), "2027.01.15.1");
        EXPECT_EQ(hiddenFiles(out), std::vector<std::string>{});
    }
}

// What a maintainer may not read is never taken for absent. A version folder
// that the other made private (chmod 2700, as a tool that followed umask 077
// made it) may hold a release above every one that can be read: a version that does not rise above
// what the others hold is refused, naming that folder, whatever the manifests say, and signed only
// when insisted upon; the other channel, whose rule files it holds, is then
// said to be unchecked, not broken, and the tree not ready to publish.
TEST(RuleSigningSharedTreeTest, WhatCannotBeReadLeavesTheFloorUnknown) {
    testing::TempDir dir;
    const SharedTree shared;
    const SharedSigning signing(dir, shared);
    const fs::path out = shared / "out";
    const fs::path hidden = out / "2099.01.06.1";
    const std::string manifest = (out / "manifest.json").string();
    const std::string trust = testing::readFile(dir / "keys.json");
    const std::string denied = std::strerror(EACCES);
    const std::string unsearchable =
        "could not look at the rule file " + (hidden / "data.min.json").string() + ": " + denied;
    const struct {
        const char* name;
        std::vector<std::string> hiddenMore;  // how the private release was signed
        std::function<void()> damage;
    } cases[] = {
        {"on the same channel", {}, [] {}},
        {"on the same channel, its manifest then cut",
         {},
         [&] { testing::writeFile(manifest, testing::readFile(manifest).substr(0, 40)); }},
        {"on the same channel, both manifests then gone",
         {},
         [&] {
             fs::remove(manifest);
             fs::remove(out / "manifest.sig");
         }},
        {"on the other channel", kBeta, [] {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(out);
        for (const fs::path& folder : {out, out / "beta"}) {
            fs::create_directory(folder);
            shared.give(folder, 0);
            ASSERT_EQ(::chmod(folder.c_str(), 02775), 0);
        }
        ASSERT_EQ(testing::runProgram("/bin/sh", signing(0, out, "2099.01.05.1"), dir / "log.txt"),
                  0)
            << testing::readFile(dir / "log.txt");
        ASSERT_EQ(testing::runProgram("/bin/sh", signing(0, out, "2099.01.06.1", c.hiddenMore, 077),
                                      dir / "log.txt"),
                  0)
            << testing::readFile(dir / "log.txt");
        // As the other maintainer sees it.
        ASSERT_EQ(::chmod(hidden.c_str(), SharedTree::twoUsers() ? 02700 : 0), 0);
        c.damage();

        testing::expectRefusedChangingNothing("/bin/sh", signing(1, out, "2099.01.05.2"),
                                              dir / "log.txt",
                                              unknownFloor(out, unsearchable, "2099.01.05.2"), out);
        if (!c.hiddenMore.empty()) {
            // Insisted upon: signed, and the channel that cannot be checked named.
            EXPECT_EQ(testing::runProgram("/bin/sh",
                                          signing(1, out, "2099.01.05.2", {"--allow-old-version"}),
                                          dir / "log.txt"),
                      1);
            EXPECT_EQ(testing::readFile(dir / "log.txt"),
                      "scourlet-sign-catalog: warning: which releases " + out.string() +
                          " holds is not known (" + unsearchable +
                          "), so 2099.01.05.2 may be below one of them, which the programs that "
                          "have it refuse as a rollback\nscourlet-sign-catalog: warning: could not "
                          "look into the folder " +
                          hidden.string() + " to tidy it: " + denied + " (" + ownedAs(hidden) +
                          (SharedTree::twoUsers()
                               ? ", which does not let the group read it, as a tree a group "
                                 "shares must: " +
                                     ownerOf(hidden) + " or root can let it with chmod g+rx " +
                                     hidden.string()
                               : ", which does not let its owner read it: chmod u+rx " +
                                     hidden.string()) +
                          "); it is left as it is\nscourlet-sign-catalog: could not check the beta "
                          "channel of " +
                          out.string() + " as the programs check it: " + unsearchable +
                          "; check it before publishing " + out.string() + "\n" +
                          untrustedKey(shared / "keys.json") +
                          "scourlet-sign-catalog: signed rules 2099.01.05.2 for the stable "
                          "channel with key \"rules-2027\"; it is in place, but do not publish " +
                          out.string() + " until every channel of it is whole\n");
            EXPECT_EQ(offeredRelease(out, RuleUpdateChannel::stable, trust), "2099.01.05.2");
        }
        ::chmod(hidden.c_str(), 02755);
    }
}

// A folder the run may not look into is no folder to make: what stands in it
// is not known, and the run says so.
TEST(RuleSigningSharedTreeTest, AFolderThatCannotBeLookedIntoIsNamedAsSuch) {
    testing::TempDir dir;
    const SharedTree shared;
    const SharedSigning signing(dir, shared);
    const fs::path closed = shared / "closed";
    fs::create_directories(closed / "out");
    // Root's own, for a maintainer; not searchable, for the test's user.
    ASSERT_EQ(::chmod(closed.c_str(), SharedTree::twoUsers() ? 0700 : 0600), 0);
    EXPECT_EQ(
        testing::runProgram("/bin/sh", signing(0, closed / "out", "2099.01.05.1"), dir / "log.txt"),
        1);
    EXPECT_EQ(testing::readFile(dir / "log.txt"),
              "scourlet-sign-catalog: could not look at the folder " + (closed / "out").string() +
                  ": " + std::strerror(EACCES) + "\n");
    ::chmod(closed.c_str(), 0700);
}

// With neither channel's manifest left, the releases in the tree are still
// what programs may have: a lower version is refused against the highest
// release a folder holds, and signed only when insisted upon.
TEST(RuleSigningSharedTreeTest, WithBothManifestsGoneTheFoldersStillSetTheFloor) {
    testing::TempDir dir;
    const std::vector<std::string> sign = signingArguments(dir);
    const fs::path out = dir / "out";
    ASSERT_EQ(
        testing::runProgram(SCOURLET_SIGN_TOOL, versioned(sign, "2099.01.13.1"), dir / "log.txt"),
        0);
    ASSERT_EQ(testing::runProgram(SCOURLET_SIGN_TOOL, versioned(sign, "2099.01.13.2", kBeta),
                                  dir / "log.txt"),
              0);
    for (const char* file :
         {"manifest.json", "manifest.sig", "beta/manifest.json", "beta/manifest.sig"}) {
        fs::remove(out / file);
    }
    testing::expectRefusedChangingNothing(
        SCOURLET_SIGN_TOOL, versioned(sign, "2099.01.12.1"), dir / "log.txt",
        "scourlet-sign-catalog: version 2099.01.12.1 is below 2099.01.13.2, the highest release in "
        "the tree (in the folder " +
            (out / "2099.01.13.2").string() +
            "); the programs that have 2099.01.13.2 refuse 2099.01.12.1 as a rollback; " +
            waysOn("2099.01.13.2", "2099.01.13.3") + "\n",
        out);
    EXPECT_EQ(testing::runProgram(SCOURLET_SIGN_TOOL,
                                  versioned(sign, "2099.01.12.1", {"--allow-old-version"}),
                                  dir / "log.txt"),
              0);
    EXPECT_EQ(testing::readFile(dir / "log.txt")
                  .rfind("scourlet-sign-catalog: warning: version 2099.01.12.1 is below", 0),
              0u)
        << testing::readFile(dir / "log.txt");
}

// Runs that make a new tree at once: the one that locks it signs, the others
// are refused for the run under way and leave the folder it works in; none
// fails otherwise.
TEST(RuleSigningSharedTreeTest, FirstRunsIntoANewFolderLeaveItToTheOneThatLockedIt) {
    testing::TempDir dir;
    const std::vector<std::string> sign = signingArguments(dir);
    const fs::path out = dir / "new" / "out";
    const std::string trust = testing::readFile(dir / "keys.json");
    {
        testing::HeldProgram first(SCOURLET_SIGN_TOOL,
                                   into(versioned(sign, "2027.01.15.1"), dir, out),
                                   dir / "first.txt", SCOURLET_RENAME_FAULT_LIBRARY, 1);
        ASSERT_TRUE(first.held()) << testing::readFile(dir / "first.txt");
        testing::expectRefusedChangingNothing(SCOURLET_SIGN_TOOL,
                                              into(versioned(sign, "2027.01.15.1"), dir, out),
                                              dir / "second.txt", refusedWhileHeld(out), out);
        EXPECT_EQ(first.release(), 0) << testing::readFile(dir / "first.txt");
        EXPECT_EQ(offeredRelease(out, RuleUpdateChannel::stable, trust), "2027.01.15.1");
    }

    fs::remove_all(dir / "new");
    constexpr int kRuns = 8;
    std::vector<pid_t> runs;
    for (int i = 0; i < kRuns; ++i) {
        runs.push_back(testing::startProgram(SCOURLET_SIGN_TOOL,
                                             into(versioned(sign, "2027.01.15.1"), dir, out),
                                             dir / ("run-" + std::to_string(i) + ".txt")));
    }
    int signedRuns = 0;
    for (int i = 0; i < kRuns; ++i) {
        const int status = testing::waitForProgram(runs[i]);
        const std::string log = testing::readFile(dir / ("run-" + std::to_string(i) + ".txt"));
        if (status == 0) {
            ++signedRuns;
        } else {
            EXPECT_EQ(status, 1);
            EXPECT_EQ(log, refusedWhileHeld(out));
        }
    }
    EXPECT_GE(signedRuns, 1);
    EXPECT_EQ(offeredRelease(out, RuleUpdateChannel::stable, trust), "2027.01.15.1");
    EXPECT_EQ(hiddenFiles(out), std::vector<std::string>{});
}

// A channel whose release folder went is mended by signing it again at the
// version its manifest names, with the files it names; that version with
// other files, on either channel, is refused, as the programs that have it
// refuse it. A rule file of that folder holding other bytes is mended too.
TEST(RuleSigningSharedTreeTest, AChannelIsMendedAtTheVersionItNames) {
    testing::TempDir dir;
    const std::vector<std::string> sign = signingArguments(dir);
    const fs::path out = dir / "out";
    const fs::path folder = out / "2099.01.13.2";
    const std::string trust = testing::readFile(dir / "keys.json");
    testing::writeFile(dir / "other.json", testing::fixtureProvidersFile("other"));
    std::vector<std::string> otherFiles = versioned(sign, "2099.01.13.2");
    std::replace(otherFiles.begin(), otherFiles.end(), (dir / "supplementary.json").string(),
                 (dir / "other.json").string());
    ASSERT_EQ(
        testing::runProgram(SCOURLET_SIGN_TOOL, versioned(sign, "2099.01.13.1"), dir / "log.txt"),
        0);
    ASSERT_EQ(testing::runProgram(SCOURLET_SIGN_TOOL, versioned(sign, "2099.01.13.2", kBeta),
                                  dir / "log.txt"),
              0);
    fs::remove_all(folder);
    ASSERT_NE(offeredRelease(out, RuleUpdateChannel::beta, trust), "2099.01.13.2");

    testing::expectRefusedChangingNothing(
        SCOURLET_SIGN_TOOL, otherFiles, dir / "log.txt",
        "scourlet-sign-catalog: version 2099.01.13.2 is the version of the beta channel's "
        "manifest " +
            (out / "beta/manifest.json").string() +
            ", which names other rule files; the programs refuse a version published again "
            "with other bytes, so sign these rule files as a new version (such as "
            "2099.01.13.3)\n",
        out);
    const struct {
        const char* name;
        std::function<void()> damage;
    } cases[] = {
        {"its folder gone", [] {}},
        {"a rule file of its folder with other bytes",
         [&] { testing::writeFile(folder / "scourlet-supplementary.json", "{}"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.damage();
        EXPECT_EQ(testing::runProgram(SCOURLET_SIGN_TOOL, versioned(sign, "2099.01.13.2", kBeta),
                                      dir / "log.txt"),
                  0)
            << testing::readFile(dir / "log.txt");
        EXPECT_EQ(offeredRelease(out, RuleUpdateChannel::beta, trust), "2099.01.13.2");
        EXPECT_EQ(offeredRelease(out, RuleUpdateChannel::stable, trust), "2099.01.13.1");
    }
}

// A run holds every file it keeps beside its place, the new bytes and the
// previous ones it would put back, from their making until they are moved in
// or removed: held before its manifest goes in, each of them is locked.
TEST(RuleSigningSharedTreeTest, ARunHoldsEveryFileItKeepsBesideItsPlace) {
    testing::TempDir dir;
    const std::vector<std::string> sign = signingArguments(dir);
    const fs::path out = dir / "out";
    ASSERT_EQ(
        testing::runProgram(SCOURLET_SIGN_TOOL, versioned(sign, "2027.01.15.1"), dir / "log.txt"),
        0);
    testing::HeldProgram first(SCOURLET_SIGN_TOOL, versioned(sign, "2027.01.16.1"),
                               dir / "first.txt", SCOURLET_RENAME_FAULT_LIBRARY, 4);
    ASSERT_TRUE(first.held()) << testing::readFile(dir / "first.txt");
    // The new manifest, and the previous manifest and signature.
    const std::vector<std::string> kept = hiddenFiles(out);
    EXPECT_EQ(kept.size(), 3u);
    for (const std::string& file : kept) {
        SCOPED_TRACE(file);
        const auto locks = testing::flockLocksOn(out / file);
        ASSERT_EQ(locks.size(), 1u);
        EXPECT_FALSE(locks.front().waiting);
    }
    EXPECT_EQ(first.release(), 0) << testing::readFile(dir / "first.txt");
    EXPECT_EQ(hiddenFiles(out), std::vector<std::string>{});
}

// Only what no run holds is tidied away: a temporary held by a run that this
// run's locks did not keep out stays, and the tree is not said to be ready;
// one whose run is gone goes; one this maintainer may not remove is named.
TEST(RuleSigningSharedTreeTest, OnlyWhatNoRunHoldsIsTidiedAway) {
    testing::TempDir dir;
    const SharedTree shared;
    const SharedSigning signing(dir, shared);
    const fs::path out = shared / "out";
    const std::string trust = testing::readFile(dir / "keys.json");
    fs::create_directory(out);
    shared.give(out, 0);
    ASSERT_EQ(testing::runProgram("/bin/sh", signing(0, out, "2027.01.15.1"), dir / "log.txt"), 0)
        << testing::readFile(dir / "log.txt");
    const fs::path held = out / ".manifest.json.a1B2c3";
    const fs::path gone = out / ".manifest.sig.z9Y8x7";
    const fs::path stuck = out / "2027.01.15.1" / ".data.min.json.k5L6m7";
    for (const fs::path& file : {held, gone, stuck}) {
        testing::writeFile(file, "what a run left");
        shared.give(file, 0);
    }
    // Its folder's files may not be removed by the maintainer.
    ASSERT_EQ(::chmod((out / "2027.01.15.1").c_str(), 0555), 0);
    {
        auto lock = FileLock::acquire(held);
        ASSERT_TRUE(lock.ok()) << lock.error().message;
        EXPECT_EQ(testing::runProgram("/bin/sh", signing(0, out, "2027.01.16.1"), dir / "log.txt"),
                  1);
        const std::string warning = "scourlet-sign-catalog: warning: ";
        EXPECT_EQ(testing::readFile(dir / "log.txt"),
                  warning + held.string() +
                      " is held by another signing run under way in that folder, which this "
                      "run's locks did not keep out; it is left as it is\n" +
                      warning + "could not remove " + stuck.string() +
                      ", which a run that did not finish left: " + std::strerror(EACCES) + " (" +
                      ownedAs(out / "2027.01.15.1") +
                      ", which does not let its owner write in it: chmod u+wx " +
                      (out / "2027.01.15.1").string() + ")\n" + untrustedKey(shared / "keys.json") +
                      "scourlet-sign-catalog: signed rules 2027.01.16.1 for the stable channel "
                      "with key \"rules-2027\"; it is in place, but do not publish " +
                      out.string() +
                      " until the other run in it has finished and every channel of it is "
                      "whole\n");
        EXPECT_TRUE(fs::exists(held));
        EXPECT_FALSE(fs::exists(gone));
        EXPECT_TRUE(fs::exists(stuck));
        EXPECT_EQ(offeredRelease(out, RuleUpdateChannel::stable, trust), "2027.01.16.1");
    }
    ASSERT_EQ(::chmod((out / "2027.01.15.1").c_str(), 0755), 0);
    EXPECT_EQ(testing::runProgram("/bin/sh", signing(0, out, "2027.01.16.1"), dir / "log.txt"), 0)
        << testing::readFile(dir / "log.txt");
    EXPECT_EQ(hiddenFiles(out), std::vector<std::string>{});
}

// Maintainers of one group with umasks of their own, in a tree the group may
// write (setgid): a channel folder and a version folder that one of them
// makes are the group's, whatever that umask, so that the other signs next,
// and tidies away what a run of the first, stopped inside a version folder
// it made, left there.
TEST(RuleSigningSharedTreeTest, FoldersMadeInAGroupsTreeStayTheGroups) {
    if (!SharedTree::twoUsers()) {
        GTEST_SKIP() << "needs root, to run the tool as two users of one group";
    }
    testing::TempDir dir;
    const SharedTree shared;
    const SharedSigning signing(dir, shared);
    const fs::path out = shared / "out";
    const std::string trust = testing::readFile(dir / "keys.json");
    const struct {
        const char* name;
        mode_t umask;
        int stoppedAt;  // the rename a second run of the first maintainer is killed at, or 0
    } cases[] = {
        {"umask 022", 022, 0},
        {"umask 077", 077, 0},
        {"umask 022, a run stopped inside the version folder it made", 022, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(out);
        fs::create_directory(out);
        shared.give(out, 0);
        ASSERT_EQ(::chmod(out.c_str(), 02775), 0);
        ASSERT_EQ(testing::runProgram("/bin/sh", signing(0, out, "2027.01.15.1", kBeta, c.umask),
                                      dir / "log.txt"),
                  0)
            << testing::readFile(dir / "log.txt");
        for (const fs::path& made : {out / "beta", out / "2027.01.15.1"}) {
            SCOPED_TRACE(made);
            struct stat info {};
            ASSERT_EQ(::stat(made.c_str(), &info), 0);
            EXPECT_EQ(info.st_gid, SharedTree::kGroup);
            EXPECT_EQ(info.st_mode & 02070, 02070u) << std::oct << info.st_mode;
        }
        std::string next = "2027.01.16.1";
        if (c.stoppedAt != 0) {
            const testing::RenameFaultEnvironment environment(
                SCOURLET_RENAME_FAULT_LIBRARY, std::to_string(c.stoppedAt) + ":kill");
            ASSERT_EQ(
                testing::runProgram("/bin/sh", signing(0, out, "2027.01.16.1", kBeta, c.umask),
                                    dir / "log.txt"),
                -1);
            ASSERT_NE(hiddenFiles(out / "2027.01.16.1"), std::vector<std::string>{});
            next = "2027.01.17.1";
        }
        EXPECT_EQ(testing::runProgram("/bin/sh", signing(1, out, next, kBeta), dir / "log.txt"), 0)
            << testing::readFile(dir / "log.txt");
        EXPECT_EQ(offeredRelease(out, RuleUpdateChannel::beta, trust), next);
        EXPECT_EQ(offeredRelease(out, RuleUpdateChannel::stable, trust), "refused: no manifest");
        EXPECT_EQ(hiddenFiles(out), std::vector<std::string>{});
    }
}

// A folder of the tree that its group may not write (as tools that followed
// the umask left one): the maintainer who may not write it is refused with
// its owner, group and mode and what lets them in, and nothing changes; once
// its owner lets the group write it, they sign.
TEST(RuleSigningSharedTreeTest, ARefusedPermissionNamesTheFoldersOwnerAndTheWayIn) {
    if (!SharedTree::twoUsers()) {
        GTEST_SKIP() << "needs root, to run the tool as two users of one group";
    }
    testing::TempDir dir;
    const SharedTree shared;
    const SharedSigning signing(dir, shared);
    const fs::path out = shared / "out";
    const fs::path beta = out / "beta";
    const std::string trust = testing::readFile(dir / "keys.json");
    fs::create_directory(out);
    shared.give(out, 0);
    ASSERT_EQ(::chmod(out.c_str(), 02775), 0);
    ASSERT_EQ(
        testing::runProgram("/bin/sh", signing(0, out, "2027.01.15.1", kBeta), dir / "log.txt"), 0)
        << testing::readFile(dir / "log.txt");
    ASSERT_EQ(::chmod(beta.c_str(), 02755), 0);

    testing::expectRefusedChangingNothing(
        "/bin/sh", signing(1, out, "2027.01.16.1", kBeta), dir / "log.txt",
        "scourlet-sign-catalog: could not create a temporary file in " + beta.string() + ": " +
            std::strerror(EACCES) + " (" + ownedAs(beta) +
            ", which does not let the group write in it, as a tree a group shares must: " +
            ownerOf(beta) + " or root can let it with chmod g+wx " + beta.string() +
            "); every file is as it was\n",
        out);
    // What it says to do, done by the folder's owner.
    ASSERT_EQ(
        testing::runProgram("/bin/sh", shared.as(0, 022, "/bin/chmod", {"g+wx", beta.string()}),
                            dir / "log.txt"),
        0)
        << testing::readFile(dir / "log.txt");
    EXPECT_EQ(
        testing::runProgram("/bin/sh", signing(1, out, "2027.01.16.1", kBeta), dir / "log.txt"), 0)
        << testing::readFile(dir / "log.txt");
    EXPECT_EQ(offeredRelease(out, RuleUpdateChannel::beta, trust), "2027.01.16.1");
}

}  // namespace
}  // namespace scourlet
