/*
 * Keeps one installed catalog record in a folder and decides which verified catalog is in force.
 * loadRecord() reads and decodes the record and current() checks it against its manifest's sizes
 * and hashes and verifies it against the shipped catalog, giving the shipped catalog on any
 * failure. validate() runs the same checks on a candidate, verifies it against current() and adds
 * time checks against `now`. install() creates the folder, takes the lock file, calls validate()
 * while holding it and only then writes the record atomically; current() reads without the lock.
 */
#include "ScourletCore/linkrewriting/PrivacyCatalogStore.h"

#include "ScourletCore/platform/BoundedFileRead.h"

#include <system_error>

#include "ScourletCore/config/BuildSettings.h"
#include "ScourletCore/linkrewriting/internal/CanonicalJson.h"
#include "ScourletCore/platform/AppDirectories.h"
#include "ScourletCore/platform/AtomicFileWrite.h"
#include "ScourletCore/platform/Crypto.h"
#include "ScourletCore/platform/FileLock.h"

namespace scourlet {

namespace {

using Verified = PrivacyServicesCatalog::Verified;

// The single error for every size, hash, keyset, version and time check below.
CatalogError invalid() {
    return CatalogError(CatalogRejected::invalid);
}

// The record is ours alone, so its key order does not matter; it is written
// compact with sorted keys all the same.
std::string encodeRecord(const PrivacyCatalogManifest& manifest, std::string_view payload,
                         std::string_view signature) {
    // Payload and signature are raw bytes, so they are stored as base64 strings; the manifest goes
    // in as its canonical JSON, which loadRecord() decodes and parses again.
    internal::CanonicalJsonWriter w;
    w.beginObject();
    w.key("manifest");
    w.canonicalValue(manifest.canonicalJSON());
    w.key("payload");
    w.string(base64Encode(payload));
    w.key("signature");
    w.string(base64Encode(signature));
    w.endObject();
    return w.take();
}

}  // namespace

PrivacyCatalogStore::Trust PrivacyCatalogStore::Trust::standard() {
    Trust trust;
    // Without a bundle, resources stays empty, so keysetText() gives nothing and neither an
    // installed record nor a candidate can verify.
    if (const ResourceBundle* bundle = ResourceBundle::cleanLinkResources()) {
        trust.resources = *bundle;
    }
    trust.shipped = PrivacyServicesCatalog::bundled();
    trust.makerHost.assign(config::kMakerHost);
    return trust;
}

PrivacyCatalogStore::PrivacyCatalogStore(std::optional<std::filesystem::path> root)
    : PrivacyCatalogStore(std::move(root), Trust::standard()) {}

PrivacyCatalogStore::PrivacyCatalogStore(std::optional<std::filesystem::path> root, Trust trust)
    : root_(std::move(root)), trust_(std::move(trust)) {}

std::optional<std::filesystem::path> PrivacyCatalogStore::sharedRoot() {
    auto container = appGroupContainer(kAppGroupIdentifier);
    if (!container) {
        return std::nullopt;
    }
    return *container / "PrivacyServices";
}

bool PrivacyCatalogStore::assetMatches(std::string_view data,
                                       const PrivacyCatalogManifest::Asset& asset) {
    // The negative test comes first so the cast to unsigned cannot turn a negative size into a
    // huge one; size is compared before hashing, so data of the wrong length costs no SHA-256.
    return asset.bytes >= 0 && data.size() == static_cast<std::uint64_t>(asset.bytes) &&
           sha256Hex(data) == asset.sha256;
}

std::optional<std::string> PrivacyCatalogStore::keysetText() const {
    if (!trust_.resources) {
        return std::nullopt;
    }
    return trust_.resources->dataForResource("privacy-services-keys", "json");
}

std::optional<PrivacyCatalogStore::Record> PrivacyCatalogStore::loadRecord() const {
    if (!root_) {
        return std::nullopt;
    }
    // Reads at most kMaxRecordBytes and refuses a symlink; any failure here means no record, and
    // current() then falls back.
    const auto text =
        readFileAtMost(*root_ / kRecordFileName, kMaxRecordBytes, SymlinkPolicy::refuse);
    if (!text) {
        return std::nullopt;
    }
    auto record = decodeJson(*text, [](const Json& json) {
        const JsonObjectReader o(json, "record");
        const auto payload = base64Decode(o.required<std::string>("payload"));
        const auto signature = base64Decode(o.required<std::string>("signature"));
        // Throwing makes the whole record fail to decode, so a bad base64 field is never stored as
        // empty bytes.
        if (!payload || !signature) {
            throwDecoding("record", "payload or signature is not base64");
        }
        return Record{o.required<PrivacyCatalogManifest>("manifest"), *payload, *signature};
    });
    if (!record) {
        return std::nullopt;
    }
    // The stored manifest need not be canonical, but its canonical form must
    // pass every manifest check again.
    if (!PrivacyCatalogManifest::parse(record->manifest.canonicalJSON(), trust_.makerHost)) {
        return std::nullopt;
    }
    return std::move(record).value();
}

std::optional<Verified> PrivacyCatalogStore::current() const {
    const auto record = loadRecord();
    if (!record) {
        // With no root or no record file, the shipped catalog is in force.
        return trust_.shipped;
    }
    const auto keys = keysetText();
    if (!keys || !assetMatches(record->payload, record->manifest.payload) ||
        !assetMatches(record->signature, record->manifest.signature)) {
        return trust_.shipped;
    }
    // Passing the shipped catalog as the baseline is what keeps an installed catalog from being
    // older than the shipped one.
    auto verified =
        PrivacyServicesCatalog::verify(record->payload, record->signature, *keys, trust_.shipped);
    // A signed payload whose version or production time differs from its manifest counts as
    // nothing installed.
    if (!verified || verified->catalog().version != record->manifest.version ||
        verified->catalog().generated != record->manifest.generated) {
        return trust_.shipped;
    }
    return std::move(verified).value();
}

Result<Verified, CatalogError> PrivacyCatalogStore::validate(const PrivacyCatalogManifest& manifest,
                                                             std::string_view payload,
                                                             std::string_view signature,
                                                             std::uint64_t now) const {
    // Re-encoding before parsing applies every manifest check, including the maker's host, to the
    // exact form that encodeRecord() will store.
    if (auto parsed = PrivacyCatalogManifest::parse(manifest.canonicalJSON(), trust_.makerHost);
        !parsed) {
        return parsed.error();
    }
    if (!assetMatches(payload, manifest.payload) || !assetMatches(signature, manifest.signature)) {
        return invalid();
    }
    const auto keys = keysetText();
    if (!keys) {
        return invalid();
    }
    // The baseline is current(), read from disk again here, so a candidate may not be older than
    // the catalog in force at this moment.
    auto verified = PrivacyServicesCatalog::verify(payload, signature, *keys, current());
    if (!verified) {
        return verified.error();
    }
    const PrivacyServicesCatalog& catalog = verified->catalog();
    if (catalog.version != manifest.version || catalog.generated != manifest.generated ||
        catalog.generated > now) {
        return invalid();
    }
    for (const auto& service : catalog.services) {
        // The first test keeps the subtraction from running when reviewed is after now: with now
        // 100 and reviewed 150 it would otherwise wrap to a huge difference instead of being
        // refused.
        if (service.reviewed > now ||
            now - service.reviewed > PrivacyServicesCatalog::kReviewWindow) {
            return invalid();
        }
    }
    return verified;
}

Result<void, CatalogError> PrivacyCatalogStore::install(
    const PrivacyCatalogManifest& manifest, std::string_view payload, std::string_view signature,
    std::uint64_t now, const std::stop_token& stop,
    std::chrono::steady_clock::duration lockWait) const {
    if (!root_) {
        return CatalogError::fileSystem("No app-group folder is available for the catalog store");
    }
    std::error_code ec;
    std::filesystem::create_directories(*root_, ec);
    if (ec) {
        return CatalogError::fileSystem("Could not create " + root_->string() + ": " +
                                        ec.message());
    }
    const auto lockFile = *root_ / kLockFileName;
    // An error means the lock could not be taken at all; an empty lock means the deadline passed
    // or stop was requested first. The lock is held until `lock` goes out of scope on return.
    const auto lock =
        FileLock::acquireBefore(lockFile, std::chrono::steady_clock::now() + lockWait, stop);
    if (!lock) {
        return CatalogError::fileSystem(lock.error().message);
    }
    if (!*lock) {
        return CatalogError::fileSystem(
            std::string(stop.stop_requested() ? "Stopped while waiting" : "Waited in vain") +
            " for another install, which holds \"" + lockFile.string() + "\"");
    }
    // Validated under the lock, so a concurrent install is seen as the
    // catalog in force and cannot be rolled back.
    if (auto validated = validate(manifest, payload, signature, now); !validated) {
        return validated.error();
    }
    // Written only after validation passes, so any earlier failure leaves the installed record as
    // it was.
    if (auto written = writeFileAtomically(*root_ / kRecordFileName,
                                           encodeRecord(manifest, payload, signature));
        !written) {
        return CatalogError::fileSystem(written.error().message);
    }
    return {};
}

}  // namespace scourlet
