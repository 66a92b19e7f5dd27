/*
 * Keeps the rules in use current from a signed update feed: it restores the user's settings and
 * derives the installed version from the verified record on disk (or the shipped rules), checks
 * the selected channel's manifest, and downloads, validates and stores a newer release. Network,
 * disk and verification work runs on the executor; every result is posted back through
 * mainPoster() and applied by applyCheck() or applyInstall(), which alone touch the engine and the
 * published fields. The published status acts as the guard: while it is busy, no new check or
 * install starts. A check leaves the manifest and its proof behind for the next install; changing
 * the channel discards them. The automatic run chains a check and an install under the same rules.
 */
#include "ScourletCore/ruleupdates/RulesUpdater.h"

#include <cassert>
#include <system_error>
#include <utility>

#include "ScourletCore/clipboard/CommandGuard.h"
#include "ScourletCore/platform/BoundedFileRead.h"
#include "ScourletCore/platform/Crypto.h"
#include "ScourletCore/platform/CurlHttpTransport.h"
#include "ScourletCore/platform/Diagnostics.h"
#include "ScourletCore/ruleupdates/SignedRuleStore.h"
#include "ScourletCore/ruleupdates/VerifiedRuleBundleLoader.h"
#include "ScourletCore/ruleupdates/internal/RuleVersionOrder.h"

