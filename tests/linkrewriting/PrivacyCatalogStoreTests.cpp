/*
 * Exercises PrivacyCatalogStore, which keeps a signed privacy-services catalog in a record file
 * under a root folder and otherwise falls back to a shipped, already verified catalog. The fixture
 * signs fixture catalogs with one generated key, publishes that key's keyset in a temporary
 * bundle, and wraps each signed payload in a parsed manifest for a fixed host. Tests call validate
 * and install with a chosen clock value, then read current() to see which version is in force.
 * Several tests edit installed.json or hold install.lock directly to check that bad records, older
 * versions and held locks leave the earlier catalog in effect.
 */
#include "ScourletCore/linkrewriting/PrivacyCatalogStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/FixtureSigner.h"
#include "support/LockHeldElsewhere.h"
#include "support/TempDir.h"

namespace scourlet {
namespace {

namespace fs = std::filesystem;
using testing::FixtureBundle;
using testing::FixtureCatalog;
using testing::FixtureKey;
using testing::FixtureManifest;
using testing::FixtureService;
using testing::kFixtureGenerated;
using testing::kFixtureHost;
using testing::kFixtureReviewed;
using testing::readFile;
using testing::signCatalog;
using testing::TempDir;
using testing::writeFile;
using Verified = PrivacyServicesCatalog::Verified;

// The three inputs that validate and install take together: the parsed manifest, the catalog bytes
// it describes, and the signature envelope over those bytes.
struct Candidate {
    PrivacyCatalogManifest manifest;
    std::string payload;
    std::string signature;
};

// Every test gets its own temporary directory, so records and lock files never carry over between
// tests.
class CatalogStoreTest : public ::testing::Test {
protected:
    TempDir temp;
    // The only signing key; SetUp writes its keyset into the bundle, so catalogs signed here
    // verify and nothing else does.
    const FixtureKey key = FixtureKey::generate("catalog-key");
    const FixtureBundle resources{temp / "bundle"};
    const fs::path root = temp / "group" / "PrivacyServices";
    // Set 100 seconds after the fixture production time, so catalogs produced at kFixtureGenerated
    // are already in the past when installed.
    std::uint64_t now = kFixtureGenerated + 100;

    void SetUp() override { resources.writeKeyset(testing::keysetText({&key})); }

    // Builds a two-service catalog; `reviewed` is passed to both services, which lets a case move
    // the review time without touching the production time.
    static FixtureCatalog catalog(std::uint64_t version,
                                  std::uint64_t generated = kFixtureGenerated,
                                  std::uint64_t reviewed = kFixtureReviewed) {
        FixtureCatalog c;
        c.version = version;
        c.generated = generated;
        c.services = {FixtureService::nitter("alpha", reviewed),
                      FixtureService::nitter("beta", reviewed)};
        return c;
    }

    // Signs the catalog, then renders and parses a manifest naming the signed payload, the
    // envelope, the version and the production time, so a candidate is consistent unless a test
    // changes one part.
    Candidate candidate(const FixtureCatalog& c) const {
        const auto files = signCatalog(c, key);
        const std::string text = FixtureManifest::describing(files.payload, files.envelope,
                                                             c.version, c.generated, kFixtureHost)
                                     .text();
        auto manifest = PrivacyCatalogManifest::parse(text, kFixtureHost);
        EXPECT_TRUE(manifest.ok()) << text;
        return Candidate{*manifest, files.payload, files.envelope};
    }
    Candidate candidate(std::uint64_t version) const { return candidate(catalog(version)); }

    // Passes the same keyset the bundle holds, so the result can serve as the shipped catalog a
    // store falls back to.
    std::optional<Verified> verifiedCatalog(std::uint64_t version) const {
        const auto files = signCatalog(catalog(version), key);
        auto verified = PrivacyServicesCatalog::verify(files.payload, files.envelope,
                                                       testing::keysetText({&key}), std::nullopt);
        EXPECT_TRUE(verified.ok());
        return *verified;
    }

