#include "CatalogSigning.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "CommandArguments.h"
#include "CommandLine.h"
#include "Keyset.h"
#include "ScourletCore/linkrewriting/PrivacyCatalogManifest.h"
#include "ScourletCore/linkrewriting/PrivacyServicesCatalog.h"
#include "ScourletCore/platform/Crypto.h"
#include "ScourletCore/platform/PrintableText.h"
#include "SecretKey.h"
#include "SigningFiles.h"

namespace scourlet::signtool {

namespace fs = std::filesystem;

namespace {

struct SignOptions : SigningOptions {
    fs::path catalogFile;
    bool manifest = false;
    bool allowOldVersion = false;
};

// The keys of `written` that `kept` lacks, quoted and joined by ", ".
std::string keysMissingFrom(const nlohmann::json& written, const nlohmann::json& kept) {
    std::string keys;
    for (const auto& [key, value] : written.items()) {
        if (!kept.contains(key)) {
            keys.append(keys.empty() ? "" : ", ").append(nlohmann::json(key).dump());
        }
    }
    return keys;
}

// Where the catalog as written holds what its canonical form `kept` drops:
// the keys, and the service they stand in, named as the catalog's other
// messages name it.
std::string droppedKeys(const nlohmann::json& written, const nlohmann::json& kept) {
    const std::string top = keysMissingFrom(written, kept);
    if (!top.empty()) {
        return ": " + top;
    }
    const auto& services = written.at("services");
    for (std::size_t i = 0; i < services.size() && i < kept.at("services").size(); ++i) {
        const std::string keys = keysMissingFrom(services[i], kept.at("services")[i]);
        if (!keys.empty()) {
            return " in " +
                   PrivacyServicesCatalog::serviceName(Json::parse(services[i].dump()), i) + ": " +
                   keys;
        }
    }
    return "";
}

constexpr const char* kCatalogFile = "privacy-services.json";
constexpr const char* kSignatureFile = "privacy-services.sig";
constexpr const char* kManifestFile = "current.json";

// The signed files of the tree as the programs of a host would find them.
struct Published {
    // Why the programs refuse them: the catalog or its signature stands
    // without the other, the signature does not verify the catalog, or the
    // update manifest current.json does not name the two, or was made for
    // another host, or one of them cannot be read. Nothing when none of them
    // is there or all agree.
    std::optional<std::string> problem;
    // Each catalog version they hold, where, and the bytes of that catalog
    // (its size and SHA-256): what current.json announces (when it reads
    // for some host) and what the catalog file is.
    struct Copy {
        std::uint64_t version;
        std::string where;
        std::int64_t bytes;
        std::string sha256;
    };
    std::vector<Copy> copies;
    // The same for the rollback floor, with what could not be read and what
    // names no version.
    Holdings holdings;
};

// The update manifest `text`, read for `host` or else for the host its
// catalog address names; that host, or nothing when it reads for none.
std::optional<std::pair<PrivacyCatalogManifest, std::string>> manifestForAnyHost(
    const std::string& text, const std::string& host) {
    if (auto manifest = PrivacyCatalogManifest::parse(text, host)) {
        return std::pair(std::move(manifest).value(), host);
    }
    const Json json = Json::parse(text, nullptr, false);
    const bool addressed = json.is_object() && json.contains("payload") &&
                           json.at("payload").is_object() && json.at("payload").contains("url") &&
                           json.at("payload").at("url").is_string();
    if (!addressed) {
        return std::nullopt;
    }
    const std::string other = hostOf(json.at("payload").at("url").get<std::string>());
    if (other.empty() || other == host) {
        return std::nullopt;
    }
    if (auto manifest = PrivacyCatalogManifest::parse(text, other)) {
        return std::pair(std::move(manifest).value(), other);
    }
    return std::nullopt;
}

// The signed files of `tree`, checked as the programs of `host` that carry
// the keyset `judged` check them.
Published checkPublished(const LockedTree& tree, const Judgement& judged, const std::string& host) {
    const std::string& keyset = judged.keyset;
    Published published;
    const LockedTree::MaybeFile catalogFile = tree.readIfThere(kCatalogFile, "the signed catalog");
    const LockedTree::MaybeFile signatureFile = tree.readIfThere(kSignatureFile, "the signature");
    const LockedTree::MaybeFile manifestFile =
        tree.readIfThere(kManifestFile, "the update manifest");
    // The first error met; a file that cannot be looked at may be there.
    std::string error;
    for (const LockedTree::MaybeFile* file : {&catalogFile, &signatureFile, &manifestFile}) {
        error = error.empty() ? file->error : error;
        if (file->unread) {
            published.holdings.unreadable.push_back(file->error);
        }
    }
    const std::optional<std::string>& catalog = catalogFile.bytes;
    const std::optional<std::string>& signature = signatureFile.bytes;
    const std::optional<std::string>& manifestText = manifestFile.bytes;
    const bool hasCatalog = catalogFile.there;
    const bool hasSignature = signatureFile.there;
    const bool hasManifest = manifestFile.there;
    const std::string catalogShown = tree.shown(kCatalogFile);
    const std::string signatureShown = tree.shown(kSignatureFile);
    const std::string manifestShown = tree.shown(kManifestFile);

    const auto manifest = manifestText ? manifestForAnyHost(*manifestText, host) : std::nullopt;
    const auto hold = [&](std::uint64_t version, std::string where, std::int64_t bytes,
                          std::string sha256) {
        published.holdings.held.push_back({{version}, std::to_string(version), where});
        published.copies.push_back({version, std::move(where), bytes, std::move(sha256)});
    };
    if (manifest) {
        hold(manifest->first.version, "that the update manifest " + manifestShown + " announces",
             manifest->first.payload.bytes, manifest->first.payload.sha256);
    } else if (manifestText) {
        published.holdings.damaged.push_back("the update manifest " + manifestShown +
                                             " names no catalog version the programs read");
    }
    if (catalog) {
        if (auto decoded = PrivacyServicesCatalog::decode(*catalog)) {
            hold(decoded->version, "of the catalog " + catalogShown,
                 static_cast<std::int64_t>(catalog->size()), sha256Hex(*catalog));
        } else {
            published.holdings.damaged.push_back("the catalog " + catalogShown +
                                                 " does not decode");
        }
    }

    if (!error.empty()) {
        published.problem = error;
    } else if (!hasCatalog && !hasSignature && !hasManifest) {
        return published;
    } else if (!hasCatalog || !hasSignature) {
        const std::string& there = hasCatalog     ? catalogShown
                                   : hasSignature ? signatureShown
                                                  : manifestShown;
        published.problem =
            "the file " + there + " stands without " + (hasCatalog ? signatureShown : catalogShown);
    } else if (!PrivacyServicesCatalog::verify(*catalog, *signature, keyset, std::nullopt)) {
        const auto key = keyNotHeld(*signature, keyset);
        published.problem =
            key ? "the signature " + signatureShown + " is made with the key \"" + printable(*key) +
                      "\", which the keyset " + pathText(judged.file) +
                      " does not hold: the programs that carry that keyset refuse the catalog "
                      "beside it, and only programs that trust \"" +
                      printable(*key) + "\" may take it"
                : "the signature " + signatureShown + " does not verify the catalog " +
                      catalogShown + " beside it";
    } else if (!hasManifest) {
        return published;
    } else if (!manifest) {
        published.problem =
            manifestText->empty()
                ? "the update manifest " + manifestShown + " is empty"
                : "the update manifest " + manifestShown +
                      " is damaged or cut short: it is no update manifest the programs read";
    } else if (manifest->second != host) {
        published.problem = "the update manifest " + manifestShown + " was made for the host " +
                            printable(manifest->second) + ", not for " + host +
                            ": the programs of " + host + " refuse it";
    } else {
        const auto names = [](const PrivacyCatalogManifest::Asset& asset,
                              const std::string& bytes) {
            return asset.bytes == static_cast<std::int64_t>(bytes.size()) &&
                   asset.sha256 == sha256Hex(bytes);
        };
        if (!names(manifest->first.payload, *catalog) ||
            !names(manifest->first.signature, *signature)) {
            published.problem = "the update manifest " + manifestShown +
                                " does not name the catalog " + catalogShown +
                                " and the signature " + signatureShown + " beside it";
        }
    }
    return published;
}

// Why the catalog `payload` of version `version` must not be signed over
// `published`: that version with another catalog, which the programs refuse
// (never allowed); a version below the highest one the tree holds, which the
// programs that have that one refuse as a rollback, or a folder of which not
// every catalog version could be read (both allowed with
// --allow-old-version). Nothing when the version rises, or it is the same
// catalog again (how a run that did not finish is completed).
std::optional<Refusal> refusalOver(const SignOptions& options, const Published& published,
                                   std::uint64_t version, const std::string& payload) {
    const std::string ours = std::to_string(version);
    // Where the tree is not whole, what it holds is still what programs may
    // have; the problem is said first.
    const std::string broken = published.problem ? *published.problem + "; " : "";
    for (const Published::Copy& copy : published.copies) {
        if (copy.version == version && (copy.sha256 != sha256Hex(payload) ||
                                        copy.bytes != static_cast<std::int64_t>(payload.size()))) {
            return Refusal{broken + "the catalog " + pathText(options.catalogFile) +
                               " has version " + ours + ", the version " + copy.where +
                               " with another catalog; the programs refuse a version published "
                               "again with other bytes, so give this catalog a higher version",
                           false};
        }
    }
    const Floor floor = rollbackFloor(published.holdings);
    if (!floor.known()) {
        return Refusal{"which catalog versions " + pathText(options.outFolder) +
                           " holds is not known (" + joinedCauses(floor.unknownBecause) +
                           "), so version " + ours + " of the catalog " +
                           pathText(options.catalogFile) +
                           " may be below one of them, which the programs that have it refuse "
                           "as a rollback",
                       true};
    }
    if (!isBelow({version}, floor)) {
        return std::nullopt;
    }
    const std::string& theirs = floor.highest->name;
    return Refusal{broken + "the catalog " + pathText(options.catalogFile) + " has version " +
                       ours + ", below " + theirs + ", the version " + floor.highest->where +
                       "; the programs that have " + theirs + " refuse " + ours + " as a rollback",
                   true,
                   "give this catalog a version above " + theirs + " instead (such as " +
                       std::to_string(floor.highest->version.front() + 1) + ")"};
}

int sign(const SignOptions& options) {
    KeyPair pair;
    if (auto error = loadSecretKey(options.keyFile, pair)) {
        return fail(*error);
    }
    std::string error;
    const auto input = readFile(options.catalogFile, "the catalog", error);
    if (!input) {
        return fail(error);
    }
    if (auto problem = keysetProblem(options.keysetFile, options.keyID, options.keyFile, pair)) {
        return fail(*problem);
    }
    // The catalog is judged as the programs that will load it judge it.
    const auto judged = judgement(KeysetKind::catalog, options, pair);
    if (!judged) {
        return fail(judged.error());
    }
    const auto decoded = PrivacyServicesCatalog::decode(*input);
    if (!decoded) {
        return fail("the catalog " + pathText(options.catalogFile) +
                    " does not decode: " + printable(decoded.error().message));
    }
    const std::string payload = PrivacyServicesCatalog::canonical(*decoded);
    // A key the record does not know would be dropped silently; refuse instead.
    const nlohmann::json written = nlohmann::json::parse(*input, nullptr, false);
    const nlohmann::json kept = nlohmann::json::parse(payload);
    if (written != kept) {
        return fail("the catalog " + pathText(options.catalogFile) +
                    " holds keys or null values that the catalog format does not know" +
                    printable(droppedKeys(written, kept)));
    }

    const std::string envelopeText = signedEnvelope(payload, pair, options.keyID);

    // Publish nothing that the programs would refuse.
    const auto verified =
        PrivacyServicesCatalog::verify(payload, envelopeText, judged->keyset, std::nullopt);
    if (!verified) {
        // The keyset and the key were checked above, so a rule of the format
        // refuses it; the programs would not say which, but the core can.
        const auto rule = verified.error().isRejected()
                              ? PrivacyServicesCatalog::brokenRule(payload)
                              : std::nullopt;
        return fail(rule ? "the catalog " + pathText(options.catalogFile) +
                               " would be refused: " + printable(*rule)
                         : "the signed catalog " + pathText(options.catalogFile) +
                               " does not verify with the keyset " + pathText(judged->file) +
                               (verified.error().message.empty()
                                    ? std::string()
                                    : ": " + printable(verified.error().message)));
    }

    std::string manifestText;
    if (options.manifest) {
        const auto& catalog = verified->catalog();
        PrivacyCatalogManifest manifest;
        manifest.schema = 1;
        manifest.product = "Scourlet";
        manifest.kind = "privacy-services-update";
        manifest.version = catalog.version;
        manifest.generated = catalog.generated;
        auto asset = [&](std::string_view bytes, std::string_view extension) {
            return PrivacyCatalogManifest::Asset{
                static_cast<std::int64_t>(bytes.size()), sha256Hex(bytes),
                PrivacyCatalogManifest::expectedAssetURL(catalog.version, extension,
                                                         options.makerHost)};
        };
        manifest.payload = asset(payload, "json");
        manifest.signature = asset(envelopeText, "sig");
        manifestText = manifest.canonicalJSON();
        if (!PrivacyCatalogManifest::parse(manifestText, options.makerHost)) {
            return fail("the update manifest of " + pathText(options.catalogFile) +
                        " would be refused (check its version and times)");
        }
    }

    // Another run on this folder would find this run's files half in place,
    // and this run its; one at a time.
    auto tree = LockedTree::lock(options.outFolder);
    if (!tree) {
        return fail(tree.error());
    }
    const Published published = checkPublished(*tree, *judged, options.makerHost);
    if (auto refusal = refusalOver(options, published, verified->catalog().version, payload)) {
        if (!refusal->allowed || !options.allowOldVersion) {
            tree->removeMadeFolders();
        }
        if (auto refused = refuse(*refusal, options.allowOldVersion)) {
            return *refused;
        }
    } else if (published.problem) {
        warn(*published.problem);
    }

    // The catalog and its signature are moved in before the manifest that
    // announces them; a failure leaves the files of the last signing whole.
    std::vector<OutputFile> outputs = {{kCatalogFile, payload}, {kSignatureFile, envelopeText}};
    if (options.manifest) {
        outputs.push_back({kManifestFile, manifestText});
    }
    if (auto failed = tree->writeTogether(outputs)) {
        tree->removeMadeFolders();
        return fail(*failed);
    }
    // What runs that are gone left here must not be published.
    const Tidied tidied = tree->tidy({}, {kCatalogFile, kSignatureFile, kManifestFile}, false);
    for (const std::string& problem : tidied.problems) {
        warn(problem);
    }
    if (auto moved = tree->movedAway()) {
        return fail(*moved);
    }
    if (tidied.inUse) {
        return fail("signed version " + std::to_string(verified->catalog().version) +
                    ", but another run is writing in " + pathText(tree->folder()) +
                    ": check it once that one has finished before publishing it");
    }
    if (!options.manifest) {
        if (auto stale = checkPublished(*tree, *judged, options.makerHost).problem) {
            warn(*stale + "; sign with --manifest before publishing");
        }
    }

    const auto now =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count());
    if (judged->untrusted) {
        warn(*judged->untrusted);
    }
    std::cout << "signed version " << verified->catalog().version << " with key \"" << options.keyID
              << "\""
              << (judged->untrusted
                      ? " for programs that carry the keyset " + pathText(judged->file)
                      : "")
              << ": " << verified->choices(now).size() << " services offered now\n";
    if (!verified->fresh(now)) {
        std::cout << "warning: the catalog is not fresh now (produced in the future, or a review "
                     "is older than 90 days); it offers no services\n";
    }
    return kSuccess;
}

}  // namespace

int signCatalogCommand(const std::vector<std::string>& args) {
    const auto arguments = CommandArguments::read(
        args, signingArguments({.flags = {"--manifest", "--allow-old-version"}}));
    if (!arguments) {
        return usageError(arguments.error());
    }
    SignOptions options;
    if (auto cause = takeSigningOptions(*arguments, "sign", options)) {
        return usageError(*cause);
    }
    const auto& files = arguments->plain();
    if (files.empty()) {
        return usageError("sign needs the catalog file to sign");
    }
    if (files.size() > 1) {
        return usageError("sign takes one catalog file; \"" + files[1] + "\" is one too many");
    }
    options.catalogFile = files.front();
    options.manifest = arguments->has("--manifest");
    options.allowOldVersion = arguments->has("--allow-old-version");
    return sign(options);
}

}  // namespace scourlet::signtool
