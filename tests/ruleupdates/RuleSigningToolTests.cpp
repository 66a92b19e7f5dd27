// The maintainer's signing tool, run as a program: a key made now, a rules
// release signed with it, and the published tree accepted by the feed.
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "RuleSigningRuns.h"
#include "ScourletCore/platform/Json.h"
#include "ScourletCore/ruleupdates/RuleUpdateChannel.h"
#include "ScourletCore/ruleupdates/RuleUpdateManifest.h"
#include "ScourletCore/ruleupdates/SignedRuleFeed.h"
#include "support/FolderSnapshot.h"
#include "support/HeldProgram.h"
#include "support/ProgramRun.h"
#include "support/RefusedRun.h"
#include "support/RuleFeedFixture.h"
#include "support/TempDir.h"

namespace scourlet {
namespace {

using Feed = SignedRuleFeed;
using namespace testing::rulesigning;

std::string shippedRulesVersion() {
    const auto manifest = RuleUpdateManifest::decode(testing::readFile(
        std::filesystem::path(SCOURLET_SOURCE_DIR) / "ScourletCore/Resources/manifest.json"));
    return manifest ? manifest->currentVersion : "";
}

TEST(RuleSigningToolTest, SignsAReleaseThatTheFeedAccepts) {
    testing::TempDir dir;
    const auto key = dir / "rules.key";
    ASSERT_EQ(run("generate-key " + key.string() + " rules-2027", dir / "entry.txt"), 0)
        << testing::readFile(dir / "entry.txt");
    std::string entry = testing::readFile(dir / "entry.txt");
    entry.pop_back();  // the line break
    const std::string trust = "{" + entry + "}";
    testing::writeFile(dir / "keys.json", trust);
    testing::writeFile(dir / "data.min.json", testing::fixtureProvidersFile("clear"));
    testing::writeFile(dir / "supplementary.json", testing::fixtureProvidersFile("supplementary"));

    const std::string sign = "sign-rules --key " + key.string() + " --key-id rules-2027 --keyset " +
                             (dir / "keys.json").string() + " --allow-untrusted-key --maker-host " +
                             kHost +
                             " --channel beta --min-app-version 0.1 --note 'First release'"
                             " --published-at 2027-01-15T08:00:00Z --out " +
                             (dir / "out").string() + " " + (dir / "data.min.json").string() + " " +
                             (dir / "supplementary.json").string() + " --version ";
    ASSERT_EQ(run(sign + "2027.01.15.1", dir / "log.txt"), 0) << testing::readFile(dir / "log.txt");

    const Feed::Record record{
        {testing::readFile(dir / "out/beta/manifest.json"),
         testing::readFile(dir / "out/beta/manifest.sig")},
        testing::readFile(dir / "out/2027.01.15.1/data.min.json"),
        testing::readFile(dir / "out/2027.01.15.1/scourlet-supplementary.json")};
    const auto manifest = Feed::verify(record, trust, kHost, "0.1");
    ASSERT_TRUE(manifest.ok()) << manifest.error().errorDescription();
    EXPECT_EQ(manifest->currentVersion, "2027.01.15.1");
    EXPECT_EQ(manifest->notes, std::vector<std::string>{"First release"});
    EXPECT_EQ(manifest->minAppVersion, "0.1");
    EXPECT_EQ(Feed::signatureURL(manifestURL(RuleUpdateChannel::beta, kHost)),
              Feed::rulesBase(kHost) + "beta/manifest.sig");

    // Refused before anything is written: a version that is no feed
    // version, and a key the keyset does not hold.
    EXPECT_NE(run(sign + "2027.1.15.1", dir / "log.txt"), 0);
    EXPECT_NE(run("sign-rules --key " + key.string() + " --key-id other-key --keyset " +
                      (dir / "keys.json").string() + " --version 2027.01.16.1 --out " +
                      (dir / "out2").string() + " " + (dir / "data.min.json").string() + " " +
                      (dir / "supplementary.json").string(),
                  dir / "log.txt"),
              0);
    EXPECT_FALSE(std::filesystem::exists(dir / "out2"));

    // Below the shipped rules' version the programs use no release: refused
    // unless the maintainer insists.
    ASSERT_NE(run(sign + "2026.01.15.1", dir / "log.txt"), 0);
    EXPECT_NE(testing::readFile(dir / "log.txt")
                  .find("version 2026.01.15.1 is below " + shippedRulesVersion()),
              std::string::npos)
        << testing::readFile(dir / "log.txt");
    EXPECT_FALSE(std::filesystem::exists(dir / "out/2026.01.15.1"));
    EXPECT_EQ(run(sign + "2026.01.15.1 --allow-old-version", dir / "log.txt"), 0)
        << testing::readFile(dir / "log.txt");
}

// The same as one command line for the shell.
std::string signingSetUp(const testing::TempDir& dir) {
    std::string line;
    for (const std::string& word : signingArguments(dir)) {
        line.append(line.empty() ? "" : " ").append(word);
    }
    return line + " ";
}

TEST(RuleSigningToolTest, RefusesPatternsThatTheProgramsWouldLeaveOut) {
    testing::TempDir dir;
    const std::string sign = signingSetUp(dir);
    // One provider with a pattern that does not compile after one that does,
    // in either rule file: the programs would clean without it.
    const struct {
        const char* file;
        const char* field;
        const char* pattern;
    } cases[] = {
        {"supplementary.json", "urlPattern", R"(^https?://broken\.example/((()"},
        {"data.min.json", "urlPattern", "[z-a]"},
        {"supplementary.json", "rules", "a("},
        {"data.min.json", "rawRules", "[z-a]"},
        {"supplementary.json", "referralMarketing", "ref)"},
        {"data.min.json", "exceptions", R"(^https?://a\.example/(?<=a{1,3})x)"},
        {"supplementary.json", "redirections", "(?P<"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.field);
        Json provider = {{"urlPattern", R"(^https?://broken\.example/)"}};
        if (std::string_view(c.field) == "urlPattern") {
            provider["urlPattern"] = c.pattern;
        } else {
            provider[c.field] = Json::array({"good", c.pattern});
        }
        Json file = Json::parse(testing::fixtureProvidersFile("kept"));
        file["providers"]["Broken Example"] = provider;
        const auto path = dir / c.file;
        const std::string shipped = testing::readFile(path);
        testing::writeFile(path, file.dump());

        EXPECT_EQ(run(sign + "2027.01.15.1", dir / "log.txt"), 1);
        const std::string log = testing::readFile(dir / "log.txt");
        EXPECT_EQ(
            log.rfind("scourlet-sign-catalog: 1 pattern of the rule files does not compile;", 0),
            0u)
            << log;
        EXPECT_NE(log.find("\n  " + path.string() + ": provider \"Broken Example\": " + c.field +
                           " \"" + c.pattern + "\""),
                  std::string::npos)
            << log;
        EXPECT_FALSE(std::filesystem::exists(dir / "out"));
        testing::writeFile(path, shipped);
    }
    // Every pattern compiles once more: signed.
    EXPECT_EQ(run(sign + "2027.01.15.1", dir / "log.txt"), 0) << testing::readFile(dir / "log.txt");
}

TEST(RuleSigningToolTest, RefusesAVersionThatDoesNotBeginWithARealDate) {
    testing::TempDir dir;
    const std::string sign = signingSetUp(dir);
    const struct {
        const char* version;
        bool real;
    } cases[] = {
        {"2099.02.30.1", false}, {"2027.02.29.1", false}, {"2100.02.29.1", false},
        {"2027.04.31.1", false}, {"2027.13.01.1", false}, {"2027.00.10.1", false},
        {"2027.01.00.1", false}, {"2028.02.29.1", true},  {"2400.02.29.1", true},
        {"2027.12.31.1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        std::filesystem::remove_all(dir / "out");
        const int status = run(sign + c.version, dir / "log.txt");
        const std::string log = testing::readFile(dir / "log.txt");
        if (c.real) {
            EXPECT_EQ(status, 0) << log;
        } else {
            // A value the command line cannot use, as a bad --channel is.
            EXPECT_EQ(status, 2);
            EXPECT_EQ(log.rfind("scourlet-sign-catalog: the version " + std::string(c.version) +
                                    " does not begin with a real date: " +
                                    std::string(c.version).substr(0, 10) +
                                    " is no day of the calendar\nusage:\n",
                                0),
                      0u)
                << log;
            EXPECT_FALSE(std::filesystem::exists(dir / "out"));
        }
    }
}

// A release that cannot be written whole leaves the one published before it
// as it was: its manifest, signature and rule files, byte for byte.
TEST(RuleSigningToolTest, AFailedWriteLeavesThePreviousReleaseWhole) {
    testing::TempDir dir;
    const std::vector<std::string> sign = signingArguments(dir);
    const auto out = dir / "out";
    ASSERT_EQ(
        testing::runProgram(SCOURLET_SIGN_TOOL, versioned(sign, "2027.01.15.1"), dir / "log.txt"),
        0)
        << testing::readFile(dir / "log.txt");

    // A rule file far larger than a disk that fills up after 12 KiB; the
    // manifest and the signature would still fit.
    Json big = Json::parse(testing::fixtureProvidersFile("big"));
    for (int i = 0; i < 300; ++i) {
        big["providers"]["Fixture " + std::to_string(i)] =
            Json::parse(testing::fixtureProvidersFile(
                "p" + std::to_string(i)))["providers"]["Fixture p" + std::to_string(i)];
    }
    testing::writeFile(dir / "big.min.json", big.dump());
    ASSERT_GT(testing::readFile(dir / "big.min.json").size(), 3u * 12 * 1024);

    const std::string next = (out / "2027.01.16.1").string();
    const struct {
        const char* name;
        std::function<void()> prepare;
        std::vector<std::string> arguments;
        std::optional<std::uint64_t> fileSizeLimit;
        std::string says;
    } cases[] = {
        {"the disk fills up while a rule file is written", [] {}, versioned(sign, "2027.01.16.1"),
         12 * 1024, ""},
        {"a file stands where the version folder goes",
         [&] { testing::writeFile(next, "not a folder"); }, versioned(sign, "2027.01.16.1"),
         std::nullopt, "could not make the folder " + next + ": a file stands where it goes"},
        {"a folder stands where the channel's manifest goes, after the signature",
         [&] {
             std::filesystem::create_directories(out / "beta/manifest.json");
             testing::writeFile(out / "beta/manifest.sig", "the signature published before");
         },
         versioned(sign, "2027.01.16.1", {"--channel", "beta"}), std::nullopt,
         // What stands there is no manifest: said first.
         "warning: could not read the manifest " + (out / "beta/manifest.json").string() +
             ": Is a directory; this release takes the place of the beta channel's manifest "
             "and signature\nscourlet-sign-catalog: could not move " +
             (out / "beta/manifest.json").string() +
             " into place: Is a directory; every file is as it was"},
        {"the version folder holds other rule files",
         [&] {
             testing::writeFile(next + "/data.min.json", testing::fixtureProvidersFile("clear"));
             testing::writeFile(next + "/scourlet-supplementary.json", "{}");
         },
         versioned(sign, "2027.01.16.1"), std::nullopt,
         "the folder " + next +
             " already holds release 2027.01.16.1 with another scourlet-supplementary.json; the "
             "programs refuse a version published again with other bytes, so sign these rule "
             "files as a new version (such as 2027.01.16.2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        std::vector<std::string> arguments = c.arguments;
        if (c.fileSizeLimit) {
            std::replace(arguments.begin(), arguments.end(), (dir / "data.min.json").string(),
                         (dir / "big.min.json").string());
        }
        const auto before = testing::folderSnapshot(out);
        EXPECT_EQ(
            testing::runProgram(SCOURLET_SIGN_TOOL, arguments, dir / "log.txt", c.fileSizeLimit),
            1);
        const std::string log = testing::readFile(dir / "log.txt");
        const std::string says = c.says.empty() ? "could not write " + next +
                                                      "/data.min.json: " + std::strerror(EFBIG) +
                                                      "; every file is as it was"
                                                : c.says;
        EXPECT_EQ(log, "scourlet-sign-catalog: " + says + "\n");
        EXPECT_EQ(testing::folderSnapshot(out), before);
        std::filesystem::remove_all(next);
        std::filesystem::remove_all(out / "beta");
    }

    // Signing the same release again finds its rule files in place, and
    // changes none of them.
    const auto ruleFiles = testing::folderSnapshot(out / "2027.01.15.1");
    EXPECT_EQ(
        testing::runProgram(SCOURLET_SIGN_TOOL, versioned(sign, "2027.01.15.1"), dir / "log.txt"),
        0)
        << testing::readFile(dir / "log.txt");
    EXPECT_EQ(testing::folderSnapshot(out / "2027.01.15.1"), ruleFiles);
}

// A run interrupted at any of its renames (the two rule files, the signature,
// the manifest), killed or failing there, is named by the next run when it
// left a pair that the programs refuse, and the next run that completes
// leaves a release that verifies and none of the temporaries.
TEST(RuleSigningToolTest, ARunInterruptedAtAnyRenameIsMendedByTheNextOne) {
    testing::TempDir dir;
    std::vector<std::string> sign = signingArguments(dir);
    const auto out = dir / "out";
    const std::string trust = testing::readFile(dir / "keys.json");
    const auto pairVerifies = [&] {
        return Feed::verify(testing::readFile(out / "manifest.json"),
                            testing::readFile(out / "manifest.sig"), trust, kHost, "999999")
            .ok();
    };
    const std::string replaced =
        "; this release takes the place of the stable channel's manifest and signature\n";
    const std::string broken = "scourlet-sign-catalog: warning: the signature " +
                               (out / "manifest.sig").string() + " does not verify the manifest " +
                               (out / "manifest.json").string() + " beside it" + replaced;
    const std::string alone = "scourlet-sign-catalog: warning: the signature " +
                              (out / "manifest.sig").string() + " stands without its manifest " +
                              (out / "manifest.json").string() + replaced;
    const struct {
        int rename;
        const char* how;
        bool firstRelease;    // nothing was published before
        std::string warning;  // what the next run says first
    } cases[] = {
        {1, "kill", false, ""},     {2, "kill", false, ""}, {3, "kill", false, ""},
        {4, "kill", false, broken}, {1, "fail", false, ""}, {2, "fail", false, ""},
        {3, "fail", false, ""},     {4, "fail", false, ""}, {4, "kill", true, alone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rename) + ":" + c.how + (c.firstRelease ? " first" : ""));
        std::filesystem::remove_all(out);
        if (!c.firstRelease) {
            ASSERT_EQ(testing::runProgram(SCOURLET_SIGN_TOOL, versioned(sign, "2027.01.15.1"),
                                          dir / "log.txt"),
                      0)
                << testing::readFile(dir / "log.txt");
        }
        {
            const testing::RenameFaultEnvironment environment(
                SCOURLET_RENAME_FAULT_LIBRARY, std::to_string(c.rename) + ":" + c.how);
            EXPECT_EQ(testing::runProgram(SCOURLET_SIGN_TOOL, versioned(sign, "2027.01.16.1"),
                                          dir / "log.txt"),
                      std::string_view(c.how) == "kill" ? -1 : 1)
                << testing::readFile(dir / "log.txt");
        }
        if (!c.warning.empty() && !c.firstRelease) {
            EXPECT_FALSE(pairVerifies());  // what the programs would be served
        }
        if (std::string_view(c.how) == "fail" && !c.firstRelease) {
            EXPECT_TRUE(pairVerifies());
        }

        ASSERT_EQ(testing::runProgram(SCOURLET_SIGN_TOOL, versioned(sign, "2027.01.16.1"),
                                      dir / "log.txt"),
                  0)
            << testing::readFile(dir / "log.txt");
        const std::string log = testing::readFile(dir / "log.txt");
        EXPECT_EQ(log.substr(0, log.find("signed rules")),
                  c.warning + untrustedKey(dir / "keys.json"));
        EXPECT_TRUE(pairVerifies());
        EXPECT_EQ(hiddenFiles(out), std::vector<std::string>{});
        const Feed::Record record{
            {testing::readFile(out / "manifest.json"), testing::readFile(out / "manifest.sig")},
            testing::readFile(out / "2027.01.16.1/data.min.json"),
            testing::readFile(out / "2027.01.16.1/scourlet-supplementary.json")};
        const auto manifest = Feed::verify(record, trust, kHost, "999999");
        ASSERT_TRUE(manifest.ok()) << manifest.error().errorDescription();
        EXPECT_EQ(manifest->currentVersion, "2027.01.16.1");
    }
}

// Two runs on one tree: while the first is held before one of its renames
// (each its own test: the two rule files, the signature, the manifest), a
// second is refused by the tree's lock at once, whatever it signs, and
// changes nothing; the first then completes, and so does the second when run
// again. Every run that says it signed leaves a release that verifies.
class RuleSigningTreeInUseTest : public ::testing::TestWithParam<int> {};

TEST_P(RuleSigningTreeInUseTest, ASecondRunIsRefusedAndChangesNothing) {
    const int rename = GetParam();
    testing::TempDir dir;
    const std::vector<std::string> sign = signingArguments(dir);
    const auto out = dir / "out";
    const std::string trust = testing::readFile(dir / "keys.json");
    const std::string refused =
        "scourlet-sign-catalog: another signing run is under way in " + out.string() +
        ", a folder this run would write or tidy; this run changed nothing: run it again once "
        "that one has finished\n";
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        RuleUpdateChannel channel;
        const char* version;
    } seconds[] = {
        {"the same release", versioned(sign, "2027.01.16.1"), RuleUpdateChannel::stable,
         "2027.01.16.1"},
        {"the next release", versioned(sign, "2027.01.17.1"), RuleUpdateChannel::stable,
         "2027.01.17.1"},
        {"the same version on the beta channel",
         versioned(sign, "2027.01.16.1", {"--channel", "beta"}), RuleUpdateChannel::beta,
         "2027.01.16.1"},
    };
    // The tree with the release before, signed once and copied for each case.
    const auto published = dir / "published";
    ASSERT_EQ(
        testing::runProgram(SCOURLET_SIGN_TOOL, versioned(sign, "2027.01.15.1"), dir / "log.txt"),
        0)
        << testing::readFile(dir / "log.txt");
    std::filesystem::rename(out, published);
    for (const auto& second : seconds) {
        SCOPED_TRACE("held before rename " + std::to_string(rename) + ", then " + second.name);
        std::filesystem::remove_all(out);
        std::filesystem::copy(published, out, std::filesystem::copy_options::recursive);
        ASSERT_EQ(offeredRelease(out, RuleUpdateChannel::stable, trust), "2027.01.15.1");
        testing::HeldProgram first(SCOURLET_SIGN_TOOL, versioned(sign, "2027.01.16.1"),
                                   dir / "first.txt", SCOURLET_RENAME_FAULT_LIBRARY, rename);
        ASSERT_TRUE(first.held()) << testing::readFile(dir / "first.txt");

        testing::expectRefusedChangingNothing(SCOURLET_SIGN_TOOL, second.arguments,
                                              dir / "second.txt", refused, out);

        ASSERT_EQ(first.release(), 0) << testing::readFile(dir / "first.txt");
        EXPECT_EQ(offeredRelease(out, RuleUpdateChannel::stable, trust), "2027.01.16.1");
        ASSERT_EQ(testing::runProgram(SCOURLET_SIGN_TOOL, second.arguments, dir / "second.txt"), 0)
            << testing::readFile(dir / "second.txt");
        EXPECT_EQ(offeredRelease(out, second.channel, trust), second.version);
        EXPECT_EQ(offeredRelease(out, RuleUpdateChannel::stable, trust),
                  second.channel == RuleUpdateChannel::stable ? second.version : "2027.01.16.1");
        EXPECT_EQ(hiddenFiles(out), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(EachRename, RuleSigningTreeInUseTest, ::testing::Range(1, 5),
                         [](const auto& rename) {
                             return "HeldBefore" + std::to_string(rename.param);
                         });

// A release never silently replaces a newer one of its channel: a lower
// version, or the same version with other rule files, is refused and leaves
// the tree as it was, byte for byte. The same release again is signed (how
// a run that did not finish is completed), the other channel's releases
// count too, and a lower version is signed when the maintainer insists.
TEST(RuleSigningToolTest, RefusesToReplaceANewerReleaseOfTheChannel) {
    testing::TempDir dir;
    const std::vector<std::string> sign = signingArguments(dir);
    const auto out = dir / "out";
    const std::string trust = testing::readFile(dir / "keys.json");
    ASSERT_EQ(
        testing::runProgram(SCOURLET_SIGN_TOOL, versioned(sign, "2099.01.05.1"), dir / "log.txt"),
        0)
        << testing::readFile(dir / "log.txt");
    testing::writeFile(dir / "other.json", testing::fixtureProvidersFile("other"));
    std::vector<std::string> otherFiles = versioned(sign, "2099.01.05.1");
    std::replace(otherFiles.begin(), otherFiles.end(), (dir / "supplementary.json").string(),
                 (dir / "other.json").string());

    const std::string manifest = (out / "manifest.json").string();
    const std::string higherOrInsist = waysOn("2099.01.05.1", "2099.01.05.2");
    const std::string sameVersion =
        "version 2099.01.05.1 is the version of the stable channel's manifest " + manifest +
        " that it would replace, which names other rule files; the programs refuse a version "
        "published again with other bytes, so sign these rule files as a new version (such as "
        "2099.01.05.2)";
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string says;
    } refusals[] = {
        {"a lower version", versioned(sign, "2099.01.04.1"),
         "version 2099.01.04.1 is below 2099.01.05.1, the version of the stable channel's "
         "manifest " +
             manifest +
             " that it would replace; the programs that have 2099.01.05.1 refuse 2099.01.04.1 as "
             "a rollback; " +
             higherOrInsist},
        {"the same version with other rule files", otherFiles, sameVersion},
        // No flag makes the programs take it.
        {"the same version with other rule files, insisted upon",
         [&] {
             auto arguments = otherFiles;
             arguments.push_back("--allow-old-version");
             return arguments;
         }(),
         sameVersion},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.name);
        testing::expectRefusedChangingNothing(SCOURLET_SIGN_TOOL, c.arguments, dir / "log.txt",
                                              "scourlet-sign-catalog: " + c.says + "\n", out);
    }

    // The same release again: its rule files stay as they are.
    const auto released = testing::folderSnapshot(out / "2099.01.05.1");
    EXPECT_EQ(
        testing::runProgram(SCOURLET_SIGN_TOOL, versioned(sign, "2099.01.05.1"), dir / "log.txt"),
        0)
        << testing::readFile(dir / "log.txt");
    EXPECT_EQ(testing::folderSnapshot(out / "2099.01.05.1"), released);
    EXPECT_EQ(offeredRelease(out, RuleUpdateChannel::stable, trust), "2099.01.05.1");

    // Every release of the tree is the floor, whichever channel offers it:
    // programs that have the stable one and follow beta refuse a lower one.
    const std::vector<std::string> lowerBeta =
        versioned(sign, "2099.01.04.1", {"--channel", "beta"});
    testing::expectRefusedChangingNothing(
        SCOURLET_SIGN_TOOL, lowerBeta, dir / "log.txt",
        "scourlet-sign-catalog: version 2099.01.04.1 is below 2099.01.05.1, the highest release in "
        "the tree (named by the stable channel's manifest " +
            manifest +
            "); the programs that have 2099.01.05.1 refuse 2099.01.04.1 as a rollback; " +
            higherOrInsist + "\n",
        out);
    std::vector<std::string> insisted = lowerBeta;
    insisted.push_back("--allow-old-version");
    EXPECT_EQ(testing::runProgram(SCOURLET_SIGN_TOOL, insisted, dir / "log.txt"), 0)
        << testing::readFile(dir / "log.txt");
    EXPECT_EQ(offeredRelease(out, RuleUpdateChannel::beta, trust), "2099.01.04.1");

    // Insisted upon: signed, with the reason it would have been refused.
    EXPECT_EQ(testing::runProgram(SCOURLET_SIGN_TOOL,
                                  versioned(sign, "2099.01.04.1", {"--allow-old-version"}),
                                  dir / "log.txt"),
              0);
    const std::string log = testing::readFile(dir / "log.txt");
    EXPECT_EQ(log.rfind("scourlet-sign-catalog: warning: version 2099.01.04.1 is below "
                        "2099.01.05.1, the version of the stable channel's manifest " +
                            manifest + " that it would replace;",
                        0),
              0u)
        << log;
    EXPECT_EQ(offeredRelease(out, RuleUpdateChannel::stable, trust), "2099.01.04.1");
}

// Promoting to stable a beta release older than the newest beta is a
// rollback for the programs that follow beta: refused, naming both ways on,
// and the first of them (the same files as a version above the newest
// release) is signed and offered.
TEST(RuleSigningToolTest, APromotionBelowTheNewestBetaNamesEveryWayOn) {
    testing::TempDir dir;
    const std::vector<std::string> sign = signingArguments(dir);
    const auto out = dir / "out";
    const std::string trust = testing::readFile(dir / "keys.json");
    const std::vector<std::string> beta = {"--channel", "beta"};
    for (const char* version : {"2027.01.14.1", "2027.01.15.1"}) {
        ASSERT_EQ(testing::runProgram(SCOURLET_SIGN_TOOL, versioned(sign, version, beta),
                                      dir / "log.txt"),
                  0)
            << testing::readFile(dir / "log.txt");
    }
    testing::expectRefusedChangingNothing(
        SCOURLET_SIGN_TOOL, versioned(sign, "2027.01.14.1"), dir / "log.txt",
        "scourlet-sign-catalog: version 2027.01.14.1 is below 2027.01.15.1, the highest release in "
        "the tree (named by the beta channel's manifest " +
            (out / "beta/manifest.json").string() +
            "); the programs that have 2027.01.15.1 refuse 2027.01.14.1 as a rollback; " +
            waysOn("2027.01.15.1", "2027.01.15.2") + "\n",
        out);
    ASSERT_EQ(
        testing::runProgram(SCOURLET_SIGN_TOOL, versioned(sign, "2027.01.15.2"), dir / "log.txt"),
        0)
        << testing::readFile(dir / "log.txt");
    EXPECT_EQ(offeredRelease(out, RuleUpdateChannel::stable, trust), "2027.01.15.2");
    EXPECT_EQ(offeredRelease(out, RuleUpdateChannel::beta, trust), "2027.01.15.1");
}

// A run killed as its first or second rule file goes in, followed by a good
// run of the next version: that run removes the temporaries left in the
// older version folder and beside the manifest, and in any other version
// folder, but no other file; and it names the older folder, which holds no
// complete release and no manifest names, and leaves it.
TEST(RuleSigningToolTest, TheNextGoodRunRemovesTemporariesLeftAnywhereInTheTree) {
    testing::TempDir dir;
    const std::vector<std::string> sign = signingArguments(dir);
    const auto out = dir / "out";
    const std::string trust = testing::readFile(dir / "keys.json");
    const struct {
        int rename;
        std::vector<std::string> stays;  // in the killed run's version folder
    } cases[] = {{1, {}}, {2, {"data.min.json"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE("killed at rename " + std::to_string(c.rename));
        std::filesystem::remove_all(out);
        ASSERT_EQ(testing::runProgram(SCOURLET_SIGN_TOOL, versioned(sign, "2027.01.15.1"),
                                      dir / "log.txt"),
                  0)
            << testing::readFile(dir / "log.txt");
        {
            const testing::RenameFaultEnvironment environment(SCOURLET_RENAME_FAULT_LIBRARY,
                                                              std::to_string(c.rename) + ":kill");
            ASSERT_EQ(testing::runProgram(SCOURLET_SIGN_TOOL, versioned(sign, "2027.01.16.1"),
                                          dir / "log.txt"),
                      -1);
        }
        ASSERT_NE(hiddenFiles(out), std::vector<std::string>{});
        // What an older run left in a folder released before, beside a file
        // of someone else's that only looks hidden.
        testing::writeFile(out / "2027.01.15.1/.data.min.json.a1B2c3", "half");
        testing::writeFile(out / "2027.01.15.1/.notes", "the maintainer's");

        ASSERT_EQ(testing::runProgram(SCOURLET_SIGN_TOOL, versioned(sign, "2027.01.17.1"),
                                      dir / "log.txt"),
                  0)
            << testing::readFile(dir / "log.txt");
        const auto left = out / "2027.01.16.1";
        EXPECT_EQ(testing::readFile(dir / "log.txt"),
                  "scourlet-sign-catalog: warning: the folder " + left.string() +
                      " holds no complete release and no manifest names it (a run that did not "
                      "finish may have left it); it is left as it is, and the programs fetch "
                      "nothing from it\n" +
                      untrustedKey(dir / "keys.json") +
                      publish("2027.01.17.1", "stable", out, dir / "keys.json"));
        EXPECT_EQ(hiddenFiles(out), std::vector<std::string>{"2027.01.15.1/.notes"});
        std::vector<std::string> stays;
        for (const auto& entry : std::filesystem::directory_iterator(left)) {
            stays.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(stays, c.stays);
        EXPECT_EQ(offeredRelease(out, RuleUpdateChannel::stable, trust), "2027.01.17.1");
    }
}

}  // namespace
}  // namespace scourlet
