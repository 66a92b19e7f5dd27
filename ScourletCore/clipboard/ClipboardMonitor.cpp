/*
 * Implements the clipboard monitor: the constructor loads the switches, threshold, today's count,
 * last result and last risk from the settings store and observes the keys that another process may
 * change. Each poll tick first moves the count to a new day if needed. It then skips unchanged or
 * self-written change counts and reads the contents, retrying reads that time out. Command Guard
 * sees each new text first, and cleaning follows only when the guard lets it pass. A clean
 * snapshots its state with cleanState() before writing, and restoreCleanState() puts that back
 * when writeBack() finds another copy took the clipboard. Counting, storing and notifying happen
 * only after a write that took.
 */
#include "ScourletCore/clipboard/ClipboardMonitor.h"

#include <cassert>
#include <utility>

#include "ScourletCore/clipboard/MissedTrackerReport.h"
#include "ScourletCore/clipboard/internal/DailyStatsBucket.h"
#include "ScourletCore/clipboard/internal/PasteboardRead.h"
#include "ScourletCore/linkrewriting/ShareLinkResolutionPolicy.h"
#include "ScourletCore/linkrewriting/ShareLinkResolver.h"
#include "ScourletCore/platform/Crypto.h"
#include "ScourletCore/rules/CleanOutcome.h"
#include "ScourletCore/rules/PastePayloadSelector.h"

