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

#include <nlohmann/json.hpp>

#include "CommandArguments.h"
#include "CommandLine.h"
#include "Keyset.h"
#include "ScourletCore/config/BuildSettings.h"
#include "ScourletCore/platform/Crypto.h"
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
        return "the shipped rules' manifest " + kShippedManifest.string() +
               " holds no rules version";
    }
    if (*SignedRuleFeed::versionComponents(version) < *floor) {
        return "version " + version + " is below " + shipped->currentVersion +
               ", the version of the shipped rules (" + kShippedManifest.string() +
               "), and the programs use no release below it";
    }
    return std::nullopt;
}

// The time `text` as a manifest's "publishedAt"; nothing when a manifest
// could not hold it.
std::optional<RuleUpdateManifest::Date> manifestDate(const std::string& text) {
    // Parsed through a whole manifest, the one reader of these dates.
    RuleUpdateManifest manifest;
    manifest.product = "Scourlet";
    manifest.kind = "rules";
    manifest.schemaVersion = SignedRuleFeed::kSupportedSchemaVersion;
    manifest.currentVersion = "2026.01.01.1";
    nlohmann::ordered_json probe = nlohmann::ordered_json::parse(manifest.encoded());
    probe["publishedAt"] = text;
    probe["files"] = nlohmann::ordered_json::array();
    const auto parsed = RuleUpdateManifest::decode(probe.dump());
    if (!parsed) {
        return std::nullopt;
    }
    return parsed->publishedAt;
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

// Why the rule files of `version` are not written into `folder`, which holds
// that release already with other bytes in the files `differing`.
std::string alreadyReleased(const std::string& version, const fs::path& folder,
                            const std::vector<std::string_view>& differing) {
    std::string names;
    for (std::size_t i = 0; i < differing.size(); ++i) {
        names.append(i == 0 ? "" : " and ").append(differing[i]);
    }
    return "the folder " + folder.string() + " already holds release " + version +
           " with another " + names +
           "; the programs refuse a version published again with other bytes, so sign these "
           "rule files as a new version" +
           nextVersionHint(version);
}

// The release a channel's manifest file announces; nothing when there is no
// file there or it holds no manifest with a feed version.
std::optional<RuleUpdateManifest> publishedManifest(const fs::path& manifestFile) {
    if (std::error_code ec; !fs::is_regular_file(manifestFile, ec)) {
        return std::nullopt;
    }
    std::string error;
    const auto text = readFile(manifestFile, "the published manifest", error);
    auto manifest = text ? RuleUpdateManifest::decode(*text)
                         : Result<RuleUpdateManifest, DecodingError>(DecodingError{});
    if (!manifest || !SignedRuleFeed::versionComponents(manifest->currentVersion)) {
        return std::nullopt;
    }
    return std::move(manifest).value();
}

// Why the release `version` of the rule files `ruleFiles` (name, bytes) must
// not replace `published`, the manifest `manifestFile` of the channel
// `channel`: a lower version, which the programs that have the published one
// refuse as a rollback, or the same version with other rule files, which they
// refuse too. Nothing when the version rises, or when it is the same release
// again (how a run that did not finish is completed).
std::optional<std::string> replacesNewer(
    const std::string& version, const RuleUpdateManifest& published, const fs::path& manifestFile,
    RuleUpdateChannel channel,
    const std::vector<std::pair<std::string_view, const std::string*>>& ruleFiles) {
    const auto ours = *SignedRuleFeed::versionComponents(version);
    const auto theirs = *SignedRuleFeed::versionComponents(published.currentVersion);
    const std::string replaced = "the " + std::string(id(channel)) + " channel's manifest " +
                                 manifestFile.string() + " that it would replace";
    if (ours < theirs) {
        return "version " + version + " is below " + published.currentVersion +
               ", the version of " + replaced + "; the programs that have " +
               published.currentVersion + " refuse " + version + " as a rollback";
    }
    if (theirs < ours) {
        return std::nullopt;
    }
    const bool same = std::all_of(ruleFiles.begin(), ruleFiles.end(), [&](const auto& file) {
        return std::any_of(published.files.begin(), published.files.end(), [&](const auto& named) {
            return named.path == file.first && named.sha256 == sha256Hex(*file.second) &&
                   named.bytes == static_cast<std::int64_t>(file.second->size());
        });
    });
    if (same) {
        return std::nullopt;
    }
    return "version " + version + " is the version of " + replaced +
           ", which names other rule files; the programs refuse a version published again with "
           "other bytes, so sign these rule files as a new version" +
           nextVersionHint(version);
}

// Where the tree `out` holds the manifest of `channel`: "manifest.json" or
// "beta/manifest.json" below it, as below the rules base on `host`. Its
// signature "manifest.sig" goes beside it.
fs::path channelManifestFile(const fs::path& out, RuleUpdateChannel channel,
                             const std::string& host) {
    return out / manifestURL(channel, host).substr(SignedRuleFeed::rulesBase(host).size());
}

// After a run completed: removes the temporaries that runs which did not
// finish left anywhere in the tree `out` (beside either channel's manifest
// and in every version folder), and warns about each version folder that
// holds no complete release and that neither channel's manifest names. Such
// a folder is left as it is: it may be all that is left of a release someone
// still means to finish.
void tidyTree(const fs::path& out, const std::string& host) {
    for (const RuleUpdateChannel channel : {RuleUpdateChannel::stable, RuleUpdateChannel::beta}) {
        removeLeftTemporaries(channelManifestFile(out, channel, host).parent_path(),
                              {"manifest.sig", "manifest.json"});
    }
    std::vector<std::string> named;
    for (const RuleUpdateChannel channel : {RuleUpdateChannel::stable, RuleUpdateChannel::beta}) {
        if (auto manifest = publishedManifest(channelManifestFile(out, channel, host))) {
            named.push_back(manifest->currentVersion);
        }
    }
    std::vector<fs::path> unfinished;
    std::error_code ec;
    for (fs::directory_iterator it(out, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (std::error_code kind;
            !it->is_directory(kind) || !SignedRuleFeed::versionComponents(name)) {
            continue;
        }
        removeLeftTemporaries(it->path(), {SignedRuleFeed::kClearURLsFileName,
                                           SignedRuleFeed::kSupplementaryFileName});
        std::error_code present;
        const bool complete =
            fs::is_regular_file(it->path() / SignedRuleFeed::kClearURLsFileName, present) &&
            fs::is_regular_file(it->path() / SignedRuleFeed::kSupplementaryFileName, present);
        if (!complete && std::find(named.begin(), named.end(), name) == named.end()) {
            unfinished.push_back(it->path());
        }
    }
    std::sort(unfinished.begin(), unfinished.end());
    for (const fs::path& folder : unfinished) {
        warn("the folder " + folder.string() +
             " holds no complete release and no manifest names it (a run that did not finish "
             "may have left it); it is left as it is: remove it before publishing " +
             out.string());
    }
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
            return std::string(file.what) + " " + file.path.string() +
                   " is not a providers file: " + lost.error().message;
        }
        for (const UncompiledPattern& each : *lost) {
            lines.append("\n  ")
                .append(file.path.string() + ": provider \"" + each.provider + "\": ")
                .append(each.field + " \"" + each.pattern + "\"")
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

// Why the channel's published pair, the manifest `manifestFile` and the
// signature `signatureFile` beside it, would be refused by the programs:
// one stands without the other, or the signature does not verify the
// manifest with `keyset`. Nothing when neither is there or they verify.
std::optional<std::string> brokenPair(const fs::path& manifestFile, const fs::path& signatureFile,
                                      const std::string& keyset, const std::string& makerHost) {
    std::error_code ec;
    const bool hasManifest = fs::exists(manifestFile, ec);
    const bool hasSignature = fs::exists(signatureFile, ec);
    if (!hasManifest && !hasSignature) {
        return std::nullopt;
    }
    if (!hasManifest || !hasSignature) {
        return "the " + std::string(hasManifest ? "manifest " : "signature ") +
               (hasManifest ? manifestFile : signatureFile).string() + " stands without its " +
               (hasManifest ? "signature " : "manifest ") +
               (hasManifest ? signatureFile : manifestFile).string();
    }
    std::string error;
    const auto manifest = readFile(manifestFile, "the published manifest", error);
    const auto signature =
        manifest ? readFile(signatureFile, "the published signature", error) : std::nullopt;
    if (!signature) {
        return error;
    }
    // Any application version: only the pair is in question here.
    if (!SignedRuleFeed::verify(*manifest, *signature, keyset, makerHost, "999999")) {
        return "the signature " + signatureFile.string() + " does not verify the manifest " +
               manifestFile.string() + " beside it";
    }
    return std::nullopt;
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
        if (!options.allowOldVersion) {
            return fail(*below + "; pass --allow-old-version to sign it anyway");
        }
        warn(*below);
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
        return fail("the signed release would be refused: " + verified.error().errorDescription() +
                    " (check the rule files " + options.clearFile.string() + " and " +
                    options.supplementaryFile.string() + ")");
    }

    // Another run on this tree would find this run's files half in place,
    // and this run its; one at a time.
    const auto lock = lockTree(options.outFolder);
    if (!lock) {
        return fail(lock.error());
    }
    const fs::path manifestFile =
        channelManifestFile(options.outFolder, options.channel, options.makerHost);
    const fs::path signatureFile = manifestFile.parent_path() / "manifest.sig";
    // A run that did not finish can leave a pair that every program refuses;
    // only a run that completes mends it.
    if (auto broken = brokenPair(manifestFile, signatureFile, *keyset, options.makerHost)) {
        warnUnfinishedRun(*broken, options.outFolder);
    }
    const struct {
        std::string_view name;
        const std::string& bytes;
    } ruleFiles[] = {{SignedRuleFeed::kClearURLsFileName, *clear},
                     {SignedRuleFeed::kSupplementaryFileName, *supplementary}};
    if (const auto published = publishedManifest(manifestFile)) {
        if (auto newer = replacesNewer(options.version, *published, manifestFile, options.channel,
                                       {{ruleFiles[0].name, &ruleFiles[0].bytes},
                                        {ruleFiles[1].name, &ruleFiles[1].bytes}})) {
            if (!options.allowOldVersion) {
                return fail(*newer + "; pass --allow-old-version to sign it anyway");
            }
            warn(*newer);
        }
    }

    const fs::path filesFolder = options.outFolder / options.version;
    std::vector<OutputFile> outputs;
    std::vector<std::string_view> differing;
    for (const auto& ruleFile : ruleFiles) {
        const fs::path path = filesFolder / ruleFile.name;
        if (std::error_code ec; !fs::exists(path, ec)) {
            outputs.push_back({path, ruleFile.bytes});
            continue;
        }
        const auto released = readFile(path, "the released rule file", error);
        if (!released) {
            return fail(error);
        }
        if (*released != ruleFile.bytes) {
            differing.push_back(ruleFile.name);
        }
        // The same bytes again change nothing, and are left as they are.
    }
    if (!differing.empty()) {
        return fail(alreadyReleased(options.version, filesFolder, differing));
    }

    // The rule files go in first, then the signature and last the manifest
    // that names them: until the manifest is moved in, the channel still
    // offers the previous release whole, and a failure leaves it so.
    auto madeForManifest = makeFolders(manifestFile.parent_path());
    if (!madeForManifest) {
        return fail(madeForManifest.error());
    }
    auto madeForFiles = makeFolders(filesFolder);
    if (!madeForFiles) {
        removeFolders(*madeForManifest);
        return fail(madeForFiles.error());
    }
    outputs.push_back({signatureFile, envelopeText});
    outputs.push_back({manifestFile, manifestText});
    if (auto failed = writeFilesTogether(outputs)) {
        removeFolders(*madeForFiles);
        removeFolders(*madeForManifest);
        return fail(*failed);
    }
    // What runs that did not finish left in the tree must not be published.
    tidyTree(options.outFolder, options.makerHost);
    std::cout << "signed rules " << options.version << " for the " << id(options.channel)
              << " channel with key \"" << options.keyID << "\"; publish "
              << options.outFolder.string() << " at "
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
            return usageError("unknown channel \"" + *channel +
                              "\": --channel takes stable or beta");
        }
        options.channel = *known;
    }
    options.minAppVersion = arguments->value("--min-app-version");
    if (options.minAppVersion && !UpdateVersion::isValid(*options.minAppVersion)) {
        return usageError("--min-app-version \"" + *options.minAppVersion +
                          "\" is no version: give 1 to 6 numbers joined by dots, such as 1.2");
    }
    options.notes = arguments->values("--note");
    if (auto publishedAt = arguments->value("--published-at")) {
        options.publishedAt = manifestDate(*publishedAt);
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
