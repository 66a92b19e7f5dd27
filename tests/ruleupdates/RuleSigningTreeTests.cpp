// The maintainer's signing tool and the tree it signs rules into as a team's
// release scripts use it: runs on nested trees and on a tree tampered with
// while a run holds it, maintainers of one group taking turns, a manifest that
// can no longer be used, and a tree with a broken channel.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RuleSigningRuns.h"
#include "ScourletCore/platform/Json.h"
#include "ScourletCore/ruleupdates/RuleUpdateManifest.h"
#include "support/FolderSnapshot.h"
#include "support/HeldProgram.h"
#include "support/ProgramRun.h"
#include "support/RefusedRun.h"
#include "support/TempDir.h"

namespace scourlet {
namespace {

namespace fs = std::filesystem;
using namespace testing::rulesigning;

// A run held before its first rename, and whatever happens to the tree
// meanwhile short of replacing it: a second run that would write or tidy a
// folder the first holds, by any name, is refused naming that folder and
// changes nothing; the first then completes.
TEST(RuleSigningTreeTest, ARunHoldsItsTreeAgainstNestedRunsAndTampering) {
    testing::TempDir dir;
    const std::vector<std::string> sign = signingArguments(dir);
    const fs::path out = dir / "out";
    const std::string trust = testing::readFile(dir / "keys.json");
    const auto nothing = [] {};
    const struct {
        const char* name;
        fs::path first;                // the held run's tree
        std::function<void()> before;  // the first run begins
        std::function<void()> tamper;
        fs::path second;
        fs::path busy;  // the folder the second is refused for
    } cases[] = {
        {"the same tree", out, nothing, nothing, out, out},
        {"the tree by a link to it", out, nothing,
         [&] { fs::create_directory_symlink(out, dir / "link"); }, dir / "link", dir / "link"},
        {"the tree renamed away and back", out, nothing,
         [&] {
             fs::rename(out, dir / "away");
             fs::rename(dir / "away", out);
         },
         out, out},
        {"a lock file that an older tool left, deleted", out, nothing,
         [&] {
             testing::writeFile(out / ".scourlet-sign.lock", "");
             fs::remove(out / ".scourlet-sign.lock");
         },
         out, out},
        // Making it writes in the held tree.
        {"a new folder inside the tree", out, nothing, nothing, out / "beta", out},
        {"a channel folder of the tree", out, [&] { fs::create_directory(out / "beta"); }, nothing,
         out / "beta", out / "beta"},
        {"the tree around the one held", out / "beta", nothing, nothing, out, out / "beta"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(out);
        fs::remove_all(dir / "link");
        ASSERT_EQ(testing::runProgram(SCOURLET_SIGN_TOOL,
                                      into(versioned(sign, "2027.01.15.1"), dir, c.first),
                                      dir / "log.txt"),
                  0)
            << testing::readFile(dir / "log.txt");
        c.before();
        testing::HeldProgram first(SCOURLET_SIGN_TOOL,
                                   into(versioned(sign, "2027.01.16.1"), dir, c.first),
                                   dir / "first.txt", SCOURLET_RENAME_FAULT_LIBRARY, 1);
        ASSERT_TRUE(first.held()) << testing::readFile(dir / "first.txt");
        c.tamper();

        testing::expectRefusedChangingNothing(SCOURLET_SIGN_TOOL,
                                              into(versioned(sign, "2027.01.17.1"), dir, c.second),
                                              dir / "second.txt", refusedWhileHeld(c.busy), out);

        ASSERT_EQ(first.release(), 0) << testing::readFile(dir / "first.txt");
        EXPECT_EQ(offeredRelease(c.first, RuleUpdateChannel::stable, trust), "2027.01.16.1");
        EXPECT_EQ(hiddenFiles(out), std::vector<std::string>{});
    }
}

// Runs that write different folders do not wait for each other, even when
// one tree lies in the other: a run on the folder a held tree lies in signs
// its own release beside it, and both trees are whole.
TEST(RuleSigningTreeTest, RunsOnFoldersApartSignSideBySide) {
    testing::TempDir dir;
    const std::vector<std::string> sign = signingArguments(dir);
    const fs::path out = dir / "out";
    const fs::path around = dir / "around";
    const std::string trust = testing::readFile(dir / "keys.json");
    ASSERT_EQ(testing::runProgram(SCOURLET_SIGN_TOOL,
                                  into(versioned(sign, "2027.01.15.1"), dir, around / "out"),
                                  dir / "log.txt"),
              0)
        << testing::readFile(dir / "log.txt");
    testing::HeldProgram first(SCOURLET_SIGN_TOOL,
                               into(versioned(sign, "2027.01.16.1"), dir, around / "out"),
                               dir / "first.txt", SCOURLET_RENAME_FAULT_LIBRARY, 1);
    ASSERT_TRUE(first.held()) << testing::readFile(dir / "first.txt");

    EXPECT_EQ(
        testing::runProgram(SCOURLET_SIGN_TOOL, into(versioned(sign, "2027.01.17.1"), dir, around),
                            dir / "second.txt"),
        0)
        << testing::readFile(dir / "second.txt");

    ASSERT_EQ(first.release(), 0) << testing::readFile(dir / "first.txt");
    EXPECT_EQ(offeredRelease(around / "out", RuleUpdateChannel::stable, trust), "2027.01.16.1");
    EXPECT_EQ(offeredRelease(around, RuleUpdateChannel::stable, trust), "2027.01.17.1");
    EXPECT_EQ(hiddenFiles(around), std::vector<std::string>{});
}

// A tree replaced by its name while a run holds it is another tree: a second
// run signs that one, the held run goes on in the folder it locked, and says
// that its tree is no longer where it was told to sign; both trees are whole.
TEST(RuleSigningTreeTest, ARunWhoseTreeIsReplacedMeanwhileSaysSoAndTouchesNoOther) {
    testing::TempDir dir;
    const std::vector<std::string> sign = signingArguments(dir);
    const fs::path out = dir / "out";
    const std::string trust = testing::readFile(dir / "keys.json");
    ASSERT_EQ(
        testing::runProgram(SCOURLET_SIGN_TOOL, versioned(sign, "2027.01.15.1"), dir / "log.txt"),
        0)
        << testing::readFile(dir / "log.txt");
    // Held once its rule files are in, before its signature and manifest.
    testing::HeldProgram first(SCOURLET_SIGN_TOOL, versioned(sign, "2027.01.16.1"),
                               dir / "first.txt", SCOURLET_RENAME_FAULT_LIBRARY, 3);
    ASSERT_TRUE(first.held()) << testing::readFile(dir / "first.txt");
    fs::rename(out, dir / "moved");
    fs::create_directory(out);

    // The same version as the held run: its rule files there are the second
    // run's own, which the held run must not take back.
    ASSERT_EQ(
        testing::runProgram(SCOURLET_SIGN_TOOL, versioned(sign, "2027.01.16.1"), dir / "log.txt"),
        0)
        << testing::readFile(dir / "log.txt");
    EXPECT_EQ(first.release(), 1);
    EXPECT_EQ(testing::readFile(dir / "first.txt"),
              "scourlet-sign-catalog: the folder " + out.string() +
                  " was moved, removed or replaced while this run signed into it: what it signed "
                  "is in the folder that was " +
                  out.string() + " when the run began, not in what that name gives now\n");
    for (const fs::path& tree : {out, dir / "moved"}) {
        SCOPED_TRACE(tree);
        EXPECT_EQ(offeredRelease(tree, RuleUpdateChannel::stable, trust), "2027.01.16.1");
        EXPECT_EQ(hiddenFiles(tree), std::vector<std::string>{});
    }
}

// Two maintainers of one group share a tree that the group may write (setgid,
// umask 002): each signs after the other, and the lock keeps nobody out.
TEST(RuleSigningTreeTest, MaintainersOfOneGroupSignInTurn) {
    if (!testing::SharedTree::twoUsers()) {
        GTEST_SKIP() << "needs root, to run the tool as two other users";
    }
    testing::TempDir dir;
    const testing::SharedTree shared;
    const SharedSigning signing(dir, shared);
    const fs::path out = shared / "out";
    fs::create_directory(out);
    shared.give(out, 0);
    ASSERT_EQ(::chmod(out.c_str(), 02775), 0);
    const std::string trust = testing::readFile(dir / "keys.json");
    const char* versions[] = {"2027.01.15.1", "2027.01.16.1", "2027.01.17.1", "2027.01.18.1"};
    for (int turn = 0; turn < 4; ++turn) {
        SCOPED_TRACE("maintainer " + std::to_string(turn % 2) + " signs " + versions[turn]);
        ASSERT_EQ(
            testing::runProgram("/bin/sh", signing(turn % 2, out, versions[turn]), dir / "log.txt"),
            0)
            << testing::readFile(dir / "log.txt");
        EXPECT_EQ(offeredRelease(out, RuleUpdateChannel::stable, trust), versions[turn]);
    }
}

// A channel whose manifest cannot be used, so that which release it offered
// last cannot be read from it: a lower version is still refused, against the
// highest release in the tree, naming the true cause, and the tree is left
// byte for byte; a version above it is signed.
TEST(RuleSigningTreeTest, ARollbackIsRefusedOverAManifestThatCannotBeUsed) {
    testing::TempDir dir;
    const std::vector<std::string> sign = signingArguments(dir);
    const fs::path out = dir / "out";
    const std::string manifest = (out / "manifest.json").string();
    const std::string signature = (out / "manifest.sig").string();
    const std::string published = "2099.01.05.10";
    const auto rewrite = [&](const std::function<std::string(const std::string&)>& change) {
        return [&, change] { testing::writeFile(manifest, change(testing::readFile(manifest))); };
    };
    // What is said of a manifest that does not decode, as it is now.
    const auto undecodable = [&] {
        return "the manifest " + manifest + " is damaged or cut short: it does not decode (" +
               RuleUpdateManifest::decode(testing::readFile(manifest)).error().message + ")";
    };
    const auto said = [](const std::string& text) { return [text] { return text; }; };
    std::vector<std::string> otherHost = sign;
    std::replace(otherHost.begin(), otherHost.end(), kHost, std::string("other.example.com"));
    const struct {
        const char* name;
        std::function<void()> damage;
        const std::vector<std::string>& firstSigning;  // what was signed before
        std::function<std::string()> problem;
    } cases[] = {
        {"cut in half",
         rewrite([](const std::string& text) { return text.substr(0, text.size() / 2); }), sign,
         undecodable},
        {"not JSON", rewrite([](const std::string&) { return "<html>gone</html>"; }), sign,
         undecodable},
        {"empty", rewrite([](const std::string&) { return ""; }), sign,
         said("the manifest " + manifest + " is empty")},
        {"its version edited by hand", rewrite([&](std::string text) {
             return text.replace(text.find(published), published.size(), "2099.01.05.1");
         }),
         sign,
         said("the signature " + signature + " does not verify the manifest " + manifest +
              " beside it")},
        {"a folder in its place",
         [&] {
             fs::remove(manifest);
             fs::create_directory(manifest);
         },
         sign, said("could not read the manifest " + manifest + ": Is a directory")},
        {"signed for another host", [] {}, otherHost,
         said("the manifest " + manifest + " is signed for the host other.example.com, not for " +
              kHost + ": the programs of " + kHost + " refuse it")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(out);
        ASSERT_EQ(testing::runProgram(SCOURLET_SIGN_TOOL, versioned(c.firstSigning, published),
                                      dir / "log.txt"),
                  0)
            << testing::readFile(dir / "log.txt");
        c.damage();
        testing::expectRefusedChangingNothing(
            SCOURLET_SIGN_TOOL, versioned(sign, "2099.01.05.2"), dir / "log.txt",
            "scourlet-sign-catalog: " + c.problem() +
                ", so which release the stable channel offered last is not known; the highest "
                "release in the tree is " +
                published + " (in the folder " + (out / published).string() +
                "), and the programs that have it refuse 2099.01.05.2 as a rollback; pass "
                "--allow-old-version to sign it anyway\n",
            out);
        if (fs::is_directory(manifest)) {
            fs::remove(manifest);  // no file for a release to replace
        }
        EXPECT_EQ(testing::runProgram(SCOURLET_SIGN_TOOL, versioned(sign, "2099.01.05.11"),
                                      dir / "log.txt"),
                  0)
            << testing::readFile(dir / "log.txt");
    }
}

// The other channel of the tree broken (a run killed as its manifest went
// in, a manifest for another host): a run that signs a good release is not
// told to publish the tree; it names the broken channel, why and what to do,
// ends with status 1, keeps its release and leaves what the broken channel
// needs to be mended. Signing that channel again mends the tree.
TEST(RuleSigningTreeTest, NoTreeWithABrokenChannelIsToldToBePublished) {
    testing::TempDir dir;
    const std::vector<std::string> sign = signingArguments(dir);
    const fs::path out = dir / "out";
    const std::string trust = testing::readFile(dir / "keys.json");
    const std::string manifest = (out / "manifest.json").string();
    std::vector<std::string> otherHost = sign;
    std::replace(otherHost.begin(), otherHost.end(), kHost, std::string("other.example.com"));
    const struct {
        const char* name;
        std::function<void()> breakStable;
        std::string problem;
        std::size_t leftBesideIt;  // temporaries a killed run left beside the manifest
    } cases[] = {
        {"killed as its manifest went in",
         [&] {
             const testing::RenameFaultEnvironment environment(SCOURLET_RENAME_FAULT_LIBRARY,
                                                               "4:kill");
             testing::runProgram(SCOURLET_SIGN_TOOL, versioned(sign, "2099.01.02.1"),
                                 dir / "log.txt");
         },
         "the signature " + (out / "manifest.sig").string() + " does not verify the manifest " +
             manifest + " beside it",
         3},
        {"signed for another host",
         [&] {
             testing::runProgram(SCOURLET_SIGN_TOOL, versioned(otherHost, "2099.01.02.1"),
                                 dir / "log.txt");
         },
         "the manifest " + manifest + " is signed for the host other.example.com, not for " +
             kHost + ": the programs of " + kHost + " refuse it",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(out);
        ASSERT_EQ(testing::runProgram(SCOURLET_SIGN_TOOL, versioned(sign, "2099.01.01.1"),
                                      dir / "log.txt"),
                  0)
            << testing::readFile(dir / "log.txt");
        c.breakStable();
        auto left = hiddenFiles(out);
        std::sort(left.begin(), left.end());
        ASSERT_EQ(left.size(), c.leftBesideIt);

        EXPECT_EQ(testing::runProgram(SCOURLET_SIGN_TOOL,
                                      versioned(sign, "2099.01.03.1", {"--channel", "beta"}),
                                      dir / "log.txt"),
                  1);
        std::string pieces;
        for (const std::string& piece : left) {
            pieces.append(pieces.empty() ? "" : ", ").append((out / piece).string());
        }
        EXPECT_EQ(testing::readFile(dir / "log.txt"),
                  "scourlet-sign-catalog: the stable channel of " + out.string() +
                      " is broken, and the programs refuse it: " + c.problem +
                      "; sign the stable channel again before publishing " + out.string() +
                      (pieces.empty() ? ""
                                      : " (what runs left beside its manifest stays for mending "
                                        "it: " +
                                            pieces + ")") +
                      "\nscourlet-sign-catalog: signed rules 2099.01.03.1 for the beta channel "
                      "with key \"rules-2027\"; it is in place, but do not publish " +
                      out.string() + " until every channel of it is whole\n");
        EXPECT_EQ(offeredRelease(out, RuleUpdateChannel::beta, trust), "2099.01.03.1");
        auto stays = hiddenFiles(out);
        std::sort(stays.begin(), stays.end());
        EXPECT_EQ(stays, left);
        if (c.leftBesideIt > 0) {
            // The signature the killed run replaced is among them: the
            // channel can be put back as it was.
            EXPECT_TRUE(std::any_of(left.begin(), left.end(), [&](const std::string& piece) {
                return SignedRuleFeed::verify(testing::readFile(manifest),
                                              testing::readFile(out / piece), trust, kHost,
                                              "999999")
                    .ok();
            }));
        }

        ASSERT_EQ(testing::runProgram(SCOURLET_SIGN_TOOL, versioned(sign, "2099.01.04.1"),
                                      dir / "log.txt"),
                  0)
            << testing::readFile(dir / "log.txt");
        EXPECT_NE(testing::readFile(dir / "log.txt").find("; publish " + out.string() + " at "),
                  std::string::npos);
        EXPECT_EQ(offeredRelease(out, RuleUpdateChannel::stable, trust), "2099.01.04.1");
        EXPECT_EQ(hiddenFiles(out), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace scourlet