    // A nullopt `storeRoot` stands for a missing shared folder and a nullopt `shipped` for a build
    // without a bundled catalog; both cases are tested below.
    PrivacyCatalogStore store(std::optional<Verified> shipped,
                              std::optional<fs::path> storeRoot) const {
        return PrivacyCatalogStore(
            std::move(storeRoot), PrivacyCatalogStore::Trust{resources.bundle(), std::move(shipped),
                                                             std::string(kFixtureHost)});
    }
    // Shipped catalog version 1, so any version read back above 1 came from the record under
    // `root`.
    PrivacyCatalogStore store() const { return store(verifiedCatalog(1), root); }

    // Returns 0 when nothing is in force; catalog versions here start at 1, so 0 cannot be
    // mistaken for a real catalog.
    static std::uint64_t versionOf(const std::optional<Verified>& verified) {
        return verified ? verified->catalog().version : 0;
    }

    Result<void, CatalogError> install(const PrivacyCatalogStore& s, const Candidate& c) const {
        return s.install(c.manifest, c.payload, c.signature, now);
    }
};

TEST_F(CatalogStoreTest, NothingInstalledGivesTheShippedCatalogAndCreatesNothing) {
    EXPECT_EQ(versionOf(store().current()), 1u);
    // Neither constructing the store nor reading current() creates the root folder.
    EXPECT_FALSE(fs::exists(root));
    EXPECT_EQ(store(std::nullopt, root).current(), std::nullopt);
}

TEST_F(CatalogStoreTest, InstallReplacesTheRecordAndCurrentReadsIt) {
    const auto s = store();
    auto installed = install(s, candidate(2));
    ASSERT_TRUE(installed.ok()) << installed.error().message;
    EXPECT_EQ(versionOf(s.current()), 2u);
    EXPECT_EQ(s.current()->bytes(), candidate(2).payload);
    struct stat info {};
    ASSERT_EQ(::stat((root / "install.lock").c_str(), &info), 0);
    // The lock file is created on the first install, readable and writable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    ASSERT_TRUE(install(s, candidate(3)).ok());
    EXPECT_EQ(versionOf(s.current()), 3u);
    // Installing the same version again with the same bytes is allowed; an
    // older one is not.
    EXPECT_TRUE(install(s, candidate(3)).ok());
    // Version 2 is below the installed 3, so it is refused and 3 stays in force.
    EXPECT_FALSE(install(s, candidate(2)).ok());
    EXPECT_EQ(versionOf(s.current()), 3u);
}

TEST_F(CatalogStoreTest, ValidateChecksTimesAgainstNow) {
    const auto s = store();
    const std::uint64_t window = PrivacyServicesCatalog::kReviewWindow;
    struct Case {
        const char* name;
        FixtureCatalog catalog;
        std::uint64_t now;
        bool accepted;
    };
    // Each case moves `now` to one side of a boundary: a catalog produced after now is refused,
    // one produced exactly at now is accepted, and a review exactly one window old is accepted
    // while a second later is refused.
    const Case cases[] = {
        {"produced one second after now", catalog(2), kFixtureGenerated - 1, false},
        {"produced at now", catalog(2, kFixtureGenerated, kFixtureGenerated), kFixtureGenerated,
         true},
        {"reviewed exactly 90 days before now", catalog(2), kFixtureReviewed + window, true},
        {"reviewed 90 days and a second before now", catalog(2), kFixtureReviewed + window + 1,
         false},
    };
    for (const Case& c : cases) {
        const Candidate candidate = this->candidate(c.catalog);
        auto result = s.validate(candidate.manifest, candidate.payload, candidate.signature, c.now);
        EXPECT_EQ(result.ok(), c.accepted) << c.name;
    }
}

TEST_F(CatalogStoreTest, ValidateRefusesMismatchedFiles) {
    const auto s = store();
    const Candidate good = candidate(2);
    using Change = std::function<void(Candidate&)>;
    // Each change breaks exactly one part of an otherwise consistent candidate, and each must be
    // refused as a rejection, not as a file-system error.
    const std::pair<const char*, Change> cases[] = {
        {"payload one byte off", [](Candidate& c) { c.payload.back() = ' '; }},
        {"payload hash of other bytes",
         [](Candidate& c) { c.manifest.payload.sha256 = std::string(64, '0'); }},
        {"signature size off", [](Candidate& c) { c.signature += " "; }},
        {"manifest names another version",
         [&](Candidate& c) {
             // The asset URLs are rewritten for version 3 as well, so only the mismatch between
             // the manifest version and the signed catalog's version is left to catch.
             c.manifest.version = 3;
             c.manifest.payload.url =
                 PrivacyCatalogManifest::expectedAssetURL(3, "json", kFixtureHost);
             c.manifest.signature.url =
                 PrivacyCatalogManifest::expectedAssetURL(3, "sig", kFixtureHost);
         }},
        {"manifest names another production time", [](Candidate& c) { c.manifest.generated -= 1; }},
        {"manifest for another host",
         [](Candidate& c) { c.manifest.payload.url.replace(8, 7, "another"); }},
    };
    // Copies the good candidate first, so every case starts from valid files and only its own
    // change applies.
    for (const auto& [name, change] : cases) {
        Candidate c = good;
        change(c);
        auto result = s.validate(c.manifest, c.payload, c.signature, now);
        ASSERT_FALSE(result.ok()) << name;
        EXPECT_TRUE(result.error().isRejected()) << name;
    }
    EXPECT_TRUE(s.validate(good.manifest, good.payload, good.signature, now).ok());
    // No keyset, no trust.
    const PrivacyCatalogStore withoutKeys(
        root,
        PrivacyCatalogStore::Trust{std::nullopt, verifiedCatalog(1), std::string(kFixtureHost)});
    // A Trust without a bundle has no keyset to check the signature against, so even the good
    // candidate fails.
    EXPECT_FALSE(withoutKeys.validate(good.manifest, good.payload, good.signature, now).ok());
    // Older than the shipped catalog.
    EXPECT_FALSE(store(verifiedCatalog(3), root)
                     .validate(good.manifest, good.payload, good.signature, now)
                     .ok());
}

TEST_F(CatalogStoreTest, AFailedInstallLeavesTheRecordUntouched) {
    const auto s = store();
    ASSERT_TRUE(install(s, candidate(2)).ok());
    const std::string before = readFile(root / "installed.json");
    Candidate bad = candidate(3);
    // A valid envelope, but over slightly different bytes than the payload.
    bad.signature = testing::envelopeText(bad.payload + " ", key);
    // The manifest's size and hash are updated to match the new envelope, so only the signature
    // check over the payload can fail.
    bad.manifest.signature.bytes = static_cast<std::int64_t>(bad.signature.size());
    bad.manifest.signature.sha256 = testing::sha256HexOf(bad.signature);
    auto result = install(s, bad);
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().isRejected());
    // The refused install must not rewrite the record: it stays byte for byte what version 2
    // wrote.
    EXPECT_EQ(readFile(root / "installed.json"), before);
    EXPECT_EQ(versionOf(s.current()), 2u);
}

TEST_F(CatalogStoreTest, ABadRecordLeavesTheShippedCatalogInForce) {
    const auto s = store();
    ASSERT_TRUE(install(s, candidate(2)).ok());
    const std::string record = readFile(root / "installed.json");
    const Json parsed = Json::parse(record);

    // Writes the text straight into the record and reads back the version now in force; 1 means
    // the shipped catalog took over.
    auto withRecord = [&](const std::string& text) {
        writeFile(root / "installed.json", text);
        return versionOf(s.current());
    };
    // JSON white space keeps the record decodable, so only the size decides.
    std::string padded52000 = record;
    // Spaces inserted after the first character bring the record to exactly 52000 bytes, which is
    // still accepted; one more leading space makes it 52001 and it is refused.
    padded52000.insert(1, 52000 - record.size(), ' ');
    EXPECT_EQ(withRecord(padded52000), 2u);
    EXPECT_EQ(withRecord(" " + padded52000), 1u);

    EXPECT_EQ(withRecord("not json"), 1u);
    EXPECT_EQ(withRecord(""), 1u);
    EXPECT_EQ(withRecord(record.substr(0, record.size() / 2)), 1u);

    Json tampered = parsed;
    std::string payload = candidate(2).payload;
    // Changes one character of the payload, so its hash no longer matches the manifest while the
    // JSON stays valid.
    payload[payload.find("Listed")] = 'l';
    tampered["payload"] = testing::base64Text(payload);
    EXPECT_EQ(withRecord(tampered.dump()), 1u) << "payload differs from the manifest's hash";

    Json badBase64 = parsed;
    badBase64["signature"] = "not base64!";
    EXPECT_EQ(withRecord(badBase64.dump()), 1u);

    Json badManifest = parsed;
    badManifest["manifest"]["kind"] = "other";
    EXPECT_EQ(withRecord(badManifest.dump()), 1u);

    // The manifest must name the catalog's own version and production time.
    Json otherTime = parsed;
    // The signed catalog still carries kFixtureGenerated, so the manifest and the catalog disagree
    // by one second.
    otherTime["manifest"]["generated"] = kFixtureGenerated - 1;
    EXPECT_EQ(withRecord(otherTime.dump()), 1u);
    Json otherVersion = parsed;
    otherVersion["manifest"]["version"] = 3;
    otherVersion["manifest"]["payload"]["url"] =
        PrivacyCatalogManifest::expectedAssetURL(3, "json", kFixtureHost);
    otherVersion["manifest"]["signature"]["url"] =
        PrivacyCatalogManifest::expectedAssetURL(3, "sig", kFixtureHost);
    EXPECT_EQ(withRecord(otherVersion.dump()), 1u);

    // Key order and white space of the stored manifest do not matter.
    Json reordered = Json::object();
    reordered["signature"] = parsed["signature"];
    reordered["payload"] = parsed["payload"];
    Json manifest = Json::object();
    // Copies the manifest's keys in reverse order, and dump(2) adds indentation, so the text
    // differs while the content is the same.
    for (auto it = parsed["manifest"].rbegin(); it != parsed["manifest"].rend(); ++it) {
        manifest[it.key()] = it.value();
    }
    reordered["manifest"] = manifest;
    EXPECT_EQ(withRecord(reordered.dump(2)), 2u);

    // A record older than the shipped catalog fails verification against it.
    writeFile(root / "installed.json", record);
    // The same record that read as version 2 above; against a shipped version 3 the shipped
    // catalog stays in force.
    EXPECT_EQ(versionOf(store(verifiedCatalog(3), root).current()), 3u);
}

// Another process holds the install lock and does not let go: an install
// gives up at its deadline, or at once when asked to stop, and the record in
// force stays.
TEST_F(CatalogStoreTest, AnInstallGivesUpOnALockHeldElsewhereAtItsDeadlineOrAStop) {
    const auto s = store();
    ASSERT_TRUE(install(s, candidate(2)).ok());
    testing::LockHeldElsewhere other(root / PrivacyCatalogStore::kLockFileName);
    ASSERT_TRUE(other.held());
    // In the first case nothing asks to stop, so only the 300 ms wait can end the install; in the
    // second a stop after 200 ms has to end a wait that would otherwise last 60 seconds.
    const struct {
        const char* name;
        std::chrono::milliseconds stopAfter;  // 0: no stop
        std::chrono::milliseconds lockWait;
    } cases[] = {
        {"its deadline", std::chrono::milliseconds(0), std::chrono::milliseconds(300)},
        {"a stop", std::chrono::milliseconds(200), std::chrono::seconds(60)},
    };
    const Candidate next = candidate(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::stop_source stop;
        // Left empty when no stop is wanted; otherwise it joins when the iteration ends, so `stop`
        // outlives the thread that uses it.
        std::jthread stopper;
        if (c.stopAfter.count() > 0) {
            stopper = std::jthread([&stop, after = c.stopAfter] {
                std::this_thread::sleep_for(after);
                stop.request_stop();
            });
        }
        const auto start = std::chrono::steady_clock::now();
        const auto result = s.install(next.manifest, next.payload, next.signature, now,
                                      stop.get_token(), c.lockWait);
        // Well under the 60-second wait, which shows the stop request, not the deadline, ended the
        // second case.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, CatalogError::Kind::fileSystem);
        // The error names the lock file, so a failure to get the lock can be told apart from other
        // file-system errors.
        EXPECT_NE(result.error().message.find("install.lock"), std::string::npos)
            << result.error().message;
        EXPECT_EQ(versionOf(s.current()), 2u);
    }
}

TEST_F(CatalogStoreTest, APipeAtTheRecordPathDoesNotHangTheReader) {
    const auto s = store();
    std::filesystem::create_directories(root);
    // A named pipe with no writer at the record path: reading it must not block, and the shipped
    // version 1 stays in force.
    ASSERT_EQ(::mkfifo((root / "installed.json").c_str(), 0600), 0);
    EXPECT_EQ(versionOf(s.current()), 1u);
}

TEST_F(CatalogStoreTest, WithoutAnAppGroupFolderNothingIsCreated) {
    const auto s = store(verifiedCatalog(1), std::nullopt);
    EXPECT_EQ(versionOf(s.current()), 1u);
    // With no root there is nowhere to write, so install fails as a file-system error rather than
    // as a rejection.
    auto result = install(s, candidate(2));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, CatalogError::Kind::fileSystem);
    EXPECT_EQ(versionOf(s.current()), 1u);

