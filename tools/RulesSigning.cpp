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
std::optional<std::string> belowShippedVersion(const std::string& version) {
    std::string error;
    const auto text = readFile(kShippedManifest, "the shipped rules' manifest", error);
    if (!text) {
        return error;
    }
    const auto shipped = RuleUpdateManifest::decode(*text);
    const auto floor =
        shipped ? SignedRuleFeed::versionComponents(shipped->currentVersion) : std::nullopt;
    if (!floor) {
        return "the shipped rules' manifest " + pathText(kShippedManifest) +
               " holds no rules version";
    }
    if (*SignedRuleFeed::versionComponents(version) < *floor) {
        return "version " + version + " is below " + shipped->currentVersion +
               ", the version of the shipped rules (" + pathText(kShippedManifest) +
               "), and the programs use no release below it";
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

// A channel of the tree as the programs of a host would find it.
struct Channel {
    RuleUpdateChannel channel;
    fs::path manifestFile;  // in the tree
    fs::path signatureFile;
    bool published = false;  // its manifest or its signature is there
    // Why the programs refuse it; nothing when it is whole or not published.
    std::optional<std::string> problem;
    // The release it offers when whole; when not, the version its manifest
    // names, if it decodes at all.
    std::optional<RuleUpdateManifest> manifest;

    std::string name() const { return "the " + std::string(id(channel)) + " channel"; }
};

// Why the rule files that `manifest` names are not in `tree` as named; nothing
// when each is there with its size and digest.
std::optional<std::string> missingRuleFile(const LockedTree& tree,
                                           const RuleUpdateManifest& manifest,
                                           const fs::path& manifestFile) {
    for (const RuleUpdateManifest::File& file : manifest.files) {
        const fs::path path = fs::path(manifest.currentVersion) / file.path;
        if (std::error_code ec; !fs::exists(path, ec)) {
            return "the manifest " + tree.shown(manifestFile) + " names the rule file " +
                   tree.shown(path) + ", which is missing";
        }
        std::string error;
        const auto bytes = tree.read(path, "the rule file", error);
        if (!bytes) {
            return error;
        }
        if (sha256Hex(*bytes) != file.sha256 ||
            file.bytes != static_cast<std::int64_t>(bytes->size())) {
            return "the manifest " + tree.shown(manifestFile) + " names the rule file " +
                   tree.shown(path) + " with other bytes than it holds";
        }
    }
    return std::nullopt;
}

// Why the manifest and signature of a channel, both there, would be refused
// by the programs of `host`; nothing when they verify.
std::optional<std::string> pairProblem(const LockedTree& tree, const Channel& channel,
                                       const std::string& manifest, const std::string& signature,
                                       const std::string& keyset, const std::string& host) {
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
    return "the signature " + tree.shown(channel.signatureFile) + " does not verify the manifest " +
           manifestFile + " beside it";
}

// The channel `channel` of the tree, checked as the programs of `host` check
// it: its manifest and signature verify with `keyset`, and every rule file the
// manifest names is there with its size and digest.
Channel checkChannel(const LockedTree& tree, RuleUpdateChannel channel, const std::string& keyset,
                     const std::string& host) {
    const fs::path manifestFile = channelManifestFile(channel, host);
    Channel checked{channel, manifestFile, manifestFile.parent_path() / "manifest.sig",
                    false,   std::nullopt, std::nullopt};
    std::error_code ec;
    const bool hasManifest = fs::exists(checked.manifestFile, ec);
    const bool hasSignature = fs::exists(checked.signatureFile, ec);
    checked.published = hasManifest || hasSignature;
    if (!checked.published) {
        return checked;
    }
    std::string error;
    const auto manifest =
        hasManifest ? tree.read(checked.manifestFile, "the manifest", error) : std::nullopt;
    const auto signature =
        hasSignature ? tree.read(checked.signatureFile, "the signature", error) : std::nullopt;
    if (manifest) {
        if (auto decoded = RuleUpdateManifest::decode(*manifest);
            decoded && SignedRuleFeed::versionComponents(decoded->currentVersion)) {
            checked.manifest = std::move(decoded).value();
        }
    }
    if (!error.empty()) {
        checked.problem = error;
    } else if (!hasManifest || !hasSignature) {
        const fs::path& there = hasManifest ? checked.manifestFile : checked.signatureFile;
        const fs::path& missing = hasManifest ? checked.signatureFile : checked.manifestFile;
        checked.problem = "the " + std::string(hasManifest ? "manifest " : "signature ") +
                          tree.shown(there) + " stands without its " +
                          (hasManifest ? "signature " : "manifest ") + tree.shown(missing);
    } else if (auto problem = pairProblem(tree, checked, *manifest, *signature, keyset, host)) {
        checked.problem = problem;
    } else {
        checked.problem = missingRuleFile(tree, *checked.manifest, checked.manifestFile);
    }
    return checked;
}

// The highest version of the tree whose folder holds both rule files; nothing
// when there is none.
std::optional<std::string> highestRelease() {
    std::optional<std::string> highest;
    std::error_code ec;
    for (fs::directory_iterator it(".", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const auto components = SignedRuleFeed::versionComponents(name);
        std::error_code present;
        if (components &&
            fs::is_regular_file(it->path() / SignedRuleFeed::kClearURLsFileName, present) &&
            fs::is_regular_file(it->path() / SignedRuleFeed::kSupplementaryFileName, present) &&
            (!highest || *SignedRuleFeed::versionComponents(*highest) < *components)) {
            highest = name;
        }
    }
    return highest;
}

// Why the release `version` of the rule files `ruleFiles` (name, bytes) must
// not be signed over `published`, the channel as the tree holds it now. For a
// whole channel: a lower version, which the programs that have the
// published one refuse as a rollback (allowed), or the same version with
// other rule files, which they refuse too. A channel that the programs
// refuse, so that which release it offered last is not known: a version below
// the highest release in the tree, or below the one its manifest names
// (allowed). Nothing when the version rises, for the same release again (how
// a run that did not finish is completed), and for a channel not published.
std::optional<Refusal> refusalOver(
    const LockedTree& tree, const Channel& published, const std::string& version,
    const std::vector<std::pair<std::string_view, const std::string*>>& ruleFiles) {
    const auto ours = *SignedRuleFeed::versionComponents(version);
    if (!published.published) {
        return std::nullopt;
    }
    const std::string manifestFile = tree.shown(published.manifestFile);
    if (!published.problem) {
        const RuleUpdateManifest& manifest = *published.manifest;
        const auto theirs = *SignedRuleFeed::versionComponents(manifest.currentVersion);
        const std::string replaced =
            published.name() + "'s manifest " + manifestFile + " that it would replace";
        if (ours < theirs) {
            return Refusal{"version " + version + " is below " + manifest.currentVersion +
                               ", the version of " + replaced + "; the programs that have " +
                               manifest.currentVersion + " refuse " + version + " as a rollback",
                           true};
        }
        const bool same = std::all_of(ruleFiles.begin(), ruleFiles.end(), [&](const auto& file) {
            return std::any_of(
                manifest.files.begin(), manifest.files.end(), [&](const auto& named) {
                    return named.path == file.first && named.sha256 == sha256Hex(*file.second) &&
                           named.bytes == static_cast<std::int64_t>(file.second->size());
                });
        });
        if (theirs < ours || same) {
            return std::nullopt;
        }
        return Refusal{"version " + version + " is the version of " + replaced +
                           ", which names other rule files; the programs refuse a version "
                           "published again with other bytes, so sign these rule files as a "
                           "new version" +
                           nextVersionHint(version),
                       false};
    }
    // The floor: the highest release in the tree, and what the manifest
    // names, were it cut or edited by hand.
    std::optional<std::string> floor = highestRelease();
    std::string where = floor ? "in the folder " + tree.shown(*floor) : "";
    if (published.manifest &&
        (!floor || *SignedRuleFeed::versionComponents(*floor) <
                       *SignedRuleFeed::versionComponents(published.manifest->currentVersion))) {
        floor = published.manifest->currentVersion;
        where = "named by the manifest " + manifestFile;
    }
    if (!floor || !(ours < *SignedRuleFeed::versionComponents(*floor))) {
        return std::nullopt;
    }
    return Refusal{*published.problem + ", so which release " + published.name() +
                       " offered last is not known; the highest release in the tree is " + *floor +
                       " (" + where + "), and the programs that have it refuse " + version +
                       " as a rollback",
                   true};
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
// which did not finish left in every version folder, and beside the manifest
// of each channel of `channels` that is whole. Beside a channel that is not,
// they stay: they may be what puts it right. Warns about each version folder
// that holds no complete release and that no channel's manifest names; such a
// folder is left as it is, as it may be all that is left of a release someone
// still means to finish.
void tidyTree(const LockedTree& tree, const std::vector<Channel>& channels) {
    std::vector<std::string> named;
    for (const Channel& channel : channels) {
        if (!channel.problem) {
            removeLeftTemporaries(channel.manifestFile.parent_path(), kManifestNames);
        }
        if (channel.manifest) {
            named.push_back(channel.manifest->currentVersion);
        }
    }
    std::vector<std::string> unfinished;
    std::error_code ec;
    for (fs::directory_iterator it(".", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (std::error_code kind;
            !it->is_directory(kind) || !SignedRuleFeed::versionComponents(name)) {
            continue;
        }
        removeLeftTemporaries(
            name, {SignedRuleFeed::kClearURLsFileName, SignedRuleFeed::kSupplementaryFileName});
        std::error_code present;
        const bool complete =
            fs::is_regular_file(fs::path(name) / SignedRuleFeed::kClearURLsFileName, present) &&
            fs::is_regular_file(fs::path(name) / SignedRuleFeed::kSupplementaryFileName, present);
        if (!complete && std::find(named.begin(), named.end(), name) == named.end()) {
            unfinished.push_back(name);
        }
    }
    std::sort(unfinished.begin(), unfinished.end());
    for (const std::string& folder : unfinished) {
        warn("the folder " + tree.shown(folder) +
             " holds no complete release and no manifest names it (a run that did not finish "
             "may have left it); it is left as it is: remove it before publishing " +
             pathText(tree.folder()));
    }
}

// Signs a rules release: builds its manifest for the maker's host, signs the
// header "Scourlet rule-manifest v1\n" followed by the manifest bytes, checks
// the whole release as the programs will, and writes the tree to publish at
// https://<host>/scourlet/rules/: the channel's manifest.json and manifest.sig
// ("beta/" for the beta channel) and <version>/ with both rule files. The
// release is made whole before the tree is looked at; from the first look at
// the tree to the last change there, the run holds the tree's lock.
int signRules(const SignRulesOptions& options) {
    if (auto below = belowShippedVersion(options.version)) {
        if (auto refused = refuse({*below, true}, options.allowOldVersion)) {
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
    const auto keyset = readFile(options.keysetFile, "the keyset", error);
    const auto clear = keyset ? readFile(options.clearFile, "the rule file", error) : std::nullopt;
    const auto supplementary =
        clear ? readFile(options.supplementaryFile, "the supplementary rule file", error)
              : std::nullopt;
    if (!supplementary) {
        return fail(error);
    }
    if (auto problem = rulesProblem(options, *clear, *supplementary)) {
        return fail(*problem);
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
    const auto verified = SignedRuleFeed::verify(record, *keyset, options.makerHost, appVersion);
    if (!verified) {
        // The keyset and the key were checked above: the rule files refuse it.
        return fail("the signed release would be refused: " +
                    printable(verified.error().errorDescription()) + " (check the rule files " +
                    pathText(options.clearFile) + " and " + pathText(options.supplementaryFile) +
                    ")");
    }

    // Another run on this tree would find this run's files half in place,
    // and this run its; one at a time.
    const auto tree = LockedTree::lock(options.outFolder);
    if (!tree) {
        return fail(tree.error());
    }
    const Channel ours = checkChannel(*tree, options.channel, *keyset, options.makerHost);
    const struct {
        std::string_view name;
        const std::string& bytes;
    } ruleFiles[] = {{SignedRuleFeed::kClearURLsFileName, *clear},
                     {SignedRuleFeed::kSupplementaryFileName, *supplementary}};
    if (auto refusal = refusalOver(
            *tree, ours, options.version,
            {{ruleFiles[0].name, &ruleFiles[0].bytes}, {ruleFiles[1].name, &ruleFiles[1].bytes}})) {
        if (auto refused = refuse(*refusal, options.allowOldVersion)) {
            return *refused;
        }
    } else if (ours.problem) {
        warn(*ours.problem + "; this release takes the place of " + ours.name() +
             "'s manifest and signature");
    }

    const fs::path filesFolder = options.version;
    std::vector<OutputFile> outputs;
    std::vector<std::string_view> differing;
    for (const auto& ruleFile : ruleFiles) {
        const fs::path path = filesFolder / ruleFile.name;
        if (std::error_code ec; !fs::exists(path, ec)) {
            outputs.push_back({path, ruleFile.bytes});
            continue;
        }
        const auto released = tree->read(path, "the released rule file", error);
        if (!released) {
            return fail(error);
        }
        if (*released != ruleFile.bytes) {
            differing.push_back(ruleFile.name);
        }
        // The same bytes again change nothing, and are left as they are.
    }
    if (!differing.empty()) {
        return fail(alreadyReleased(options.version, tree->shown(filesFolder), differing));
    }

    // The rule files go in first, then the signature and last the manifest
    // that names them: until the manifest is moved in, the channel still
    // offers the previous release whole, and a failure leaves it so.
    auto madeForManifest = tree->makeFolders(ours.manifestFile.parent_path());
    if (!madeForManifest) {
        return fail(madeForManifest.error());
    }
    auto madeForFiles = tree->makeFolders(filesFolder);
    if (!madeForFiles) {
        removeFolders(*madeForManifest);
        return fail(madeForFiles.error());
    }
    outputs.push_back({ours.signatureFile, envelopeText});
    outputs.push_back({ours.manifestFile, manifestText});
    if (auto failed = tree->writeTogether(outputs)) {
        removeFolders(*madeForFiles);
        removeFolders(*madeForManifest);
        return fail(*failed);
    }

    // The tree is published whole or not at all: every channel of it is
    // looked at as the programs will, not only the one signed now.
    std::vector<Channel> channels;
    for (const RuleUpdateChannel channel : kChannels) {
        channels.push_back(checkChannel(*tree, channel, *keyset, options.makerHost));
    }
    tidyTree(*tree, channels);
    if (auto moved = tree->movedAway()) {
        return fail(*moved);
    }
    const std::string done = "signed rules " + options.version + " for the " +
                             std::string(id(options.channel)) + " channel with key \"" +
                             options.keyID + "\"";
    const std::string folder = pathText(tree->folder());
    bool whole = true;
    for (const Channel& channel : channels) {
        if (!channel.problem) {
            continue;
        }
        whole = false;
        std::string pieces;
        for (const std::string& piece :
             leftTemporaries(channel.manifestFile.parent_path(), kManifestNames)) {
            pieces.append(pieces.empty() ? "" : ", ")
                .append(tree->shown(channel.manifestFile.parent_path() / piece));
        }
        fail(channel.name() + " of " + folder + " is broken, and the programs refuse it: " +
             *channel.problem + "; sign " + channel.name() + " again before publishing " + folder +
             (pieces.empty()
                  ? ""
                  : " (what runs left beside its manifest stays for mending it: " + pieces + ")"));
    }
    if (!whole) {
        return fail(done + "; it is in place, but do not publish " + folder +
                    " until every channel of it is whole");
    }
    std::cout << done << "; publish " << folder << " at "
              << SignedRuleFeed::rulesBase(options.makerHost) << "\n";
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
