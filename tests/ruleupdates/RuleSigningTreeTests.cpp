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
                "), and the programs that have it refuse 2099.01.05.2 as a rollback; " +
                waysOn("2099.01.05.10", "2099.01.05.11") + "\n",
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
                      "\n" + untrustedKey(dir / "keys.json") +
                      "scourlet-sign-catalog: signed rules 2099.01.03.1 for the beta channel "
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

// The keyset the programs carry for `kind` ("rule-feed-keys" or
// "privacy-services-keys"), its path and the id of its first key.
struct CarriedKeyset {
    explicit CarriedKeyset(const std::string& kind)
        : path(fs::path(SCOURLET_SOURCE_DIR) / "ScourletCore/Resources" / (kind + ".json")) {
        const Json keys = Json::parse(testing::readFile(path));
        firstID = keys.items().begin().key();
    }
    fs::path path;
    std::string firstID;
};

// A key made now, "new-2027", added to a copy of `carried` at `copy`; the
// arguments of sign that sign with it and that copy, without
// --allow-untrusted-key.
std::vector<std::string> signingWithNewKey(const testing::TempDir& dir,
                                           std::vector<std::string> sign, const fs::path& carried,
                                           const fs::path& copy) {
    const auto key = dir / "new.key";
    if (!fs::exists(key) &&
        run("generate-key " + key.string() + " new-2027", dir / "new.txt") != 0) {
        ADD_FAILURE() << testing::readFile(dir / "new.txt");
    }
    fs::copy_file(carried, copy, fs::copy_options::overwrite_existing);
    if (run("add-key --key " + key.string() + " --key-id new-2027 --keyset " + copy.string(),
            dir / "new.txt") != 0) {
        ADD_FAILURE() << testing::readFile(dir / "new.txt");
    }
    sign.erase(std::find(sign.begin(), sign.end(), "--allow-untrusted-key"));
    std::replace(sign.begin(), sign.end(), (dir / "rules.key").string(), key.string());
    std::replace(sign.begin(), sign.end(), std::string("rules-2027"), std::string("new-2027"));
    std::replace(sign.begin(), sign.end(), (dir / "keys.json").string(), copy.string());
    return sign;
}

