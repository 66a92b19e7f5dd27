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
            return " in " + PrivacyServicesCatalog::serviceName(Json::parse(services[i].dump()), i) +
                   ": " + keys;
        }
    }
    return "";
}

// Why the programs would refuse the signed files in `folder`: the catalog
// or its signature stands without the other, the signature does not verify
// the catalog with `keyset`, or the update manifest current.json does not
// name these two files. Nothing when none of them is there or all agree.
std::optional<std::string> brokenFiles(const fs::path& folder, const std::string& keyset,
                                       const std::string& makerHost) {
    const fs::path catalogFile = folder / "privacy-services.json";
    const fs::path signatureFile = folder / "privacy-services.sig";
    const fs::path manifestFile = folder / "current.json";
    std::error_code ec;
    const bool hasCatalog = fs::exists(catalogFile, ec);
    const bool hasSignature = fs::exists(signatureFile, ec);
    const bool hasManifest = fs::exists(manifestFile, ec);
    if (!hasCatalog && !hasSignature && !hasManifest) {
        return std::nullopt;
    }
    if (!hasCatalog || !hasSignature) {
        const fs::path& there = hasCatalog ? catalogFile : hasSignature ? signatureFile : manifestFile;
        const fs::path& missing = hasCatalog ? signatureFile : catalogFile;
        return "the file " + there.string() + " stands without " + missing.string();
    }
    std::string error;
    const auto catalog = readFile(catalogFile, "the published catalog", error);
    const auto signature =
        catalog ? readFile(signatureFile, "the published signature", error) : std::nullopt;
    if (!signature) {
        return error;
    }
    if (!PrivacyServicesCatalog::verify(*catalog, *signature, keyset, std::nullopt)) {
        return "the signature " + signatureFile.string() + " does not verify the catalog " +
               catalogFile.string() + " beside it";
    }
    if (!hasManifest) {
        return std::nullopt;
    }
    const auto manifestText = readFile(manifestFile, "the published update manifest", error);
    if (!manifestText) {
        return error;
    }
    const auto manifest = PrivacyCatalogManifest::parse(*manifestText, makerHost);
    const auto names = [](const PrivacyCatalogManifest::Asset& asset, const std::string& bytes) {
        return asset.bytes == static_cast<std::int64_t>(bytes.size()) &&
               asset.sha256 == sha256Hex(bytes);
    };
    if (!manifest || !names(manifest->payload, *catalog) ||
        !names(manifest->signature, *signature)) {
        return "the update manifest " + manifestFile.string() + " does not name the catalog " +
               catalogFile.string() + " and the signature " + signatureFile.string() +
               " beside it";
    }
    return std::nullopt;
}