namespace scourlet {

namespace {

// Copies the string's bytes into the store's byte type so encoded results and risks can be saved
// with setData.
DefaultsData toData(const std::string& text) {
    return DefaultsData(text.begin(), text.end());
}

// A view over the stored bytes, not a copy: callers decode it before their local data goes out of
// scope.
std::string_view asText(const DefaultsData& data) {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

// A stored settings switch: the default while the key is absent.
bool storedBool(const UserDefaults& defaults, std::string_view key, bool fallback) {
    return defaults.contains(key) ? defaults.boolForKey(key) : fallback;
}

// A missing key and a raw value that enumFromRawValue does not recognise both give warning, the
// same value the published field starts with.
CommandRiskSeverity storedThreshold(const UserDefaults& defaults) {
    const auto threshold = defaults.stringForKey(ClipboardMonitor::commandGuardThresholdKey);
    return threshold ? enumFromRawValue<CommandRiskSeverity>(*threshold)
                           .value_or(CommandRiskSeverity::warning)
                     : CommandRiskSeverity::warning;
}

// Publishes `stored` in `field` when it differs from what the field holds.
template <class T>
void take(Published<T>& field, T stored) {
    // A setter publishes before it stores, so the observer that follows the store finds an equal
    // value here and publishes nothing a second time.
    if (!(stored == field.get())) {
        field.set(std::move(stored));
    }
}

// Nothing both when the key is absent and when its bytes do not decode, so an undecodable entry
// leaves the published result as it was.
std::optional<CleanResult> storedCleanResult(const UserDefaults& defaults, std::string_view key) {
    const auto data = defaults.dataForKey(key);
    if (!data) {
        return std::nullopt;
    }
    auto decoded = CleanResult::decode(asText(*data));
    return decoded ? std::optional<CleanResult>(std::move(*decoded)) : std::nullopt;
}

// What identifies clipboard contents whose text is `text`.
std::string contentsDigest(const std::optional<std::string>& text) {
    // Absent text is hashed as the empty string, so "no text read" and an empty text share one
    // digest.
    return sha256Hex(text ? std::string_view(*text) : std::string_view());
}

// Like storedCleanResult: an absent key or undecodable bytes give nothing.
std::optional<CommandRiskResult> storedCommandRisk(const UserDefaults& defaults,
                                                   std::string_view key) {
    const auto data = defaults.dataForKey(key);
    if (!data) {
        return std::nullopt;
    }
    auto decoded = CommandRiskResult::decode(asText(*data));
    return decoded ? std::optional<CommandRiskResult>(std::move(*decoded)) : std::nullopt;
}

}  // namespace

ClipboardMonitor::ClipboardMonitor(std::shared_ptr<URLCleaner> urlCleaner,
                                   std::shared_ptr<StatsTracker> statsTracker,
                                   std::shared_ptr<NotificationManager> notificationManager,
                                   std::shared_ptr<const CommandGuard> commandGuard,
                                   std::shared_ptr<UserDefaults> defaults,
                                   std::shared_ptr<Pasteboard> pasteboard, Environment environment)
    : urlCleaner_(std::move(urlCleaner)),
      statsTracker_(std::move(statsTracker)),
      notificationManager_(std::move(notificationManager)),
      defaults_(std::move(defaults)),
      pasteboard_(std::move(pasteboard)),
      environment_(std::move(environment)),
      commandGuard_(*this, std::move(commandGuard)),
      countedDay_(CalendarDay::local(environment_.clock->now())) {
    // These checks disappear when NDEBUG is defined; the rest of the class dereferences every one
    // of these pointers unchecked.
    assert(urlCleaner_ && statsTracker_ && notificationManager_ && commandGuard_.get() &&
           defaults_ && pasteboard_);
    assert(environment_.timers && environment_.mainQueue && environment_.executor &&
           environment_.clock && environment_.monotonicClock);
    // Filling the empty hooks here lets every later caller invoke them without testing them first.
    if (!environment_.resolveShareLink) {
        environment_.resolveShareLink = [](std::string link) {
            return ShareLinkResolver::resolve(link);
        };
    }
    if (!environment_.loadCommandGuard) {
        environment_.loadCommandGuard = [] { return std::make_shared<const CommandGuard>(); };
    }

    // The contents present now count as seen: the first tick returns early unless the count
    // changes or continueWatch() is called.
    lastChangeCount_ = pasteboard_->changeCount();
    // Only the guard switch uses storedBool's default of true; the neutralize and resolution
    // switches take boolForKey as it is.
    isCommandGuardEnabled_.set(storedBool(*defaults_, commandGuardEnabledKey, true));
    commandGuardThreshold_.set(storedThreshold(*defaults_));
    shouldNeutralizeRiskyCommands_.set(defaults_->boolForKey(commandGuardNeutralizeKey));
    automaticShareLinkResolutionEnabled_.set(
        defaults_->boolForKey(automaticShareLinkResolutionKey));
    cleanedCountToday_.set(
        defaults_->integerForKey(std::string(dailyCountKeyPrefix) + countedDay_.key()));
    // The setters publish before they store, and the counter counts before
    // it stores: what they store is held already, and only another hand's
    // change is taken up.
    for (const std::string_view key :
         {commandGuardEnabledKey, commandGuardThresholdKey, commandGuardNeutralizeKey,
          automaticShareLinkResolutionKey}) {
        // One observer per key, each calling followSettings(), which rereads all four values; a
        // change to any key therefore refreshes every switch.
        settingsObservers_.push_back(
            defaults_->observe(std::string(key), [this] { followSettings(); }));
    }
    // Observes only the count key of countedDay_; refreshDailyCount() and resetDailyCleanCounts()
    // call this again when that day changes.
    followDailyCount();
    if (auto stored = storedCleanResult(*defaults_, lastCleanedResultKey)) {
        lastCleanedResult_.set(std::move(stored));
    }

    // A warning is only worth showing while the risky text is still there to
    // be pasted; the settings switch does not matter for that check.
    const std::optional<std::string> text = readClipboard();
    lastSeenDigest_ = contentsDigest(text);
    // The risk is checked at the threshold just loaded; removing the key first makes the read on
    // the next line publish nothing.
    if (!text || !commandGuard_.get()->analyze(*text, commandGuardThreshold_.get())) {
        defaults_->removeObject(lastCommandRiskKey);
    }
    lastCommandRisk_.set(storedCommandRisk(*defaults_, lastCommandRiskKey));
}

ClipboardMonitor::~ClipboardMonitor() = default;

// --- Settings ----------------------------------------------------------------

void ClipboardMonitor::setIsCommandGuardEnabled(bool enabled) {
    isCommandGuardEnabled_.set(enabled);
    defaults_->setBool(commandGuardEnabledKey, enabled);
}

void ClipboardMonitor::setCommandGuardThreshold(CommandRiskSeverity threshold) {
    commandGuardThreshold_.set(threshold);
    // Stored as its raw string, which storedThreshold() turns back with enumFromRawValue.
    defaults_->setString(commandGuardThresholdKey, std::string(rawValue(threshold)));
}

void ClipboardMonitor::setShouldNeutralizeRiskyCommands(bool neutralize) {
    shouldNeutralizeRiskyCommands_.set(neutralize);
    defaults_->setBool(commandGuardNeutralizeKey, neutralize);
}

void ClipboardMonitor::setAutomaticShareLinkResolutionEnabled(bool enabled) {
    automaticShareLinkResolutionEnabled_.set(enabled);
    defaults_->setBool(automaticShareLinkResolutionKey, enabled);
}

void ClipboardMonitor::followSettings() {
    take(isCommandGuardEnabled_, storedBool(*defaults_, commandGuardEnabledKey, true));
    take(commandGuardThreshold_, storedThreshold(*defaults_));
    take(shouldNeutralizeRiskyCommands_, defaults_->boolForKey(commandGuardNeutralizeKey));
    take(automaticShareLinkResolutionEnabled_,
         defaults_->boolForKey(automaticShareLinkResolutionKey));
}

void ClipboardMonitor::followDailyCount() {
    // The key is captured by value, so the observer keeps reading the day it was made for even
    // after countedDay_ moves on.
    const std::string key = std::string(dailyCountKeyPrefix) + countedDay_.key();
    dailyCountObserver_ = defaults_->observe(
        key, [this, key] { take(cleanedCountToday_, defaults_->integerForKey(key)); });
}

// Builds the key from a time point alone, so it needs no monitor instance.
std::string ClipboardMonitor::dailyCountKey(std::chrono::system_clock::time_point now) {
    return std::string(dailyCountKeyPrefix) + calendarDayKey(now);
}

// --- Polling -----------------------------------------------------------------

void ClipboardMonitor::start() {
    if (isStarted()) {
        return;
    }
    // The watch starts before the timer, so the first tick already runs while the clipboard is
    // watched.
    watching_ = pasteboard_->watch();
    // The handle dies with the monitor, and a scheduler never calls a
    // cancelled timer, so `this` cannot dangle here.
    timer_ = environment_.timers->scheduleRepeating(pollInterval, [this] { poll(); });
}

void ClipboardMonitor::stop() {
    // The timer goes first, so no tick is left to run once the watch has ended.
    timer_.reset();
    watching_.reset();
}

void ClipboardMonitor::poll() {
    // Checked on every tick, even when the clipboard is unchanged, so the count moves to the new
    // day at the first tick after midnight.
    refreshDailyCount();
    const std::int64_t count = pasteboard_->changeCount();
    // A continued watch compares the contents themselves: the change count
    // is this program's own and started with it.
    if (!continuedDigest_) {
        if (count == lastChangeCount_) {
            return;
        }
        // The monitor's own write is taken as seen without reading it, so its cleaned or
        // neutralized text is never handled again.
        if (count == ownWriteChangeCount_) {
            lastChangeCount_ = count;
            return;
        }
    }
    const ClipboardRead read = readClipboardContents();
    if (read.timedOut) {
        // A slow owner of the contents may hand them over next time: the
        // change stays unhandled for the next ticks, up to the attempt limit.
        if (timedOutChangeCount_ != count) {
            timedOutChangeCount_ = count;
            timedOutReads_ = 0;
        }
        // Example: change 12 times out. The first tick sets the count to 1 and returns, and the
        // second sets it to 2 and returns. The third reaches 3, which is not below 3, so it falls
        // through with no text: change 12 becomes seen and the next line returns.
        if (++timedOutReads_ < maximumReadAttempts) {
            return;
        }
    }
    lastChangeCount_ = count;
    const std::optional<std::string>& text = read.text;
    // The continued digest is compared once only; from here on change counts decide again.
    const std::optional<std::string> seenBefore = std::exchange(continuedDigest_, std::nullopt);
    lastSeenDigest_ = contentsDigest(text);
    // Without a continued watch, seenBefore is nothing and never equals a digest, so any readable
    // text goes on.
    if (!text || lastSeenDigest_ == seenBefore) {
        return;
    }
    // A missed-tracker report is evidence of a link as it was: cleaning it
    // would erase the tracker it reports. It stays as copied, by this program
    // or another (the browser host writes it through the desktop's clipboard
    // tool, which can offer no mark beside the text).
    if (MissedTrackerReport::isReportText(*text)) {
        return;
    }
    // A flagged text is neither cleaned nor allowed to clear the risk it just set.
    if (guardCommand(*text)) {
        return;
    }
    // A harmless new copy means the risky text is no longer there to paste, so the standing
    // warning goes.
    lastCommandRisk_.set(std::nullopt);
    defaults_->removeObject(lastCommandRiskKey);
    // isEnabled_ gates cleaning only; Command Guard and clearing of the risk run whether it is on
    // or off.
    if (isEnabled_.get()) {
        clean(*text);
    }
}

void ClipboardMonitor::continueWatch(std::string digest) {
    // Held until the next tick, writeBack() or cleanNow() clears it.
    continuedDigest_ = std::move(digest);
}

void ClipboardMonitor::cleanNow() {
    // Unlike poll(), this ignores the change count and isEnabled_, and leaves the last risk
    // standing when the text is not flagged.
    const std::optional<std::string> text = readClipboard();
    continuedDigest_.reset();
    lastSeenDigest_ = contentsDigest(text);
    if (text && !guardCommand(*text)) {
        clean(*text);
    }
}

ClipboardMonitor::ClipboardRead ClipboardMonitor::readClipboardContents() const {
    const auto forms = internal::readPasteboardForms(*pasteboard_, *environment_.monotonicClock,
                                                     {.maximumStringBytes = maximumStringBytes,
                                                      .maximumItems = maximumItems,
                                                      .maximumReadTime = maximumReadTime});
    if (!forms) {
        // Failures other than a timeout give no text and no timeout, so poll() takes the change as
        // seen without retrying it.
        return {std::nullopt, forms.error() == internal::PasteboardReadFailure::timedOut};
    }
    return {PastePayloadSelector::select(*forms), false};
}

// clearAndWrite gives the change count of the write, or nothing when the write did not take.
bool ClipboardMonitor::writeBack(std::string_view text) {
    const std::optional<std::int64_t> count = pasteboard_->clearAndWrite(text);
    if (!count) {
        return false;
    }
    // Both counts are set so the next tick returns early. The digest is set too, so
    // lastSeenDigest() reports this write.
    ownWriteChangeCount_ = *count;
    lastChangeCount_ = *count;
    lastSeenDigest_ = sha256Hex(text);
    // This write is now the contents last seen, so a pending continued comparison no longer
    // applies.
    continuedDigest_.reset();
    return true;
}

ClipboardMonitor::CleanState ClipboardMonitor::cleanState() const {
    const auto& recorder = urlCleaner_->lastCleanRecorder();
    // A cleaner without a recorder gives a snapshot with no record, and restoreCleanState() then
    // leaves the record alone.
    return {recorder ? recorder->current() : std::nullopt, clipboardRecovery_, textBlockState_};
}

void ClipboardMonitor::restoreCleanState(CleanState state) {
    if (const auto& recorder = urlCleaner_->lastCleanRecorder()) {
        recorder->restore(std::move(state.record));
    }
    clipboardRecovery_ = std::move(state.recovery);
    textBlockState_ = std::move(state.textBlock);
}

// --- Command Guard -----------------------------------------------------------

bool ClipboardMonitor::guardCommand(const std::string& text) {
    // With the guard off, the text goes on to cleaning.
    if (!isCommandGuardEnabled_.get()) {
        return false;
    }
    const std::optional<CommandRiskResult> risk =
        commandGuard_.get()->analyze(text, commandGuardThreshold_.get());
    if (!risk) {
        return false;
    }
    if (shouldNeutralizeRiskyCommands_.get()) {
        // When the neutralized text cannot be written, nothing is recorded or announced, and true
        // still keeps poll() from cleaning the older text.
        if (!writeBack(CommandGuard::neutralizedCommand(text))) {
            return true;  // nothing was neutralized; the newer copy is next
        }
        statsTracker_->recordCommandRisk(*risk, true);
        notificationManager_->sendCommandWarningNotification(*risk, true);
        // Nothing risky is left to paste, so no warning stands.
        lastCommandRisk_.set(std::nullopt);
        defaults_->removeObject(lastCommandRiskKey);
    } else {
        lastCommandRisk_.set(risk);
        // Stored so that a later construction can bring the warning back while the same text is
        // still on the clipboard.
        defaults_->setData(lastCommandRiskKey, toData(risk->encoded()));
        statsTracker_->recordCommandRisk(*risk, false);
        notificationManager_->sendCommandWarningNotification(*risk, false);
    }
    return true;
}

// --- Cleaning ----------------------------------------------------------------

bool ClipboardMonitor::clean(const std::string& text) {
    // Taken before anything changes, so a write that fails can undo the recovery, record and block
    // state this clean sets.
    CleanState before = cleanState();
    std::optional<TextURLBlock> block = TextURLBlock::make(text);
    std::optional<ClipboardLink> link;
    if (block && !block->matches().empty()) {
        // Several links always go through the block path, which rewrites each link and keeps the
        // text between them.
        if (block->matches().size() > 1) {
            return cleanTextBlock(std::move(*block), std::move(before));
        }
        // Both readers must agree on the one link before it is replaced in
        // place; otherwise the block's reading, which keeps every byte around
        // each link, is the safe one.
        link = ClipboardLink::make(text);
        if (!link || link->url() != block->matches().front().url) {
            return cleanTextBlock(std::move(*block), std::move(before));
        }
    } else {
        link = ClipboardLink::make(text);
    }

    // The single-link path drops any state from an earlier text block.
    textBlockState_.reset();
    if (!link) {
        return false;
    }
    CleanOutcome outcome = urlCleaner_->cleanWithOutcome(link->url());
    switch (outcome.kind()) {
        case CleanOutcome::Kind::invalid:
            lastSkippedDomain_.set(std::nullopt);
            return false;
        case CleanOutcome::Kind::skippedDisabled:
            // A host whose cleaning is switched off is published, and true reports the copy as
            // handled without writing anything.
            lastSkippedDomain_.set(*outcome.skippedHost());
            return true;
        case CleanOutcome::Kind::cleaned:
        case CleanOutcome::Kind::unchanged:
            break;
    }

    // Nothing for an unchanged outcome; pending-resolution is then judged on the link as copied.
    CleanResult* const cleaned = outcome.cleanedResult();
    const bool pending =
        ShareLinkResolutionPolicy::needsResolution(cleaned ? cleaned->cleanedURL : link->url());
    if (cleaned) {
        // Set before writing; restoreCleanState() takes it back if the write fails.
        clipboardRecovery_ = ClipboardRecovery{link->url(), text};
    }
    if (!pending) {
        lastSkippedDomain_.set(std::nullopt);
        if (!cleaned) {
            return false;
        }
        if (!writeBack(link->replacingURL(cleaned->cleanedURL))) {
            restoreCleanState(std::move(before));
            return true;
        }
        // Counting, stats and the notification follow only a write that took.
        recordCleanedResult(*cleaned);
        return true;
    }

    if (cleaned) {
        if (!writeBack(link->replacingURL(cleaned->cleanedURL))) {
            restoreCleanState(std::move(before));
            return true;
        }
        // A pending result is shown and stored but not counted; recordCleanedResult() is not
        // called on this path.
        presentPendingShareLinkResult(*cleaned);
    } else {
        // The clipboard may hold the monitor's own earlier output for this link
        // (copied again, or "clean now"): then it is already presented.
        const std::optional<CleanResult>& last = lastCleanedResult_.get();
        bool alreadyPresented = false;
        // Example: recovery text "see L?x", last cleaned URL L, and clipboard "see L". The
        // recovered link rewritten to L gives "see L", which equals the clipboard, so the result
        // is already presented.
        if (last && last->cleanedURL == link->url() && clipboardRecovery_) {
            const auto recovered = ClipboardLink::make(clipboardRecovery_->text);
            alreadyPresented = recovered && recovered->replacingURL(link->url()) == text;
        }
        if (!alreadyPresented) {
            clipboardRecovery_ = ClipboardRecovery{link->url(), text};
            presentPendingShareLinkResult(
                CleanResult{.originalURL = link->url(), .cleanedURL = link->url()});
        }
    }
    if (automaticShareLinkResolutionEnabled_.get()) {
        // Automatic resolution starts only after the result is presented, so it resolves what is
        // now recorded as the last result.
        resolvePendingShareLink();
    }
    return true;
}

// --- Recording ---------------------------------------------------------------

void ClipboardMonitor::refreshDailyCount() {
    const CalendarDay today = CalendarDay::local(environment_.clock->now());
    // Same day: the count and its observer stay as they are.
    if (today == countedDay_) {
        return;
    }
    // After midnight the running count belongs to yesterday; today's starts
    // from what was stored for today, if anything.
    countedDay_ = today;
    cleanedCountToday_.set(
        defaults_->integerForKey(std::string(dailyCountKeyPrefix) + today.key()));
    followDailyCount();
}

void ClipboardMonitor::recordCleanedResult(const CleanResult& result) {
    lastCleanedResult_.set(result);
    // Rolled over before incrementing, so a clean just after midnight counts for the new day's
    // key.
    refreshDailyCount();
    cleanedCountToday_.set(internal::incremented(cleanedCountToday_.get()));
    // One added to the stored count, not this count stored: another process
    // counting into the same settings keeps its cleans.
    defaults_->update(std::string(dailyCountKeyPrefix) + countedDay_.key(),
                      internal::incrementedStoredCount);
    storeLastCleanedResult(result);
    statsTracker_->recordClean(result);
    notificationManager_->sendCleanNotification(result);
}

void ClipboardMonitor::resetDailyCleanCounts() {
    // Earlier days' counts are shown nowhere, but they are cleaning
    // statistics all the same: none is kept.
    for (const auto& [key, value] : defaults_->dictionaryRepresentation()) {
        // Every day's key is removed, today's included, so the count published on the next line
        // matches the store.
        if (key.starts_with(dailyCountKeyPrefix)) {
            defaults_->removeObject(key);
        }
    }
    countedDay_ = CalendarDay::local(environment_.clock->now());
    cleanedCountToday_.set(0);
    // Re-observes today's key, which a day change since construction may have moved.
    followDailyCount();
}

void ClipboardMonitor::storeLastCleanedResult(const CleanResult& result) {
    defaults_->setData(lastCleanedResultKey, toData(result.encoded()));
}

void ClipboardMonitor::presentPendingShareLinkResult(const CleanResult& result) {
    // Pending results also clear any skipped host and resolution error left from earlier copies.
    lastCleanedResult_.set(result);
    lastSkippedDomain_.set(std::nullopt);
    shareLinkResolutionError_.set(std::nullopt);
    storeLastCleanedResult(result);
}

void ClipboardMonitor::recordTextBlockClean(const std::string& text, const BlockResults& results) {
    for (const auto& result : results) {
        // Missing results and links the cleaner left unchanged are skipped; when no link changed,
        // nothing is recorded.
        if (!result || result->originalURL == result->cleanedURL) {
            continue;
        }
        clipboardRecovery_ = ClipboardRecovery{result->originalURL, text};
        if (const auto& recorder = urlCleaner_->lastCleanRecorder()) {
            recorder->record(result->originalURL, result->cleanedURL,
                             std::string(textBlockSurface));
        }
        // Only the first changed link becomes the recovery and record.
        return;
    }
}

// --- Actions -----------------------------------------------------------------

bool ClipboardMonitor::restoreLastOriginal() {
    const auto& recorder = urlCleaner_->lastCleanRecorder();
    if (!recorder) {
        return false;
    }
    // Taken before writing, and handed back on failure, so a second call after a success answers
    // false.
    const std::optional<LastCleanRecord> record = recorder->takeAndClear();
    if (!record) {
        return false;
    }
    // The whole copied text comes back only when the recovery belongs to this record's link;
    // otherwise just the original link is written.
    const bool wholeText = clipboardRecovery_ && clipboardRecovery_->url == record->originalURL;
    if (!writeBack(wholeText ? clipboardRecovery_->text : record->originalURL)) {
        recorder->restore(record);
        return false;
    }
    clipboardRecovery_.reset();
    textBlockState_.reset();
    // Today's count and the stats are left alone; only the shown and stored last result are
    // cleared.
    lastCleanedResult_.set(std::nullopt);
    defaults_->removeObject(lastCleanedResultKey);
    return true;
}

std::optional<std::string> ClipboardMonitor::disableLastDomain() {
    const auto& exceptions = urlCleaner_->exceptionStore();
    const auto& recorder = urlCleaner_->lastCleanRecorder();
    if (!exceptions || !recorder) {
        return std::nullopt;
    }
    const std::optional<LastCleanRecord> record = recorder->current();
    if (!record) {
        return std::nullopt;
    }
    // When no host can be taken from the link, the method returns early and the recorded clean
    // stays.
    std::optional<std::string> host = DomainExceptionStore::normalizedHost(record->originalURL);
    if (!host) {
        return std::nullopt;
    }
    exceptions->disable(*host);
    recorder->clear();
    return host;
}

void ClipboardMonitor::writeUserCopy(std::string_view text) {
    // A copy of another program taken at that very moment stays: it is newer.
    static_cast<void>(writeBack(text));
}

void ClipboardMonitor::clearLastCommandRisk() {
    lastCommandRisk_.set(std::nullopt);
    defaults_->removeObject(lastCommandRiskKey);
}

void ClipboardMonitor::recordFunctionalTransformation(const CleanOperation& operation) {
    // Operations that used the network, or are of any other kind, change nothing.
    if (operation.kind != CleanOperationKind::functionalTransformation || operation.networkUsed) {
        return;
    }
    const std::optional<CleanResult>& last = lastCleanedResult_.get();
    if (!last) {
        return;
    }
    // appendingOperation builds a new result, which is published and then stored from the
    // published value.
    lastCleanedResult_.set(last->appendingOperation(operation, std::nullopt));
    storeLastCleanedResult(*lastCleanedResult_.get());
}

void ClipboardMonitor::reloadCommandGuard() {
    // A loader that returns nothing leaves the current guard in place.
    if (auto guard = environment_.loadCommandGuard()) {
        commandGuard_.set(std::move(guard));
    }
}

}  // namespace scourlet
