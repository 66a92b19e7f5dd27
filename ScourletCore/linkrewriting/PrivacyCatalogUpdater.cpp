/*
 * Runs the background check and install of a downloaded privacy-services catalog, and publishes
 * progress through observable status, offer and installed-catalog values. check() and install()
 * start only while busy_ is false; each sets it, hands network and disk work to the executor, and
 * posts the outcome to the main queue. There applyCheck() or applyInstall() updates the state and
 * clears busy_. A verified candidate from a check waits in pending_ until the next check or an
 * install outcome withdraws it. A posted result is dropped once the updater is destroyed, which
 * the expired weak copy of lifetime_ shows.
 */
#include "ScourletCore/linkrewriting/PrivacyCatalogUpdater.h"

#include <cassert>
#include <chrono>
#include <utility>

#include "ScourletCore/platform/BoundedDownload.h"
#include "ScourletCore/platform/CurlHttpTransport.h"

namespace scourlet {

namespace {

// Whole seconds since 1970, the fraction dropped; a clock before 1970 counts
// as 0, which every validation refuses.
std::uint64_t wholeSeconds(const Clock& clock) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(clock.now().time_since_epoch()).count();
    // Negative counts come from a clock set before the epoch; clamping avoids wrapping them to a
    // huge unsigned time.
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

std::uint64_t versionOf(const std::optional<PrivacyServicesCatalog::Verified>& catalog) {
    // With no catalog in force the version is 0, so applyCheck offers any candidate whose version
    // is above 0.
    return catalog ? catalog->catalog().version : 0;
}

// A caller-supplied transport is kept as given; only an empty pointer is replaced.
std::shared_ptr<HttpTransport> transportOrShared(std::shared_ptr<HttpTransport> transport) {
    if (transport) {
        return transport;
    }
    // The process-wide transport lives for the whole process; share it
    // without ownership.
    return std::shared_ptr<HttpTransport>(std::shared_ptr<HttpTransport>{},
                                          &CurlHttpTransport::shared());
}

}  // namespace

// What a background check hands to the main queue: the verified candidate
// with the catalog in force read after it, or nothing when anything failed.
struct PrivacyCatalogUpdater::CheckOutcome {
    std::optional<Candidate> candidate;
    std::optional<PrivacyServicesCatalog::Verified> inForce;
};

// inForce is filled only when succeeded is true, because it is read from the store after the
// install.
struct PrivacyCatalogUpdater::InstallOutcome {
    bool succeeded = false;
    std::optional<PrivacyServicesCatalog::Verified> inForce;
};

std::string PrivacyCatalogUpdater::readyToInstall(std::uint64_t version) {
    // For example, version 8 gives "Verified version 8 ready to install".
    return "Verified version " + std::to_string(version) + " ready to install";
}

PrivacyCatalogUpdater::PrivacyCatalogUpdater(PrivacyCatalogStore store, Environment environment)
    : store_(std::move(store)), environment_(std::move(environment)) {
    // Checked only in debug builds; every later method dereferences these members without testing
    // them.
    assert(environment_.executor && environment_.mainQueue && environment_.clock &&
           environment_.awareness);
    environment_.transport = transportOrShared(std::move(environment_.transport));
    // Seeds the installed value synchronously on the constructing thread, before any check can
    // post a result.
    installed_.set(store_.current());
}

PrivacyCatalogUpdater::~PrivacyCatalogUpdater() {
    // Signals the stop token captured by any running check or install; their posted results are
    // then ignored because lifetime_ dies with this object.
    stop_.request_stop();
}

void PrivacyCatalogUpdater::check() {
    // A second check while one is running, or while an install runs, is ignored rather than
    // queued.
    if (busy_.get()) {
        return;
    }
    busy_.set(true);
    // An older candidate must not stay installable while a new check may replace or reject it.
    withdrawOffer();
    status_.set(std::string(kChecking));

    // The store, transport, clock and queue are captured by value so the background task does not
    // read members; this is used only after the alive test on the main queue.
    environment_.executor->run([store = store_, transport = environment_.transport,
                                clock = environment_.clock, queue = environment_.mainQueue,
                                stop = stop_.get_token(), alive = std::weak_ptr<int>(lifetime_),
                                this] {
        CheckOutcome outcome;
        outcome.candidate = [&]() -> std::optional<Candidate> {
            const std::string& host = store.trust().makerHost;
            auto manifestBytes = BoundedDownload::fetch(
                *transport, PrivacyCatalogManifest::endpoint(host), kManifestCap, stop);
            if (!manifestBytes) {
                return std::nullopt;
            }
            auto manifest = PrivacyCatalogManifest::parse(*manifestBytes, host);
            if (!manifest) {
                return std::nullopt;
            }
            // parse() has bounded both sizes to 1..32768 bytes.
            auto payload =
                BoundedDownload::fetch(*transport, manifest->payload.url,
                                       static_cast<std::uint64_t>(manifest->payload.bytes), stop);
            if (!payload) {
                return std::nullopt;
            }
            auto signature =
                BoundedDownload::fetch(*transport, manifest->signature.url,
                                       static_cast<std::uint64_t>(manifest->signature.bytes), stop);
            if (!signature) {
                return std::nullopt;
            }
            // Validation is checked against the current clock; any failure on the way leaves the
            // candidate empty and the check ends as rejected.
            if (!store.validate(*manifest, *payload, *signature, wholeSeconds(*clock))) {
                return std::nullopt;
            }
            return Candidate{std::move(*manifest), std::move(*payload), std::move(*signature)};
        }();
        if (outcome.candidate) {
            // Read here, off the main thread: it reads and verifies from disk.
            outcome.inForce = store.current();
        }
        queue->post([alive, this, outcome = std::move(outcome)]() mutable {
            // Runs on the main thread, where the updater also ends.
            if (!alive.expired()) {
                applyCheck(std::move(outcome));
            }
        });
    });
}

void PrivacyCatalogUpdater::applyCheck(CheckOutcome outcome) {
    if (!outcome.candidate) {
        status_.set(std::string(kRejected));
        busy_.set(false);
        return;
    }
    // Taken before comparing versions, so an install made elsewhere meanwhile is reflected; for
    // example installed 7 and offered 7 reports up to date, offered 8 is offered.
    installed_.set(std::move(outcome.inForce));
    tellAwarenessInstalled();
    const std::uint64_t offered = outcome.candidate->manifest.version;
    // Success is reported with the offered version even when it turns out not to be newer.
    environment_.awareness->success(UpdateClass::catalog, std::to_string(offered), std::nullopt);
    if (offered > versionOf(installed_.get())) {
        pending_ = std::move(outcome.candidate);
        availableVersion_.set(offered);
        status_.set(readyToInstall(offered));
    } else {
        status_.set(std::string(kUpToDate));
    }
    busy_.set(false);
}

void PrivacyCatalogUpdater::install() {
    if (busy_.get() || !pending_) {
        return;
    }
    // The offer stays visible until the outcome; busy keeps a check or a
    // second install from starting meanwhile.
    busy_.set(true);
    // The candidate is copied into the task, so the task never touches pending_ while it runs.
    environment_.executor->run([store = store_, candidate = *pending_, clock = environment_.clock,
                                queue = environment_.mainQueue, stop = stop_.get_token(),
                                alive = std::weak_ptr<int>(lifetime_), this] {
        InstallOutcome outcome;
        outcome.succeeded = store
                                .install(candidate.manifest, candidate.payload, candidate.signature,
                                         wholeSeconds(*clock), stop)
                                .ok();
        if (outcome.succeeded) {
            outcome.inForce = store.current();
        }
        queue->post([alive, this, outcome = std::move(outcome)]() mutable {
            if (!alive.expired()) {
                applyInstall(std::move(outcome));
            }
        });
    });
}

void PrivacyCatalogUpdater::applyInstall(InstallOutcome outcome) {
    if (outcome.succeeded) {
        installed_.set(std::move(outcome.inForce));
        // Both outcomes drop the offer; after a failed install a new check must be run before
        // another attempt.
        withdrawOffer();
        tellAwarenessInstalled();
        status_.set(std::string(kInstalled));
    } else {
        withdrawOffer();
        status_.set(std::string(kInstallFailed));
    }
    busy_.set(false);
}

void PrivacyCatalogUpdater::withdrawOffer() {
    pending_.reset();
    availableVersion_.set(std::nullopt);
}

void PrivacyCatalogUpdater::tellAwarenessInstalled() {
    // Reports the version now in force, or "0" when none is.
    environment_.awareness->installed(UpdateClass::catalog,
                                      std::to_string(versionOf(installed_.get())), std::nullopt);
}

}  // namespace scourlet