// Why the catalog `payload` of version `version` must not be signed into
// the folder whose update manifest current.json announces another: a lower
// version, which the programs that have the announced one refuse, or the
// same version with another catalog, which they refuse too. Nothing when
// there is no manifest there that the programs would read, the version
// rises, or it is the same catalog again (how a run that did not finish is
// completed).
std::optional<std::string> replacesNewer(const SignOptions& options, std::uint64_t version,
                                         const std::string& payload) {
    const fs::path manifestFile = options.outFolder / "current.json";
    if (std::error_code ec; !fs::is_regular_file(manifestFile, ec)) {
        return std::nullopt;
    }
    std::string error;
    const auto text = readFile(manifestFile, "the published update manifest", error);
    const auto published = text ? PrivacyCatalogManifest::parse(*text, options.makerHost)
                                : Result<PrivacyCatalogManifest, CatalogError>(CatalogError());
    if (!published || published->version < version) {
        return std::nullopt;
    }
    const std::string ours = std::to_string(version);
    const std::string theirs = std::to_string(published->version);
    if (version < published->version) {
        return "the catalog " + options.catalogFile.string() + " has version " + ours + ", below " +
               theirs + ", the version that the update manifest " + manifestFile.string() +
               " announces; the programs that have " + theirs + " refuse " + ours +
               " as a rollback";
    }
    if (published->payload.sha256 == sha256Hex(payload) &&
        published->payload.bytes == static_cast<std::int64_t>(payload.size())) {
        return std::nullopt;
    }
    return "the catalog " + options.catalogFile.string() + " has version " + ours +
           ", which the update manifest " + manifestFile.string() +
           " announces with another catalog; the programs refuse a version published again "
           "with other bytes, so give this catalog a higher version";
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
    const auto keyset = readFile(options.keysetFile, "the keyset", error);
    if (!keyset) {
        return fail(error);
    }
    const auto decoded = PrivacyServicesCatalog::decode(*input);
    if (!decoded) {
        return fail("the catalog " + options.catalogFile.string() +
                    " does not decode: " + decoded.error().message);
    }
    const std::string payload = PrivacyServicesCatalog::canonical(*decoded);
    // A key the record does not know would be dropped silently; refuse instead.
    const nlohmann::json written = nlohmann::json::parse(*input, nullptr, false);
    const nlohmann::json kept = nlohmann::json::parse(payload);
    if (written != kept) {
        return fail("the catalog " + options.catalogFile.string() +
                    " holds keys or null values that the catalog format does not know" +
                    droppedKeys(written, kept));
    }

    const std::string envelopeText = signedEnvelope(payload, pair, options.keyID);

    // Publish nothing that the programs would refuse.
    const auto verified =
        PrivacyServicesCatalog::verify(payload, envelopeText, *keyset, std::nullopt);
    if (!verified) {
        // The keyset and the key were checked above, so a rule of the format
        // refuses it; the programs would not say which, but the core can.
        const auto rule = verified.error().isRejected()
                              ? PrivacyServicesCatalog::brokenRule(payload)
                              : std::nullopt;
        return fail(
            rule ? "the catalog " + options.catalogFile.string() + " would be refused: " + *rule
                 : "the signed catalog " + options.catalogFile.string() +
                       " does not verify with the keyset " + options.keysetFile.string() +
                       (verified.error().message.empty() ? std::string()
                                                         : ": " + verified.error().message));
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
            return fail("the update manifest of " + options.catalogFile.string() +
                        " would be refused (check its version and times)");
        }
    }

    // Another run on this folder would find this run's files half in place,
    // and this run its; one at a time.
    const auto lock = lockTree(options.outFolder);
    if (!lock) {
        return fail(lock.error());
    }
    // A run that did not finish can leave files that every program refuses;
    // only a run that completes mends them.
    if (auto broken = brokenFiles(options.outFolder, *keyset, options.makerHost)) {
        warnUnfinishedRun(*broken, options.outFolder);
    }
    if (auto newer = replacesNewer(options, verified->catalog().version, payload)) {
        if (!options.allowOldVersion) {
            return fail(*newer + "; pass --allow-old-version to sign it anyway");
        }
        warn(*newer);
    }

    // The catalog and its signature are moved in before the manifest that
    // announces them; a failure leaves the files of the last signing whole.
    std::vector<OutputFile> outputs = {{options.outFolder / "privacy-services.json", payload},
                                       {options.outFolder / "privacy-services.sig", envelopeText}};
    if (options.manifest) {
        outputs.push_back({options.outFolder / "current.json", manifestText});
    }
    if (auto failed = writeFilesTogether(outputs)) {
        return fail(*failed);
    }
    // What runs that did not finish left here must not be published.
    removeLeftTemporaries(options.outFolder,
                          {"privacy-services.json", "privacy-services.sig", "current.json"});
    if (!options.manifest) {
        if (auto stale = brokenFiles(options.outFolder, *keyset, options.makerHost)) {
            warn(*stale + "; sign with --manifest before publishing");
        }
    }

    const auto now =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count());
    std::cout << "signed version " << verified->catalog().version << " with key \"" << options.keyID
              << "\": " << verified->choices(now).size() << " services offered now\n";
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
