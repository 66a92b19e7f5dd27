// Runs of the maintainer's signing tool on rules releases, shared by the
// tests that sign into a tree: a key made now and the fixture's rule files,
// the arguments that sign them, and what the tree then offers.
//
//   const std::vector<std::string> sign = signingArguments(dir);   // up to --version
//   ASSERT_EQ(runProgram(SCOURLET_SIGN_TOOL, versioned(sign, "2027.01.15.1"), log), 0);
//   EXPECT_EQ(offeredRelease(dir / "out", RuleUpdateChannel::stable, trust), "2027.01.15.1");
#pragma once

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ScourletCore/ruleupdates/RuleUpdateChannel.h"
#include "ScourletCore/ruleupdates/RuleUpdateManifest.h"
#include "ScourletCore/ruleupdates/SignedRuleFeed.h"
#include "support/RuleFeedFixture.h"
#include "support/SharedTree.h"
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
// those files into dir/out for programs that carry that keyset (the programs
// built from the source tree do not trust the key).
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
            "--allow-untrusted-key",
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

// `arguments` with the tree `out` given in place of dir/out.
inline std::vector<std::string> into(std::vector<std::string> arguments, const TempDir& dir,
                                     const std::filesystem::path& out) {
    std::replace(arguments.begin(), arguments.end(), (dir / "out").string(), out.string());
    return arguments;
}

// What a run that signed with the key of signingArguments() warns, the keyset
// it names being `keyset`: the programs built from the source tree refuse
// what it signed.
inline std::string untrustedKey(const std::filesystem::path& keyset) {
    return "scourlet-sign-catalog: warning: the programs do not trust the key \"rules-2027\": "
           "the rule feed's keyset that they carry, " SCOURLET_SOURCE_DIR
           "/ScourletCore/Resources/rule-feed-keys.json, which they check rules releases with, "
           "does not hold it; signed as --allow-untrusted-key asks, for programs that carry the "
           "keyset " +
           keyset.string() + ": only those accept it\n";
}

// What such a run says last when it signed `version` of `channel` into the
// whole tree `out`.
inline std::string publish(const std::string& version, const std::string& channel,
                           const std::filesystem::path& out, const std::filesystem::path& keyset) {
    return "signed rules " + version + " for the " + channel +
           " channel with key \"rules-2027\"; publish " + out.string() + " at " +
           SignedRuleFeed::rulesBase(kHost) + " only for programs that carry the keyset " +
           keyset.string() + "\n";
}

// How a rollback refusal ends: the ways on from it, the first being the
// same files as a version above `highest`, such as `next`.
inline std::string waysOn(const std::string& highest, const std::string& next) {
    return "sign these rule files as a version above " + highest + " instead (such as " + next +
           "), which every program takes, or pass --allow-old-version to sign it anyway";
}

// What a run says when another holds a folder it would write or tidy.
inline std::string refusedWhileHeld(const std::filesystem::path& folder) {
    return "scourlet-sign-catalog: another signing run is under way in " + folder.string() +
           ", a folder this run would write or tidy; this run changed nothing: run it again once "
           "that one has finished\n";
}

// sign-rules in a tree that maintainers share: the inputs of signingArguments()
// copied there, each maintainer with a key file of their own.
class SharedSigning {
public:
    SharedSigning(const TempDir& dir, const SharedTree& shared) : dir_(dir), shared_(shared) {
        sign_ = signingArguments(dir);
        for (const char* file : {"keys.json", "data.min.json", "supplementary.json"}) {
            std::filesystem::copy_file(dir / file, shared / file);
            std::replace(sign_.begin(), sign_.end(), (dir / file).string(),
                         (shared / file).string());
        }
    }

    // The arguments of /bin/sh that sign `version` (with `more` after it)
    // into `out` as maintainer `maintainer`, with the mask `umask`.
    std::vector<std::string> operator()(int maintainer, const std::filesystem::path& out,
                                        const std::string& version,
                                        const std::vector<std::string>& more = {},
                                        mode_t umask = 002) const {
        const auto key = shared_ / ("rules-" + std::to_string(maintainer) + ".key");
        if (!std::filesystem::exists(key)) {
            std::filesystem::copy_file(dir_ / "rules.key", key);
            shared_.give(key, maintainer);
        }
        std::vector<std::string> arguments = into(versioned(sign_, version, more), dir_, out);
        std::replace(arguments.begin(), arguments.end(), (dir_ / "rules.key").string(),
                     key.string());
        return shared_.as(maintainer, umask, SCOURLET_SIGN_TOOL, arguments);
    }

private:
    const TempDir& dir_;
    const SharedTree& shared_;
    std::vector<std::string> sign_;
};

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
