#include "RulesSigning.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "CommandArguments.h"
#include "CommandLine.h"
#include "Keyset.h"
#include "ScourletCore/config/BuildSettings.h"
#include "ScourletCore/platform/Crypto.h"
#include "ScourletCore/platform/PrintableText.h"
#include "ScourletCore/rules/UncompiledPattern.h"
#include "ScourletCore/ruleupdates/RuleUpdateChannel.h"
#include "ScourletCore/ruleupdates/RuleUpdateManifest.h"
#include "ScourletCore/ruleupdates/SignedRuleFeed.h"
#include "ScourletCore/updateawareness/UpdateVersion.h"
#include "SecretKey.h"
#include "SigningFiles.h"

namespace scourlet::signtool {

namespace fs = std::filesystem;

namespace {

struct SignRulesOptions : SigningOptions {
    std::string version;
    RuleUpdateChannel channel = RuleUpdateChannel::stable;
    std::optional<std::string> minAppVersion;
    std::vector<std::string> notes;
    std::optional<RuleUpdateManifest::Date> publishedAt;
    bool allowOldVersion = false;
    fs::path clearFile;
    fs::path supplementaryFile;
};

// The manifest of the rules shipped with the programs: its version is the
// floor below which they use no release.
const fs::path kShippedManifest =
    fs::path(SCOURLET_SOURCE_DIR) / "ScourletCore" / "Resources" / "manifest.json";

// Why `version` would not be used by programs that ship the rules of the
// source tree (it is older than theirs), or why that could not be checked.
std::optional<Refusal> belowShippedVersion(const std::string& version) {
    std::string error;
    const auto text = readFile(kShippedManifest, "the shipped rules' manifest", error);
    if (!text) {
        return Refusal{error, true};
    }
    const auto shipped = RuleUpdateManifest::decode(*text);
    const auto floor =
        shipped ? SignedRuleFeed::versionComponents(shipped->currentVersion) : std::nullopt;
    if (!floor) {
        return Refusal{
            "the shipped rules' manifest " + pathText(kShippedManifest) + " holds no rules version",
            true};
    }
    if (*SignedRuleFeed::versionComponents(version) < *floor) {
        return Refusal{"version " + version + " is below " + shipped->currentVersion +
                           ", the version of the shipped rules (" + pathText(kShippedManifest) +
                           "), and the programs use no release below it",
                       true,
                       "sign these rule files as version " + shipped->currentVersion +
                           " or a later one instead"};
    }
    return std::nullopt;
}

// Why `version` is no feed version or does not begin with a day of the
// calendar; nothing when it is a good one.
std::optional<std::string> versionProblem(const std::string& version) {
    const auto components = SignedRuleFeed::versionComponents(version);
    if (!components) {
        return "the version must look like 2026.03.01.1 (date and a serial from 1)";
    }
    namespace chrono = std::chrono;
    const chrono::year_month_day date{chrono::year(static_cast<int>((*components)[0])),
                                      chrono::month(static_cast<unsigned>((*components)[1])),
                                      chrono::day(static_cast<unsigned>((*components)[2]))};
    if (!date.ok()) {
        return "the version " + version +
               " does not begin with a real date: " + version.substr(0, 10) +
               " is no day of the calendar";
    }
    return std::nullopt;
}

// The version after `version` on the same day, as advice for a release that
// cannot take `version`: " (such as 2027.01.15.2)", or nothing when there is
// no such version.
std::string nextVersionHint(const std::string& version) {
    const auto components = SignedRuleFeed::versionComponents(version);
    const std::string next =
        version.substr(0, version.rfind('.') + 1) + std::to_string((*components)[3] + 1);
    return SignedRuleFeed::versionComponents(next) ? " (such as " + next + ")" : std::string();
}

// Why the rule files of `version` are not written into the folder shown as
// `folder`, which holds that release already with other bytes in the files
// `differing`.
std::string alreadyReleased(const std::string& version, const std::string& folder,
                            const std::vector<std::string_view>& differing) {
    std::string names;
    for (std::size_t i = 0; i < differing.size(); ++i) {
        names.append(i == 0 ? "" : " and ").append(differing[i]);
    }
    return "the folder " + folder + " already holds release " + version + " with another " + names +
           "; the programs refuse a version published again with other bytes, so sign these "
           "rule files as a new version" +
           nextVersionHint(version);
}

constexpr RuleUpdateChannel kChannels[] = {RuleUpdateChannel::stable, RuleUpdateChannel::beta};

// Where the tree holds the manifest of `channel`: "manifest.json" or
// "beta/manifest.json", as below the rules base on `host`. Its signature
// "manifest.sig" goes beside it.
fs::path channelManifestFile(RuleUpdateChannel channel, const std::string& host) {
    return manifestURL(channel, host).substr(SignedRuleFeed::rulesBase(host).size());
}

// The temporary files that runs make beside a channel's manifest.
const std::vector<std::string_view> kManifestNames = {"manifest.sig", "manifest.json"};

// The rule files a version folder holds.
const std::vector<std::string_view> kRuleFileNames = {SignedRuleFeed::kClearURLsFileName,
                                                      SignedRuleFeed::kSupplementaryFileName};

bool isVersionName(std::string_view name) {
    return SignedRuleFeed::versionComponents(name).has_value();
}

// A channel of the tree as the programs of a host would find it.
struct Channel {
    RuleUpdateChannel channel = RuleUpdateChannel::stable;
    fs::path manifestFile;  // in the tree
    fs::path signatureFile;
    bool published = false;  // its manifest or its signature is there, or may be
    // Why the programs refuse it; nothing when it is whole or not published.
    std::optional<std::string> problem;
    // The release it offers when whole; when not, the version its manifest
    // names, if it decodes at all.
    std::optional<RuleUpdateManifest> manifest;
    bool hasManifest = false;  // something stands where its manifest goes, or may
    // Why its manifest, which is there or may be, could not be read.
    std::optional<std::string> unread;
    // Its problem is what could not be read: the programs may take it or not.
    bool unchecked = false;
    // Its signature is made with this key, which the keyset it is judged
    // with does not hold: programs that trust that key may take it.
    std::optional<std::string> keyNotHeld;