    // A root that cannot be created fails the same way.
    writeFile(temp / "file", "x");
    // The root's parent is a regular file, so the folder cannot be created.
    auto blocked =
        install(store(verifiedCatalog(1), temp / "file" / "PrivacyServices"), candidate(2));
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error().kind, CatalogError::Kind::fileSystem);
}

TEST_F(CatalogStoreTest, SharedRootIsInTheAppGroupContainer) {
    const auto shared = PrivacyCatalogStore::sharedRoot();
    ASSERT_TRUE(shared.has_value());
    EXPECT_EQ(shared->filename(), "PrivacyServices");
    // The folder sits directly inside the app group container named by this identifier.
    EXPECT_EQ(shared->parent_path().filename(), "group.com.morrowgate.scourlet");
}

// Another process holding the lock is stood in for by a second open file
// description in this process: flock locks conflict between descriptions.
TEST_F(CatalogStoreTest, AnInstallWaitsForTheLockAndSeesWhatWasInstalledMeanwhile) {
    const auto s = store();
    fs::create_directories(root);
    // Taken in this thread before the install starts, so the install has to wait for it.
    const int lockFd = ::open((root / "install.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(lockFd, 0);
    ASSERT_EQ(::flock(lockFd, LOCK_EX), 0);

    // Atomic because the waiting thread writes it while this thread reads it; waitingResult is
    // read only after join, which orders the two threads.
    std::atomic<bool> finished = false;
    Result<void, CatalogError> waitingResult;
    const Candidate older = candidate(2);
    std::thread waiting([&] {
        waitingResult = install(s, older);
        finished = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // After 300 ms the install is still blocked on the lock.
    EXPECT_FALSE(finished.load());

    // "The other process" installs version 3 while holding the lock.
    TempDir elsewhere;
    const auto other = store(verifiedCatalog(1), elsewhere.path());
    // Version 3 is installed in a separate root and its record copied into place while the lock is
    // still held, the way another process would write it.
    ASSERT_TRUE(install(other, candidate(3)).ok());
    writeFile(root / "installed.json", readFile(elsewhere / "installed.json"));
    ::flock(lockFd, LOCK_UN);
    ::close(lockFd);

    waiting.join();
    ASSERT_FALSE(waitingResult.ok());
    // Version 2 passed the checks before the lock was free, but after taking the lock the install
    // compares against the record now in force, version 3, and refuses.
    EXPECT_TRUE(waitingResult.error().isRejected());
    EXPECT_EQ(versionOf(s.current()), 3u);
}

TEST_F(CatalogStoreTest, AssetMatchesComparesSizeAndLowerCaseHash) {
    const std::string data = "payload";
    // 7 is the length of "payload", so size and hash both match the data.
    const PrivacyCatalogManifest::Asset asset{7, testing::sha256HexOf(data), "u"};
    EXPECT_TRUE(PrivacyCatalogStore::assetMatches(data, asset));
    EXPECT_FALSE(PrivacyCatalogStore::assetMatches(data + " ", asset));
    auto upper = asset;
    for (char& c : upper.sha256)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The hash is compared as text: the same digest in upper case does not match.
    EXPECT_FALSE(PrivacyCatalogStore::assetMatches(data, upper));
    auto wrongSize = asset;
    wrongSize.bytes = 8;
    // A size one byte off fails even though the hash matches.
    EXPECT_FALSE(PrivacyCatalogStore::assetMatches(data, wrongSize));
}

}  // namespace
}  // namespace scourlet