// The programs check rules with the rule feed's keyset they carry: a new key
// added to a copy of it, or to a copy of the catalog's keyset (as the
// catalog's maintainers sign), is refused before anything is written, naming
// the cause, both keysets and every way on. Signed all the same when
// insisted upon, into a tree whose channels another key signed: those are
// named for that key, which the keyset given lacks, not called broken or to
// be signed again, and the tree is not to be published.
TEST(RuleSigningTreeTest, AKeyOrKeysetThatTheProgramsDoNotTrustForRulesIsNamed) {
    testing::TempDir dir;
    const std::vector<std::string> sign = signingArguments(dir);
    const fs::path out = dir / "out";
    const CarriedKeyset rules("rule-feed-keys");
    const CarriedKeyset catalog("privacy-services-keys");
    for (const auto& more :
         {std::vector<std::string>{}, std::vector<std::string>{"--channel", "beta"}}) {
        ASSERT_EQ(testing::runProgram(SCOURLET_SIGN_TOOL, versioned(sign, "2027.01.15.1", more),
                                      dir / "log.txt"),
                  0)
            << testing::readFile(dir / "log.txt");
    }
    const std::string notTrusted =
        "the programs do not trust the key \"new-2027\": the rule feed's keyset that they carry, " +
        rules.path.string() + ", which they check rules releases with, does not hold it";
    const struct {
        const char* name;
        const CarriedKeyset& copied;
        std::string causes;
    } cases[] = {
        {"a copy of the rule feed's keyset", rules, notTrusted},
        {"a copy of the catalog's keyset", catalog,
         notTrusted + "; the keyset " + (dir / "copy.json").string() +
             " is a copy of the catalog's keyset, not of the rule feed's keyset: it holds \"" +
             catalog.firstID + "\" of " + catalog.path.string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto withNewKey = signingWithNewKey(dir, sign, c.copied.path, dir / "copy.json");
        testing::expectRefusedChangingNothing(
            SCOURLET_SIGN_TOOL, versioned(withNewKey, "2027.01.16.1"), dir / "log.txt",
            "scourlet-sign-catalog: " + c.causes +
                "; the programs built from " SCOURLET_SOURCE_DIR
                " would refuse what this run signs, so it changed nothing. A key reaches the "
                "programs "
                "when it is added to " +
                rules.path.string() +
                " and programs built with it are released; until then sign with a key that keyset "
                "holds, or pass --allow-untrusted-key to sign for programs that carry " +
                (dir / "copy.json").string() + " instead\n",
            out);
    }

    // Insisted upon, with the copy of the catalog's keyset.
    std::vector<std::string> insisted =
        versioned(signingWithNewKey(dir, sign, catalog.path, dir / "copy.json"), "2027.01.16.1",
                  {"--allow-untrusted-key"});
    EXPECT_EQ(testing::runProgram(SCOURLET_SIGN_TOOL, insisted, dir / "log.txt"), 1);
    const std::string log = testing::readFile(dir / "log.txt");
    const std::string copy = (dir / "copy.json").string();
    EXPECT_NE(log.find("scourlet-sign-catalog: could not check the beta channel of " +
                       out.string() + " as the programs check it: the signature " +
                       (out / "beta/manifest.sig").string() +
                       " is made with the key \"rules-2027\", which the keyset " + copy +
                       " does not hold: the programs that carry that keyset refuse the beta "
                       "channel, and only programs that trust \"rules-2027\" may take it; if "
                       "\"rules-2027\" is a key your team added to another copy of the keyset, "
                       "bring " +
                       copy + " up to date with it and run again before publishing " +
                       out.string() + "\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("scourlet-sign-catalog: warning: " + notTrusted + "; the keyset " + copy +
                       " is a copy of the catalog's keyset"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("broken"), std::string::npos) << log;
    EXPECT_EQ(log.find("sign the beta channel again"), std::string::npos) << log;
    EXPECT_EQ(log.find("; publish "), std::string::npos) << log;
    // Its release is in place, and only programs that carry the copy take it.
    const std::string shipped = testing::readFile(rules.path);
    EXPECT_EQ(offeredRelease(out, RuleUpdateChannel::stable, testing::readFile(copy)),
              "2027.01.16.1");
    EXPECT_EQ(offeredRelease(out, RuleUpdateChannel::stable, shipped).rfind("refused", 0), 0u);
}

// A teammate signs beta with a key they added to their copy of the keyset,
// which this maintainer's copy lacks yet: this maintainer's run names that
// channel for the key and the keyset, not as broken, and does not say to
// publish; once their keyset holds the key, it does.
TEST(RuleSigningTreeTest, AChannelSignedWithAKeyTheKeysetLacksIsNamedForIt) {
    testing::TempDir dir;
    const std::vector<std::string> sign = signingArguments(dir);
    const fs::path out = dir / "out";
    const fs::path keys = dir / "keys.json";
    const fs::path theirs = dir / "theirs.json";
    ASSERT_EQ(
        testing::runProgram(SCOURLET_SIGN_TOOL, versioned(sign, "2027.01.15.1"), dir / "log.txt"),
        0)
        << testing::readFile(dir / "log.txt");
    const auto key = dir / "team.key";
    ASSERT_EQ(run("generate-key " + key.string() + " team-2027", dir / "log.txt"), 0);
    fs::copy_file(keys, theirs);
    const std::string addTheirKey =
        "add-key --key " + key.string() + " --key-id team-2027 --keyset ";
    ASSERT_EQ(run(addTheirKey + theirs.string(), dir / "log.txt"), 0);
    std::vector<std::string> teammate = versioned(sign, "2027.01.16.1", {"--channel", "beta"});
    std::replace(teammate.begin(), teammate.end(), (dir / "rules.key").string(), key.string());
    std::replace(teammate.begin(), teammate.end(), std::string("rules-2027"),
                 std::string("team-2027"));
    std::replace(teammate.begin(), teammate.end(), keys.string(), theirs.string());
    ASSERT_EQ(testing::runProgram(SCOURLET_SIGN_TOOL, teammate, dir / "log.txt"), 0)
        << testing::readFile(dir / "log.txt");

    EXPECT_EQ(
        testing::runProgram(SCOURLET_SIGN_TOOL, versioned(sign, "2027.01.16.1"), dir / "log.txt"),
        1);
    EXPECT_EQ(testing::readFile(dir / "log.txt"),
              "scourlet-sign-catalog: could not check the beta channel of " + out.string() +
                  " as the programs check it: the signature " +
                  (out / "beta/manifest.sig").string() +
                  " is made with the key \"team-2027\", which the keyset " + keys.string() +
                  " does not hold: the programs that carry that keyset refuse the beta channel, "
                  "and only programs that trust \"team-2027\" may take it; if \"team-2027\" is a "
                  "key your team added to another copy of the keyset, bring " +
                  keys.string() + " up to date with it and run again before publishing " +
                  out.string() + "\n" + untrustedKey(keys) +
                  "scourlet-sign-catalog: signed rules 2027.01.16.1 for the stable channel with "
                  "key \"rules-2027\"; it is in place, but do not publish " +
                  out.string() + " until every channel of it is whole and signed with a key that " +
                  keys.string() + " holds\n");
    EXPECT_EQ(offeredRelease(out, RuleUpdateChannel::beta, testing::readFile(theirs)),
              "2027.01.16.1");

    ASSERT_EQ(run(addTheirKey + keys.string(), dir / "log.txt"), 0);
    EXPECT_EQ(
        testing::runProgram(SCOURLET_SIGN_TOOL, versioned(sign, "2027.01.16.1"), dir / "log.txt"),
        0);
    EXPECT_EQ(testing::readFile(dir / "log.txt"),
              untrustedKey(keys) + publish("2027.01.16.1", "stable", out, keys));
}

}  // namespace
}  // namespace scourlet