    std::string name() const { return "the " + std::string(id(channel)) + " channel"; }
    fs::path folder() const { return manifestFile.parent_path(); }
};

// Why the rule files that `manifest` names are not in `tree` as named, and
// whether that is because one could not be read; nothing when each is there
// with its size and digest.
std::optional<std::string> missingRuleFile(const LockedTree& tree,
                                           const RuleUpdateManifest& manifest,
                                           const fs::path& manifestFile, bool& unread) {
    unread = false;
    for (const RuleUpdateManifest::File& file : manifest.files) {
        const fs::path path = fs::path(manifest.currentVersion) / file.path;
        const LockedTree::MaybeFile found = tree.readIfThere(path, "the rule file");
        if (!found.there) {
            return "the manifest " + tree.shown(manifestFile) + " names the rule file " +
                   tree.shown(path) + ", which is missing";
        }
        if (!found.bytes) {
            unread = found.unread;  // a folder there is no rule file
            return found.error;
        }
        if (sha256Hex(*found.bytes) != file.sha256 ||
            file.bytes != static_cast<std::int64_t>(found.bytes->size())) {
            return "the manifest " + tree.shown(manifestFile) + " names the rule file " +
                   tree.shown(path) + " with other bytes than it holds";
        }
    }
    return std::nullopt;
}

// Why the manifest and signature of a channel, both there, would be refused
// by the programs of `host` that carry the keyset `judged`; nothing when they
// verify. A signature made with a key that keyset does not hold is said so,
// with the key, in `channel.keyNotHeld`.
std::optional<std::string> pairProblem(const LockedTree& tree, Channel& channel,
                                       const std::string& manifest, const std::string& signature,
                                       const Judgement& judged, const std::string& host) {
    const std::string& keyset = judged.keyset;
    const std::string manifestFile = tree.shown(channel.manifestFile);
    if (manifest.empty()) {
        return "the manifest " + manifestFile + " is empty";
    }
    const auto decoded = RuleUpdateManifest::decode(manifest);
    if (!decoded) {
        return "the manifest " + manifestFile + " is damaged or cut short: it does not decode (" +
               printable(decoded.error().message) + ")";
    }
    // Any application version: only the release is in question here.
    if (SignedRuleFeed::verify(manifest, signature, keyset, host, "999999")) {
        return std::nullopt;
    }
    const std::string other = decoded->files.empty() ? "" : hostOf(decoded->files.front().url);
    if (!other.empty() && other != host &&
        SignedRuleFeed::verify(manifest, signature, keyset, other, "999999")) {
        return "the manifest " + manifestFile + " is signed for the host " + printable(other) +
               ", not for " + host + ": the programs of " + host + " refuse it";
    }
    if (auto key = keyNotHeld(signature, keyset)) {
        channel.keyNotHeld = key;
        return "the signature " + tree.shown(channel.signatureFile) + " is made with the key \"" +
               printable(*key) + "\", which the keyset " + pathText(judged.file) +
               " does not hold: the programs that carry that keyset refuse " + channel.name() +
               ", and only programs that trust \"" + printable(*key) + "\" may take it";
    }
    return "the signature " + tree.shown(channel.signatureFile) + " does not verify the manifest " +
           manifestFile + " beside it";
}

// The channel `channel` of the tree, checked as the programs of `host` that
// carry the keyset `judged` check it: its manifest and signature verify with
// that keyset, and every rule file the manifest names is there with its size
// and digest.
Channel checkChannel(const LockedTree& tree, RuleUpdateChannel channel, const Judgement& judged,
                     const std::string& host) {
    const fs::path manifestFile = channelManifestFile(channel, host);
    Channel checked;
    checked.channel = channel;
    checked.manifestFile = manifestFile;
    checked.signatureFile = manifestFile.parent_path() / "manifest.sig";
    const LockedTree::MaybeFile manifestRead =
        tree.readIfThere(checked.manifestFile, "the manifest");
    const LockedTree::MaybeFile signatureRead =
        tree.readIfThere(checked.signatureFile, "the signature");
    // The first error met; a file that cannot be looked at may be there.
    const std::string& error =
        manifestRead.error.empty() ? signatureRead.error : manifestRead.error;
    if (manifestRead.unread) {
        checked.unread = manifestRead.error;
    }
    const std::optional<std::string>& manifest = manifestRead.bytes;
    const std::optional<std::string>& signature = signatureRead.bytes;
    const bool hasManifest = manifestRead.there;
    const bool hasSignature = signatureRead.there;
    checked.published = hasManifest || hasSignature;
    checked.hasManifest = hasManifest;
    if (!checked.published) {
        return checked;
    }
    if (manifest) {
        if (auto decoded = RuleUpdateManifest::decode(*manifest);
            decoded && SignedRuleFeed::versionComponents(decoded->currentVersion)) {
            checked.manifest = std::move(decoded).value();
        }
    }
    if (!error.empty()) {
        checked.problem = error;
        checked.unchecked = manifestRead.unread || signatureRead.unread;
    } else if (!hasManifest || !hasSignature) {
        const fs::path& there = hasManifest ? checked.manifestFile : checked.signatureFile;
        const fs::path& missing = hasManifest ? checked.signatureFile : checked.manifestFile;
        checked.problem = "the " + std::string(hasManifest ? "manifest " : "signature ") +
                          tree.shown(there) + " stands without its " +
                          (hasManifest ? "signature " : "manifest ") + tree.shown(missing);
    } else if (auto problem = pairProblem(tree, checked, *manifest, *signature, judged, host)) {
        checked.problem = problem;
    } else {
        checked.problem =
            missingRuleFile(tree, *checked.manifest, checked.manifestFile, checked.unchecked);
    }
    return checked;
}

// Whether the folder `version` of the tree holds both rule files; why that
// cannot be told.
Result<bool, std::string> holdsRelease(const LockedTree& tree, const std::string& version) {
    for (const std::string_view name : kRuleFileNames) {
        const auto found = tree.look(fs::path(version) / name, "the rule file");
        if (!found) {
            return found.error();
        }
        if (*found != FileKind::file) {
            return false;
        }
    }
    return true;
}

Version versionOf(const std::string& version) {
    return *SignedRuleFeed::versionComponents(version);
}

std::string namedBy(const LockedTree& tree, const Channel& channel) {
    return "named by " + channel.name() + "'s manifest " + tree.shown(channel.manifestFile);
}

// Every release the tree holds, as far as it can be read: the version each
// channel's manifest names, and each version folder (of `versionFolders`)
// that holds both rule files; what could not be read (`unread` and what
// is found now); each manifest that names no version. Of equal versions,
// the first one given names the floor: what a whole channel offers (`ours`
// first), then the folders, then what a broken channel's manifest names.
Holdings holdingsOf(const LockedTree& tree, const std::vector<Channel>& channels,
                    const Channel& ours, const std::vector<std::string>& versionFolders,
                    std::vector<std::string> unread) {
    Holdings holdings;
    holdings.unreadable = std::move(unread);
    std::vector<const Channel*> order = {&ours};
    for (const Channel& channel : channels) {
        if (channel.channel != ours.channel) {
            order.push_back(&channel);
        }
    }
    const auto named = [&](bool whole) {
        for (const Channel* channel : order) {
            if (channel->manifest && channel->problem.has_value() != whole) {
                holdings.held.push_back({versionOf(channel->manifest->currentVersion),
                                         channel->manifest->currentVersion,
                                         namedBy(tree, *channel)});
            }
        }
    };
    named(true);
    for (const std::string& folder : versionFolders) {
        const auto complete = holdsRelease(tree, folder);
        if (!complete) {
            holdings.unreadable.push_back(complete.error());
        } else if (*complete) {
            holdings.held.push_back(
                {versionOf(folder), folder, "in the folder " + tree.shown(folder)});
        }
    }
    named(false);
    for (const Channel* channel : order) {
        if (channel->unread) {
            holdings.unreadable.push_back(*channel->unread);
        } else if (channel->hasManifest && !channel->manifest) {
            holdings.damaged.push_back("the manifest " + tree.shown(channel->manifestFile) +
                                       " names no version the programs read");
        }
    }
    return holdings;
}

// Why `version` must not be signed over the releases of the tree, whose
// floor is `floor`, for the channel `ours`: a version below the highest
// release the tree holds, which the programs that have that one refuse as a
// rollback, or a tree of which not every release could be read. Both are
// allowed with --allow-old-version.
std::optional<Refusal> rollbackRefusal(const LockedTree& tree, const Channel& ours,
                                       const Floor& floor, const std::string& version) {
    if (!floor.known()) {
        return Refusal{"which releases " + pathText(tree.folder()) + " holds is not known (" +
                           joinedCauses(floor.unknownBecause) + "), so " + version +
                           " may be below one of them, which the programs that have it refuse "
                           "as a rollback",
                       true};
    }
    if (!isBelow(versionOf(version), floor)) {
        return std::nullopt;
    }
    const Held& highest = *floor.highest;
    // The same files as a version above every release: what the programs
    // take, where the flag only makes some of them stop.
    const std::string instead = "sign these rule files as a version above " + highest.name +
                                " instead" + nextVersionHint(highest.name);
    if (ours.problem) {
        return Refusal{*ours.problem + ", so which release " + ours.name() +
                           " offered last is not known; the highest release in the tree is " +
                           highest.name + " (" + highest.where +
                           "), and the programs that have it refuse " + version + " as a rollback",
                       true, instead};
    }
    const std::string rollback =
        "; the programs that have " + highest.name + " refuse " + version + " as a rollback";
    if (highest.where == namedBy(tree, ours)) {
        return Refusal{"version " + version + " is below " + highest.name + ", the version of " +
                           ours.name() + "'s manifest " + tree.shown(ours.manifestFile) +
                           " that it would replace" + rollback,
                       true, instead};
    }
    return Refusal{"version " + version + " is below " + highest.name +
                       ", the highest release in the tree (" + highest.where + ")" + rollback,
                   true, instead};
}

// A rule file of the release being signed: its name and bytes.
struct RuleFile {
    std::string_view name;
    const std::string& bytes;
};

// Whether `manifest` names `files` exactly (the same names, sizes and digests).
bool namesFiles(const RuleUpdateManifest& manifest, const std::vector<RuleFile>& files) {
    return std::all_of(files.begin(), files.end(), [&](const RuleFile& file) {
        return std::any_of(manifest.files.begin(), manifest.files.end(), [&](const auto& named) {
            return named.path == file.name && named.sha256 == sha256Hex(file.bytes) &&
                   named.bytes == static_cast<std::int64_t>(file.bytes.size());
        });
    });
}

// Why the release `version` of `files` must not be signed at all: a manifest
// of the tree, of any channel, names that version with other rule files, and
// the programs that have it refuse the version published again with other
// bytes. No flag changes that.
std::optional<std::string> otherFilesOfVersion(const LockedTree& tree,
                                               const std::vector<Channel>& channels,
                                               const Channel& ours, const std::string& version,
                                               const std::vector<RuleFile>& files) {
    for (const Channel& channel : channels) {
        if (!channel.manifest || channel.manifest->currentVersion != version ||
            namesFiles(*channel.manifest, files)) {
            continue;
        }
        const bool replaced = channel.channel == ours.channel;
        return "version " + version + " is the version of " + channel.name() + "'s manifest " +
               tree.shown(channel.manifestFile) + (replaced ? " that it would replace" : "") +
               ", which names other rule files; the programs refuse a version published again "
               "with other bytes, so sign these rule files as a new version" +
               nextVersionHint(version);
    }
    return std::nullopt;
}

// Why the programs would not clean with the rule files as written: one line
// for each pattern they would leave out without a word, naming its file and
// provider; or why a file is no providers file. Nothing when all compile.
std::optional<std::string> rulesProblem(const SignRulesOptions& options, const std::string& clear,
                                        const std::string& supplementary) {
    const struct {
        std::string_view what;
        const fs::path& path;
        const std::string& bytes;
    } files[] = {{"the rule file", options.clearFile, clear},
                 {"the supplementary rule file", options.supplementaryFile, supplementary}};
    std::string lines;
    std::size_t count = 0;
    for (const auto& file : files) {
        const auto lost = uncompiledPatterns(file.bytes);
        if (!lost) {
            return std::string(file.what) + " " + pathText(file.path) +
                   " is not a providers file: " + printable(lost.error().message);
        }
        for (const UncompiledPattern& each : *lost) {
            lines.append("\n  ")
                .append(pathText(file.path) + ": provider \"" + printable(each.provider) + "\": ")
                .append(each.field + " \"" + printable(each.pattern) + "\"")
                .append(each.field == "urlPattern" ? " (and with it the whole provider)" : "");
            ++count;
        }
    }
    if (count == 0) {
        return std::nullopt;
    }
    const std::string counted =
        count == 1 ? std::string("1 pattern of the rule files does not compile")
                   : std::to_string(count) + " patterns of the rule files do not compile";
    return counted + "; the programs would silently clean without " +
           (count == 1 ? "it:" : "them:") + lines;
}

// After this run's release is in place: removes the temporaries that runs
// which are gone left in every version folder of `versionFolders` (locking
// each in its turn that this run does not hold), and
// beside the manifest of each channel of `channels` that is whole. Beside a
// channel that is not, they stay: they may be what puts it right; they are
// in `pieces`, channel by channel. Warns about each that could not be
// removed, and about each version folder that holds no complete release and
// that no channel's manifest names; such a folder is left as it is, as it
// may be all that is left of a release someone still means to finish (the
// programs fetch nothing from it). Whether another run holds some of them.
bool tidyTree(const LockedTree& tree, const std::vector<Channel>& channels,
              const std::vector<std::string>& versionFolders,
              std::vector<std::vector<fs::path>>& pieces) {
    bool inUse = false;
    std::vector<std::string> problems;
    const auto take = [&](Tidied tidied) {
        inUse = inUse || tidied.inUse;
        problems.insert(problems.end(), tidied.problems.begin(), tidied.problems.end());
        return std::move(tidied.keptForMending);
    };
    std::vector<std::string> named;
    for (const Channel& channel : channels) {
        pieces.emplace_back();
        if (tree.holds(channel.folder())) {
            pieces.back() =
                take(tree.tidy(channel.folder(), kManifestNames, channel.problem.has_value()));
        }
        if (channel.manifest) {
            named.push_back(channel.manifest->currentVersion);
        }
    }
    for (const std::string& folder : versionFolders) {
        Tidied tidied = tree.tidy(folder, kRuleFileNames, false);
        const bool opened = tidied.opened;
        take(std::move(tidied));
        if (!opened) {
            continue;  // said why
        }
        const auto complete = holdsRelease(tree, folder);
        if (!complete) {
            problems.push_back(complete.error());
        } else if (!*complete && std::find(named.begin(), named.end(), folder) == named.end()) {
            problems.push_back("the folder " + tree.shown(folder) +
                               " holds no complete release and no manifest names it (a run that "
                               "did not finish may have left it); it is left as it is, and the "
                               "programs fetch nothing from it");
        }
    }
    for (const std::string& problem : problems) {
        warn(problem);
    }
    return inUse;
}

// Signs a rules release: builds its manifest for the maker's host, signs the
// header "Scourlet rule-manifest v1\n" followed by the manifest bytes, checks
// the whole release as the programs will, and writes the tree to publish at
// https://<host>/scourlet/rules/: the channel's manifest.json and manifest.sig
// ("beta/" for the beta channel) and <version>/ with both rule files. The
// release is made whole before the tree is looked at; from the first look at
// the tree to the last change there, the run holds the lock of every folder
// of the tree it reads or writes.
int signRules(const SignRulesOptions& options) {
    if (auto below = belowShippedVersion(options.version)) {
        if (auto refused = refuse(*below, options.allowOldVersion)) {
            return *refused;
        }
    }
    KeyPair pair;
    if (auto error = loadSecretKey(options.keyFile, pair)) {
        return fail(*error);
    }
    if (auto problem = keysetProblem(options.keysetFile, options.keyID, options.keyFile, pair)) {
        return fail(*problem);
    }
    std::string error;
    const auto clear = readFile(options.clearFile, "the rule file", error);
    const auto supplementary =
        clear ? readFile(options.supplementaryFile, "the supplementary rule file", error)
              : std::nullopt;
    if (!supplementary) {
        return fail(error);
    }
    if (auto problem = rulesProblem(options, *clear, *supplementary)) {
        return fail(*problem);
    }
    // The release is judged as the programs that will load it judge it.
    const auto judged = judgement(KeysetKind::rules, options, pair);
    if (!judged) {
        return fail(judged.error());
    }

    RuleUpdateManifest manifest;
    manifest.product = "Scourlet";
    manifest.kind = "rules";
    manifest.schemaVersion = SignedRuleFeed::kSupportedSchemaVersion;
    manifest.currentVersion = options.version;
    manifest.publishedAt = options.publishedAt.value_or(
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
    manifest.minAppVersion = options.minAppVersion;
    manifest.notes = options.notes;
    auto file = [&](RuleUpdateManifest::File::Kind kind, std::string_view name,
                    const std::string& bytes) {
        return RuleUpdateManifest::File{
            kind, std::string(name),
            SignedRuleFeed::ruleFileURL(options.version, name, options.makerHost), sha256Hex(bytes),
            static_cast<std::int64_t>(bytes.size())};
    };
    manifest.files = {
        file(RuleUpdateManifest::File::Kind::clearurls, SignedRuleFeed::kClearURLsFileName, *clear),
        file(RuleUpdateManifest::File::Kind::scourletSupplementary,
             SignedRuleFeed::kSupplementaryFileName, *supplementary)};
    const std::string manifestText = manifest.encoded();

    std::string message(SignedRuleFeed::kMessageHeader);
    message += manifestText;
    const std::string envelopeText = signedEnvelope(message, pair, options.keyID);

    // Publish nothing that the programs would refuse. An application at
    // exactly the minimum version must accept it.
    const SignedRuleFeed::Record record{{manifestText, envelopeText}, *clear, *supplementary};
    const std::string appVersion = options.minAppVersion.value_or(std::string(config::kAppVersion));
    const auto verified =
        SignedRuleFeed::verify(record, judged->keyset, options.makerHost, appVersion);
    if (!verified) {
        // The keyset and the key were checked above: the rule files refuse it.
        return fail("the signed release would be refused: " +
                    printable(verified.error().errorDescription()) + " (check the rule files " +
                    pathText(options.clearFile) + " and " + pathText(options.supplementaryFile) +
                    ")");
    }

    // Another run in a folder of this tree would find this run's files half
    // in place, and this run its: the tree, each channel's folder and each
    // version folder are locked, one run at a time in each.
    auto tree = LockedTree::lock(options.outFolder);
    if (!tree) {
        return fail(tree.error());
    }
    // What ends the run before it writes leaves no folder it made.
    const auto stop = [&](const std::string& why) {
        tree->removeMadeFolders();
        return fail(why);
    };
    std::vector<std::string> channelFolders;
    for (const RuleUpdateChannel channel : kChannels) {
        channelFolders.push_back(
            channelManifestFile(channel, options.makerHost).parent_path().string());
    }
    const auto names = tree->list("");
    if (!names) {
        return stop(names.error());
    }
    std::vector<TopEntry> top;
    std::vector<std::string> unread;
    for (const std::string& name : *names) {
        if (!isVersionName(name) &&
            std::find(channelFolders.begin(), channelFolders.end(), name) == channelFolders.end()) {
            continue;
        }
        const auto found = tree->look(name, "the folder");
        if (!found) {
            unread.push_back(found.error());
        } else if (*found == FileKind::folder) {
            top.push_back({name, true});
        }
    }
    const fs::path filesFolder = options.version;
    const fs::path channelFolder =
        channelManifestFile(options.channel, options.makerHost).parent_path();
    const LockPlan plan =
        foldersToLock(top, channelFolders, isVersionName, {channelFolder, filesFolder});
    const auto unopened = tree->lockFolders(plan.lockFirst);
    if (!unopened) {
        return stop(unopened.error());
    }
    for (const auto& [folder, why] : *unopened) {
        unread.push_back(why);
    }
    // Every version folder found, to read and tidy: those this run holds
    // already, then the others, each locked in its turn.
    std::vector<std::string> versionFolders;
    for (const std::string& folder : plan.lockFirst) {
        if (isVersionName(folder) && tree->holds(folder)) {
            versionFolders.push_back(folder);
        }
    }
    versionFolders.insert(versionFolders.end(), plan.oneByOne.begin(), plan.oneByOne.end());

    // Every release the tree holds sets the floor: programs that have any of
    // them refuse a lower one, whichever channel they follow.
    std::vector<Channel> channels;
    for (const RuleUpdateChannel channel : kChannels) {
        channels.push_back(checkChannel(*tree, channel, *judged, options.makerHost));
    }
    const Channel& ours = *std::find_if(channels.begin(), channels.end(), [&](const Channel& c) {
        return c.channel == options.channel;
    });
    const std::vector<RuleFile> ruleFiles = {
        {SignedRuleFeed::kClearURLsFileName, *clear},
        {SignedRuleFeed::kSupplementaryFileName, *supplementary}};
    if (auto other = otherFilesOfVersion(*tree, channels, ours, options.version, ruleFiles)) {
        return stop(*other);
    }
    const Floor floor =
        rollbackFloor(holdingsOf(*tree, channels, ours, versionFolders, std::move(unread)));
    const auto refusal = rollbackRefusal(*tree, ours, floor, options.version);
    if (refusal) {
        if (!refusal->allowed || !options.allowOldVersion) {
            tree->removeMadeFolders();
        }
        if (auto refused = refuse(*refusal, options.allowOldVersion)) {
            return *refused;
        }
    } else if (ours.problem) {
        warn(*ours.problem + "; this release takes the place of " + ours.name() +
             "'s manifest and signature");
    }
    // The folders it writes into are its own, or it writes nothing.
    for (const auto& [folder, why] : *unopened) {
        if (folder == channelFolder || folder == filesFolder) {
            return stop(why);
        }
    }

    // The version folder: what it holds already of this release stays as it
    // is; a file with other bytes is refused, unless a manifest names this
    // release with the files signed now, which then mend the folder.
    const bool namedAlready = std::any_of(channels.begin(), channels.end(), [&](const Channel& c) {
        return c.manifest && c.manifest->currentVersion == options.version;
    });
    std::vector<OutputFile> outputs;
    std::vector<OutputFile> mending;
    std::vector<std::string_view> differing;
    for (const RuleFile& ruleFile : ruleFiles) {
        const fs::path path = filesFolder / ruleFile.name;
        const LockedTree::MaybeFile released = tree->readIfThere(path, "the released rule file");
        if (!released.there) {
            outputs.push_back({path, ruleFile.bytes});
            continue;
        }
        if (!released.bytes) {
            return stop(released.error);
        }
        if (*released.bytes != ruleFile.bytes) {
            differing.push_back(ruleFile.name);
            mending.push_back({path, ruleFile.bytes});
        }
        // The same bytes again change nothing, and are left as they are.
    }
    if (!differing.empty() && !namedAlready) {
        return stop(alreadyReleased(options.version, tree->shown(filesFolder), differing));
    }
    outputs.insert(outputs.end(), mending.begin(), mending.end());

    // The rule files go in first, then the signature and last the manifest
    // that names them: until the manifest is moved in, the channel still
    // offers the previous release whole, and a failure leaves it so.
    for (const std::string& folder : plan.make) {
        if (auto failed = tree->makeFolder(folder)) {
            return stop(*failed);
        }
    }
    outputs.push_back({ours.signatureFile, envelopeText});
    outputs.push_back({ours.manifestFile, manifestText});
    if (auto failed = tree->writeTogether(outputs)) {
        return stop(*failed);
    }

    // The tree is published whole or not at all: every channel of it is
    // looked at as the programs will, not only the one signed now.
    channels.clear();
    for (const RuleUpdateChannel channel : kChannels) {
        channels.push_back(checkChannel(*tree, channel, *judged, options.makerHost));
    }
    if (std::find(versionFolders.begin(), versionFolders.end(), options.version) ==
        versionFolders.end()) {
        versionFolders.push_back(options.version);
    }
    std::vector<std::vector<fs::path>> pieces;
    const bool inUse = tidyTree(*tree, channels, versionFolders, pieces);
    if (auto moved = tree->movedAway()) {
        return fail(*moved);
    }
    const std::string done = "signed rules " + options.version + " for the " +
                             std::string(id(options.channel)) + " channel with key \"" +
                             options.keyID + "\"";
    const std::string folder = pathText(tree->folder());
    const std::string keysetFile = pathText(judged->file);
    bool whole = !inUse;
    bool strangerKey = false;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const Channel& channel = channels[i];
        if (!channel.problem) {
            continue;
        }
        whole = false;
        if (channel.keyNotHeld) {
            // Not broken: signed with a key this keyset lacks, such as one a
            // teammate added to their copy since. Signing the channel again
            // would replace a release that the programs which trust that key
            // take.
            strangerKey = true;
            fail("could not check " + channel.name() + " of " + folder +
                 " as the programs check it: " + *channel.problem + "; if \"" +
                 printable(*channel.keyNotHeld) +
                 "\" is a key your team added to another copy of the keyset, bring " + keysetFile +
                 " up to date with it and run again before publishing " + folder);
            continue;
        }
        if (channel.unchecked) {
            fail("could not check " + channel.name() + " of " + folder +
                 " as the programs check it: " + *channel.problem +
                 "; check it before publishing " + folder);
            continue;
        }
        std::string kept;
        for (const fs::path& piece : pieces[i]) {
            kept.append(kept.empty() ? "" : ", ").append(tree->shown(piece));
        }
        fail(channel.name() + " of " + folder + " is broken, and the programs refuse it: " +
             *channel.problem + "; sign " + channel.name() + " again before publishing " + folder +
             (kept.empty()
                  ? ""
                  : " (what runs left beside its manifest stays for mending it: " + kept + ")"));
    }
    if (judged->untrusted) {
        warn(*judged->untrusted);
    }
    if (!whole) {
        return fail(done + "; it is in place, but do not publish " + folder + " until " +
                    (inUse ? "the other run in it has finished and " : "") +
                    "every channel of it is whole" +
                    (strangerKey ? " and signed with a key that " + keysetFile + " holds" : ""));
    }
    std::cout << done << "; publish " << folder << " at "
              << SignedRuleFeed::rulesBase(options.makerHost)
              << (judged->untrusted ? " only for programs that carry the keyset " + keysetFile : "")
              << "\n";
    return kSuccess;
}

}  // namespace

int signRulesCommand(const std::vector<std::string>& args) {
    const auto arguments = CommandArguments::read(
        args, signingArguments(
                  {.valued = {"--version", "--channel", "--min-app-version", "--published-at"},
                   .repeatable = {"--note"},
                   .flags = {"--allow-old-version"}}));
    if (!arguments) {
        return usageError(arguments.error());
    }
    SignRulesOptions options;
    if (auto cause = takeSigningOptions(*arguments, "sign-rules", options)) {
        return usageError(*cause);
    }
    const auto version = arguments->value("--version");
    if (!version) {
        return usageError("sign-rules needs --version <yyyy.mm.dd.n>");
    }
    options.version = *version;
    if (auto problem = versionProblem(options.version)) {
        return usageError(*problem);
    }
    if (auto channel = arguments->value("--channel")) {
        const auto known = enumFromRawValue<RuleUpdateChannel>(*channel);
        if (!known) {
            return usageError("unknown channel \"" + printable(*channel) +
                              "\": --channel takes stable or beta");
        }
        options.channel = *known;
    }
    options.minAppVersion = arguments->value("--min-app-version");
    if (options.minAppVersion && !UpdateVersion::isValid(*options.minAppVersion)) {
        return usageError("--min-app-version \"" + printable(*options.minAppVersion) +
                          "\" is no version: give 1 to 6 numbers joined by dots, such as 1.2");
    }
    options.notes = arguments->values("--note");
    if (auto publishedAt = arguments->value("--published-at")) {
        options.publishedAt = RuleUpdateManifest::parseDate(*publishedAt);
        if (!options.publishedAt) {
            return usageError("--published-at must look like 2026-03-01T08:00:00Z");
        }
    }
    options.allowOldVersion = arguments->has("--allow-old-version");
    const auto& files = arguments->plain();
    if (files.size() != 2) {
        return usageError(
            "sign-rules takes two rule files, data.min.json and "
            "scourlet-supplementary.json in that order; it was given " +
            std::to_string(files.size()));
    }
    options.clearFile = files[0];
    options.supplementaryFile = files[1];
    return signRules(options);
}

}  // namespace scourlet::signtool