namespace scourlet {

namespace {

// When no transport is given, an empty owner is aliased with the process-wide one, so the returned
// pointer has no control block: it neither keeps that transport alive nor deletes it.
std::shared_ptr<HttpTransport> transportOrShared(std::shared_ptr<HttpTransport> transport) {
    if (transport) {
        return transport;
    }
    // The process-wide transport lives for the whole process; share it
    // without ownership.
    return std::shared_ptr<HttpTransport>(std::shared_ptr<HttpTransport>{},
                                          &CurlHttpTransport::shared());
}

// The verified manifest of the record in use under `root`.
std::optional<RuleUpdateManifest> verifiedActiveManifest(const std::filesystem::path& root,
                                                         const ResourceBundle* bundle,
                                                         std::string_view host,
                                                         std::string_view appVersion) {
    const SignedRuleFeed::Store store{root, SignedRuleFeed::bundledTrust(bundle), std::string(host),
                                      std::string(appVersion)};
    // The bundle's minimum version is the floor given to the store; when no record at or above it
    // verifies, the result is nothing.
    auto best = store.bestVerifiedRecord(SignedRuleFeed::minimumVersion(bundle));
    if (!best) {
        return std::nullopt;
    }
    // best is a local, so its manifest is moved out instead of copied.
    return std::move(best->manifest);
}

// The version of the manifest shipped in the bundle, or nothing when the bundle has no readable
// one.
std::optional<std::string> shippedVersion(const ResourceBundle* bundle) {
    if (auto manifest = SignedRuleFeed::shippedManifest(bundle)) {
        return manifest->currentVersion;
    }
    return std::nullopt;
}

// The version of the Command Guard rules in use: the one recorded by an
// install, else the installed rules file's, else what a plain guard loads.
std::string commandGuardVersion(const UserDefaults& defaults) {
    // A version recorded by an earlier install wins over anything read from disk.
    if (auto stored = defaults.stringForKey(RulesUpdater::kInstalledCommandGuardVersionKey)) {
        return *stored;
    }
    if (auto file = CommandGuard::defaultInstalledRulesURL()) {
        // The read stops at the guard's size limit; an unreadable or oversized file, or one
        // without a version, falls through to the plain guard.
        if (auto data = readFileAtMost(*file, CommandGuard::maximumRulesFileBytes)) {
            if (auto version = CommandGuard::ruleBundleVersion(*data)) {
                return *version;
            }
        }
    }
    return CommandGuard().rulesVersion();
}

}  // namespace

// What a background check hands to the main queue.
struct RulesUpdater::CheckOutcome {
    // The proof and its verified manifest, or why the fetch failed.
    Result<SignedRuleFeed::VerifiedProof, RuleUpdateError> fetched;
    // The installed version read from disk, for when none is known yet.
    std::string installedFallback = "0";
};

// error is set on any failure; the two data fields are filled only on success, and version is
// always the manifest's currentVersion.
struct RulesUpdater::InstallOutcome {
    std::optional<RuleUpdateError> error;
    std::string clearURLsData;
    std::string supplementaryData;
    std::string version;
};

// With no root given, rulesRootURL() is used; that may still give nothing, which activeManifest()
// and the jobs check before touching disk.
RulesUpdater::RulesUpdater(std::shared_ptr<RulesEngine> rulesEngine,
                           std::shared_ptr<UserDefaults> defaults,
                           std::optional<std::string> manifestURL,
                           std::optional<std::filesystem::path> installedRulesRoot,
                           Environment environment)
    : rulesEngine_(std::move(rulesEngine)),
      defaults_(std::move(defaults)),
      manifestURLOverride_(std::move(manifestURL)),
      installedRulesRoot_(installedRulesRoot ? std::move(installedRulesRoot) : rulesRootURL()),
      environment_(std::move(environment)) {
    // Every dependency must be present; the jobs and posts below dereference them without checks.
    assert(rulesEngine_ && defaults_ && environment_.executor && environment_.mainQueue &&
           environment_.clock && environment_.awareness);
    // From here on the transport is never null, so the jobs can dereference their copy directly.
    environment_.transport = transportOrShared(std::move(environment_.transport));

    // Restored straight into the fields: the setters would write them back.
    if (auto stored = defaults_->stringForKey(kAutomaticUpdateCadenceKey)) {
        // An unknown stored text leaves the field's default cadence in place.
        if (auto cadence = enumFromRawValue<RuleUpdateCadence>(*stored)) {
            automaticUpdateCadence_.set(*cadence);
        }
    }
    lastAutomaticCheckDate_.set(defaults_->dateForKey(kLastAutomaticCheckKey));
    // Only the exact text "beta" picks beta; an absent or other value keeps the default channel.
    if (defaults_->stringForKey(kSelectedChannelKey) == std::string("beta")) {
        selectedChannel_.set(RuleUpdateChannel::beta);
    }

    lastUpdateDate_.set(defaults_->dateForKey(kLastUpdateKey));
    // Never the stored copy: the version follows the verified files.
    if (auto active = activeManifest()) {
        // The installed version comes from the verified record, else the shipped manifest; with
        // neither it stays nothing, and the first check then reads a fallback off the main thread.
        installedVersion_.set(active->currentVersion);
    } else {
        installedVersion_.set(shippedVersion(environment_.bundle));
    }
    installedCommandGuardVersion_.set(commandGuardVersion(*defaults_));
    for (const std::string_view key : {kAutomaticUpdateCadenceKey, kSelectedChannelKey,
                                       kLastAutomaticCheckKey, kLastUpdateKey}) {
        // Each observer captures this, so it reads the stored values again whenever another writer
        // changes one of these keys.
        storedObservers_.push_back(
            defaults_->observe(std::string(key), [this] { followStored(); }));
    }
    // Another process installed rules: they are on disk, verified there
    // again. The updater's own install stores the version it loaded.
    storedObservers_.push_back(defaults_->observe(std::string(kInstalledVersionKey), [this] {
        // Reloads only when the stored version differs from the one published and no check or
        // install is running, so a job in flight is never raced.
        const auto installed = defaults_->stringForKey(kInstalledVersionKey);
        if (installed && installed != installedVersion_.get() && !updateStatus_.get().isBusy()) {
            loadPreferringAppSupport();
        }
    }));
}

// Brings the published fields in line with the stored settings after an outside change.
void RulesUpdater::followStored() {
    // The updater's own writes store what it publishes first: they change
    // nothing here.
    const auto take = [](auto& field, auto stored) {
        // Setters write the field before storing, so their own change arrives here equal and
        // triggers no second set.
        if (!(stored == field.get())) {
            field.set(std::move(stored));
        }
    };
    // Unlike the constructor, an absent or unknown cadence here means never, mirroring a removed
    // setting.
    RuleUpdateCadence cadence = RuleUpdateCadence::never;
    if (auto stored = defaults_->stringForKey(kAutomaticUpdateCadenceKey)) {
        cadence = enumFromRawValue<RuleUpdateCadence>(*stored).value_or(RuleUpdateCadence::never);
    }
    take(automaticUpdateCadence_, cadence);
    take(lastAutomaticCheckDate_, defaults_->dateForKey(kLastAutomaticCheckKey));
    take(lastUpdateDate_, defaults_->dateForKey(kLastUpdateKey));
    const RuleUpdateChannel channel =
        defaults_->stringForKey(kSelectedChannelKey) == std::string("beta")
            ? RuleUpdateChannel::beta
            : RuleUpdateChannel::stable;
    // Unlike setSelectedChannel(), this neither stores the channel again nor clears the awareness
    // channel.
    if (channel != selectedChannel_.get()) {
        // As setSelectedChannel(): what a check found was on the other channel.
        selectedChannel_.set(channel);
        availableManifest_.set(std::nullopt);
        if (updateStatus_.get().kind() == RulesUpdateStatus::Kind::updateAvailable) {
            updateStatus_.set(RulesUpdateStatus::idle());
        }
    }
}

// Background jobs hold tokens from this source, so downloads and store writes see the stop; their
// posted results are dropped once the lifetime guard expires.
RulesUpdater::~RulesUpdater() {
    stop_.request_stop();
}

// Loads the rules into the engine and publishes the version the loader reports it actually used.
void RulesUpdater::loadPreferringAppSupport() {
    // The installed record in use when one verifies (and is not below the
    // shipped version), else the shipped rules.
    installedVersion_.set(VerifiedRuleBundleLoader::load(*rulesEngine_, installedRulesRoot_,
                                                         environment_.bundle, environment_.host,
                                                         environment_.appVersion)
                              .version);
}

// ---- Setters with side effects ---------------------------------------------------

void RulesUpdater::setAutomaticUpdateCadence(RuleUpdateCadence cadence) {
    // The field is set before the store write, so the observer fired by that write finds nothing
    // to change.
    automaticUpdateCadence_.set(cadence);
    defaults_->setString(kAutomaticUpdateCadenceKey, std::string(rawValue(cadence)));
}

// What a check found belongs to the old channel, so the found manifest is dropped and an "update
// available" status falls back to idle.
void RulesUpdater::setSelectedChannel(RuleUpdateChannel channel) {
    selectedChannel_.set(channel);
    defaults_->setString(kSelectedChannelKey, std::string(rawValue(channel)));
    environment_.awareness->clearRuleChannel();
    availableManifest_.set(std::nullopt);
    if (updateStatus_.get().kind() == RulesUpdateStatus::Kind::updateAvailable) {
        updateStatus_.set(RulesUpdateStatus::idle());
    }
}

// Without a rules root no installed record can exist, so nothing is read.
std::optional<RuleUpdateManifest> RulesUpdater::activeManifest() const {
    if (!installedRulesRoot_) {
        return std::nullopt;
    }
    return verifiedActiveManifest(*installedRulesRoot_, environment_.bundle, environment_.host,
                                  environment_.appVersion);
}

// The same lookup for callers without an updater, using the default root and the built-in app
// version.
std::optional<RuleUpdateManifest> RulesUpdater::defaultActiveManifest(const ResourceBundle* bundle,
                                                                     std::string_view host) {
    if (auto root = rulesRootURL()) {
        return verifiedActiveManifest(*root, bundle, host, config::kAppVersion);
    }
    return std::nullopt;
}

// ---- Check ---------------------------------------------------------------------------

void RulesUpdater::checkForUpdates() {
    startCheck([](bool) {});
}

// A busy updater reports false at once and leaves the running job's status untouched.
void RulesUpdater::startCheck(std::function<void(bool)> done) {
    if (updateStatus_.get().isBusy()) {
        done(false);
        return;
    }
    updateStatus_.set(RulesUpdateStatus::checkingManifest());
    // A new check discards what the last one found; the install only trusts a proof from the
    // current check.
    availableManifest_.set(std::nullopt);
    pendingProof_.reset();

    // The channel is remembered so applyCheck() can tell whether the user switched while the fetch
    // was running.
    const RuleUpdateChannel channel = selectedChannel_.get();
    std::string url =
        manifestURLOverride_ ? *manifestURLOverride_ : manifestURL(channel, environment_.host);
    // Read on the main thread, so the job reads disk only when no installed version is known yet.
    const bool installedKnown = installedVersion_.get().has_value();

    // Values are copied into the job; this is used only inside posted work, which runs only while
    // the updater is alive.
    environment_.executor->run([this, url = std::move(url), installedKnown, channel,
                                done = std::move(done), transport = environment_.transport,
                                root = installedRulesRoot_, bundle = environment_.bundle,
                                host = environment_.host, appVersion = environment_.appVersion,
                                stop = stop_.get_token(), post = mainPoster()]() mutable {
        CheckOutcome outcome{SignedRuleFeed::fetchProof(
            *transport, url, SignedRuleFeed::bundledTrust(bundle), stop, host, appVersion)};
        // The disk fallback is computed only when the fetch succeeded and it will actually be
        // needed.
        if (outcome.fetched && !installedKnown) {
            // Disk reads and verification stay off the main thread.
            std::optional<RuleUpdateManifest> active;
            if (root) {
                active = verifiedActiveManifest(*root, bundle, host, appVersion);
            }
            if (active) {
                outcome.installedFallback = active->currentVersion;
            } else if (auto shipped = shippedVersion(bundle)) {
                outcome.installedFallback = *shipped;
            }
        }
        post([this, outcome = std::move(outcome), channel, done = std::move(done)]() mutable {
            applyCheck(std::move(outcome), channel, done);
        });
    });
}

// Runs on the main thread with the job's result and decides between failed, idle, available and up
// to date.
void RulesUpdater::applyCheck(CheckOutcome outcome, RuleUpdateChannel channelAtStart,
                              const std::function<void(bool)>& done) {
    if (!outcome.fetched) {
        updateStatus_.set(RulesUpdateStatus::failed("Could not check for rule updates: " +
                                                    outcome.fetched.error().errorDescription()));
        done(false);
        return;
    }
    // The proof and manifest are for the old channel, so they are discarded rather than offered.
    if (selectedChannel_.get() != channelAtStart) {
        // The user switched channels while the manifest was on its way.
        updateStatus_.set(RulesUpdateStatus::idle());
        done(false);
        return;
    }
    // Kept for startInstall(), which verifies it again before downloading anything.
    pendingProof_ = std::move(outcome.fetched->proof);
    RuleUpdateManifest& manifest = outcome.fetched->manifest;
    const std::string installed =
        installedVersion_.get() ? *installedVersion_.get() : outcome.installedFallback;
    environment_.awareness->installed(UpdateClass::rules, installed, std::nullopt);
    environment_.awareness->success(UpdateClass::rules, manifest.currentVersion, std::nullopt);

    // Only a version strictly newer under the natural ordering is offered; an equal or older one
    // reports up to date with the installed version.
    if (internal::compareNaturally(manifest.currentVersion, installed) > 0) {
        availableManifest_.set(manifest);
        updateStatus_.set(RulesUpdateStatus::updateAvailable(std::move(manifest)));
        done(true);
    } else {
        updateStatus_.set(RulesUpdateStatus::upToDate(installed));
        done(false);
    }
}

// ---- Install -------------------------------------------------------------------------

void RulesUpdater::installAvailableUpdate() {
    startInstall([] {});
}

// Needs a manifest offered by the last check and no job running; otherwise done runs at once and
// nothing changes.
void RulesUpdater::startInstall(std::function<void()> done) {
    if (!availableManifest_.get() || updateStatus_.get().isBusy()) {
        done();
        return;
    }
    updateStatus_.set(RulesUpdateStatus::downloading());

    // The job works on its own snapshot of the manifest and proof, so changes on the main thread
    // while it runs do not affect it.
    environment_.executor->run([this, manifest = *availableManifest_.get(), proof = pendingProof_,
                                done = std::move(done), transport = environment_.transport,
                                root = installedRulesRoot_, bundle = environment_.bundle,
                                host = environment_.host, appVersion = environment_.appVersion,
                                stop = stop_.get_token(), post = mainPoster()]() mutable {
        const std::string trust = SignedRuleFeed::bundledTrust(bundle);
        // One listed file, capped at its stated size, then checked by size and digest.
        auto downloadVerifiedFile =
            [&](const RuleUpdateManifest::File& file) -> Result<std::string, RuleUpdateError> {
            // A file without a stated size is rejected, since that size caps the download and is
            // then checked exactly.
            if (!file.bytes) {
                return SignedRuleFeed::rejection();
            }
            auto bytes = SignedRuleFeed::download(*transport, file.url, *file.bytes, stop, host);
            if (!bytes) {
                return bytes.error();
            }
            // The cap stops longer bodies; this catches shorter ones.
            if (static_cast<std::int64_t>(bytes->size()) != *file.bytes) {
                return RuleUpdateError::invalidRules("Unexpected byte count for " + file.path);
            }
            // The verified manifest holds lower-case digests only.
            if (sha256Hex(*bytes) != file.sha256) {
                return RuleUpdateError::hashMismatch(file.path);
            }
            return std::move(*bytes);
        };

        InstallOutcome outcome;
        outcome.version = manifest.currentVersion;
        outcome.error = [&]() -> std::optional<RuleUpdateError> {
            if (!proof) {
                return SignedRuleFeed::rejection();
            }
            // The proof's signature is checked again, so the install depends only on what verifies
            // now.
            auto verified =
                SignedRuleFeed::verify(proof->manifest, proof->signature, trust, host, appVersion);
            if (!verified) {
                return verified.error();
            }
            // The manifest offered to the user must be field for field the one the signature
            // covers.
            if (*verified != manifest) {
                return SignedRuleFeed::rejection();
            }
            const auto clearFile = manifest.clearURLsFile();
            if (!clearFile) {
                return RuleUpdateError::missingFile(std::string(SignedRuleFeed::kClearURLsFileName));
            }
            const auto supplementaryFile = manifest.supplementaryFile();
            if (!supplementaryFile) {
                return RuleUpdateError::missingFile(
                    std::string(SignedRuleFeed::kSupplementaryFileName));
            }
            // The ClearURLs file is fetched first; the first failure ends the install and nothing
            // is stored.
            auto clear = downloadVerifiedFile(*clearFile);
            if (!clear) {
                return clear.error();
            }
            auto supplementary = downloadVerifiedFile(*supplementaryFile);
            if (!supplementary) {
                return supplementary.error();
            }

            // Progress is posted while the job continues, so these statuses may reach the main
            // thread after this line has run.
            post([this] { updateStatus_.set(RulesUpdateStatus::validating()); });
            // The pair is checked as a bundle before anything is written to the store.
            if (auto valid = RulesEngine::validateRuleBundle(*clear, *supplementary); !valid) {
                return valid.error();
            }

            post([this] { updateStatus_.set(RulesUpdateStatus::installing()); });
            SignedRuleFeed::Record record{*proof, *clear, *supplementary};
            const SignedRuleFeed::Store store{root, trust, host, appVersion};
            // The store writes the record with the same trust and minimum version the loader
            // applies, and honours the stop token.
            if (auto installed =
                    store.install(record, SignedRuleFeed::minimumVersion(bundle), stop);
                !installed) {
                return installed.error();
            }
            // The data is moved out only once the store accepted the record.
            outcome.clearURLsData = std::move(*clear);
            outcome.supplementaryData = std::move(*supplementary);
            return std::nullopt;
        }();
        post([this, outcome = std::move(outcome), done = std::move(done)]() mutable {
            applyInstall(std::move(outcome), done);
        });
    });
}

// Runs on the main thread; a failure only sets the status, so the available manifest and proof
// remain for a retry.
void RulesUpdater::applyInstall(InstallOutcome outcome, const std::function<void()>& done) {
    if (outcome.error) {
        // The available update and its proof stay, so the install can be retried.
        updateStatus_.set(RulesUpdateStatus::failed(outcome.error->errorDescription()));
        done();
        return;
    }
    // The engine is used from the main thread only, so the new rules go in here.
    rulesEngine_->loadRuleBundle(outcome.clearURLsData, outcome.supplementaryData);
    // Fields are set before the stored values, so the observers of these keys find them equal and
    // neither reload nor reset anything.
    const TimePoint now = environment_.clock->now();
    lastUpdateDate_.set(now);
    installedVersion_.set(outcome.version);
    availableManifest_.set(std::nullopt);
    defaults_->setDate(kLastUpdateKey, now);
    defaults_->setString(kInstalledVersionKey, outcome.version);
    environment_.awareness->installed(UpdateClass::rules, outcome.version, std::nullopt);
    updateStatus_.set(RulesUpdateStatus::installed(outcome.version, now));
    done();
}

// ---- Automatic runs --------------------------------------------------------------------

void RulesUpdater::performAutomaticUpdateIfDue(TimePoint now) {
    performAutomaticUpdateIfDueNow(now, [](AutomaticRuleUpdateResult) {});
}

// A run that is not due or finds a job running ends at once without recording a check.
void RulesUpdater::performAutomaticUpdateIfDueNow(
    TimePoint now, std::function<void(AutomaticRuleUpdateResult)> done, std::stop_token cancel) {
    if (!isDue(automaticUpdateCadence_.get(), lastAutomaticCheckDate_.get(), now)) {
        done(AutomaticRuleUpdateResult::notDue);
        return;
    }
    if (updateStatus_.get().isBusy()) {
        done(AutomaticRuleUpdateResult::busy);
        return;
    }
    // The check date is recorded before the fetch, so a failed or cancelled run still counts
    // toward the cadence.
    lastAutomaticCheckDate_.set(now);
    defaults_->setDate(kLastAutomaticCheckKey, now);

    startCheck([this, done = std::move(done), cancel](bool updateAvailable) {
        // cancel belongs to the caller and is separate from the updater's own stop source; it is
        // only looked at between steps.
        if (cancel.stop_requested()) {
            done(AutomaticRuleUpdateResult::cancelled);
            return;
        }
        // A failed fetch sets the failed status before done(false), which is how a failure is told
        // apart from up to date.
        if (updateStatus_.get().kind() == RulesUpdateStatus::Kind::failed) {
            done(AutomaticRuleUpdateResult::failed);
            return;
        }
        if (!updateAvailable) {
            done(AutomaticRuleUpdateResult::succeeded);
            return;
        }
        // The install's outcome is read from the status it leaves: failed or else succeeded,
        // unless cancelled meanwhile.
        startInstall([this, done, cancel] {
            if (cancel.stop_requested()) {
                done(AutomaticRuleUpdateResult::cancelled);
            } else if (updateStatus_.get().kind() == RulesUpdateStatus::Kind::failed) {
                done(AutomaticRuleUpdateResult::failed);
            } else {
                done(AutomaticRuleUpdateResult::succeeded);
            }
        });
    });
}

// Returns a function that posts work to the main queue.
RulesUpdater::MainPoster RulesUpdater::mainPoster() const {
    // Holds only the queue and a weak guard, never the updater itself: a
    // background job may outlive the updater.
    return [queue = environment_.mainQueue,
            alive = std::weak_ptr<int>(lifetime_)](std::function<void()> work) {
        queue->post([alive, work = std::move(work)] {
            // Runs on the main thread, where the updater also ends.
            if (!alive.expired()) {
                work();
            }
        });
    };
}

}  // namespace scourlet
