// Runs of the maintainer's signing tool on rules releases, shared by the
// tests that sign into a tree: a key made now and the fixture's rule files,
// the arguments that sign them, and what the tree then offers.
//
//   const std::vector<std::string> sign = signingArguments(dir);   // up to --version
//   ASSERT_EQ(runProgram(SCOURLET_SIGN_TOOL, versioned(sign, "2027.01.15.1"), log), 0);
//   EXPECT_EQ(offeredRelease(dir / "out", RuleUpdateChannel::stable, trust), "2027.01.15.1");
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ScourletCore/ruleupdates/RuleUpdateChannel.h"
#include "ScourletCore/ruleupdates/RuleUpdateManifest.h"
#include "ScourletCore/ruleupdates/SignedRuleFeed.h"
#include "support/RuleFeedFixture.h"
#include "support/TempDir.h"

namespace scourlet::testing::rulesigning {

inline const std::string kHost(kFixtureRulesHost);

// The tool run by the shell with `arguments`, its output into `output`: its
// exit status, or -1 when it did not exit normally.
inline int run(const std::string& arguments, const std::filesystem::path& output) {
    const std::string command =
        std::string(SCOURLET_SIGN_TOOL) + " " + arguments + " >" + output.string() + " 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A key made now, trusted by a keyset beside it, and the fixture's two rule
// files, all in `dir`; the sign-rules arguments up to its version, which sign
// those files into dir/out.
inline std::vector<std::string> signingArguments(const TempDir& dir) {
    const auto key = dir / "rules.key";
    if (run("generate-key " + key.string() + " rules-2027", dir / "entry.txt") != 0) {
        ADD_FAILURE() << readFile(dir / "entry.txt");
    }
    std::string entry = readFile(dir / "entry.txt");
    entry.pop_back();  // the line break
    writeFile(dir / "keys.json", "{" + entry + "}");
    writeFile(dir / "data.min.json", fixtureProvidersFile("clear"));
    writeFile(dir / "supplementary.json", fixtureProvidersFile("supplementary"));
    return {"sign-rules",
            "--key",
            key.string(),
            "--key-id",
            "rules-2027",
            "--keyset",
            (dir / "keys.json").string(),
            "--maker-host",
            kHost,
            "--out",
            (dir / "out").string(),
            (dir / "data.min.json").string(),
            (dir / "supplementary.json").string(),
            "--version"};
}

// `sign` with the release version and any further arguments after it.
inline std::vector<std::string> versioned(const std::vector<std::string>& sign,
                                          const std::string& version,
                                          const std::vector<std::string>& more = {}) {
    std::vector<std::string> arguments = sign;
    arguments.push_back(version);
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// Every file below `folder` whose name begins with ".": what a run that did
// not finish leaves beside the files it was writing.
inline std::vector<std::string> hiddenFiles(const std::filesystem::path& folder) {
    std::vector<std::string> hidden;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".")) {
            hidden.push_back(std::filesystem::relative(entry.path(), folder).string());
        }
    }
    return hidden;
}

// The release that the tree `out` offers on `channel`, checked as the
// programs check it (signature, then each rule file's size and digest, then
// the rules): its version, or why they would refuse it.
inline std::string offeredRelease(const std::filesystem::path& out, RuleUpdateChannel channel,
                                  const std::string& trust) {
    const auto manifestFile =
        out / manifestURL(channel, kHost).substr(SignedRuleFeed::rulesBase(kHost).size());
    if (!std::filesystem::exists(manifestFile)) {
        return "refused: no manifest";
    }
    const std::string manifestText = readFile(manifestFile);
    const auto manifest = RuleUpdateManifest::decode(manifestText);
    if (!manifest) {
        return "refused: the manifest does not decode";
    }
    const auto files = out / manifest->currentVersion;
    const SignedRuleFeed::Record record{
        {manifestText, readFile(manifestFile.parent_path() / "manifest.sig")},
        readFile(files / "data.min.json"),
        readFile(files / "scourlet-supplementary.json")};
    const auto verified = SignedRuleFeed::verify(record, trust, kHost, "999999");
    return verified ? verified->currentVersion : "refused: " + verified.error().errorDescription();
}

}  // namespace scourlet::testing::rulesigning
