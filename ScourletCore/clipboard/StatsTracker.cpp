/*
 * Counts cleans and risky commands for the statistics screens. Lifetime totals and per-case
 * counters live under separate keys in the settings store; per-calendar-day buckets live as one
 * encoded blob and feed the windowed snapshots. A record updates the published value in memory
 * first, then applies an increment to whatever the store holds, inside the follower's ownWrites.
 * Writes to the watched keys from elsewhere reach followStored, which rereads the values. For the
 * buckets, storedBuckets_ keeps the last bytes this tracker loaded or wrote. A change replaces
 * stored bytes that still equal those; otherwise it is replayed on the stored buckets. Buckets of
 * days outside the kept range are pruned at load and with every daily change.
 */
#include "ScourletCore/clipboard/StatsTracker.h"

#include <algorithm>
#include <cassert>
#include <set>
#include <utility>
#include <vector>

#include "ScourletCore/clipboard/TrackingImpactAnalyzer.h"
#include "ScourletCore/platform/CalendarDay.h"

namespace scourlet {

namespace {

using internal::DailyStatsBucket;
using internal::incremented;
using internal::saturatingSum;

// One store key per case: the prefix followed by the case's raw value.
std::string keyOf(std::string_view prefix, std::string_view rawValue) {
    std::string key;
    key.reserve(prefix.size() + rawValue.size());
    key.append(prefix).append(rawValue);
    return key;
}

// Every case gets an entry read from its own key, so the map always holds all cases.
template <class Key, std::size_t N>
std::map<Key, std::int64_t> readCounters(const UserDefaults& defaults, std::string_view prefix,
                                         const std::array<Key, N>& cases) {
    std::map<Key, std::int64_t> counts;
    for (Key key : cases) {
        counts[key] = defaults.integerForKey(keyOf(prefix, rawValue(key)));
    }
    return counts;
}

// The same shape with zeros, so purged stats and windowed sums still list every case.
template <class Key, std::size_t N>
std::map<Key, std::int64_t> zeroCounts(const std::array<Key, N>& cases) {
    std::map<Key, std::int64_t> counts;
    for (Key key : cases) {
        counts[key] = 0;
    }
    return counts;
}

// Bucket counts are keyed by raw-value text: a name not yet present starts at 1, an existing one
// is passed through incremented.
void incrementEntry(DailyStatsBucket::Counts& counts, std::string_view rawValue) {
    auto it = counts.find(rawValue);
    if (it == counts.end()) {
        counts.emplace(std::string(rawValue), 1);
    } else {
        it->second = incremented(it->second);
    }
}

// Adds the bucket's entries for the known cases; entries under other names
// (written by another version) are not counted.
template <class Key>
void addKnown(std::map<Key, std::int64_t>& totals, const DailyStatsBucket::Counts& counts) {
    // The loop runs over `totals`, which hold every known case, so names in the bucket that match
    // no case are never looked at.
    for (auto& [key, total] : totals) {
        const auto it = counts.find(rawValue(key));
        if (it != counts.end()) {
            total = saturatingSum(total, it->second);
        }
    }
}

// A case without an entry counts as 0.
template <class Key>
std::int64_t countOf(const std::map<Key, std::int64_t>& counts, Key key) {
    const auto it = counts.find(key);
    return it == counts.end() ? 0 : it->second;
}

}  // namespace

StatsTracker::StatsTracker(std::shared_ptr<UserDefaults> defaults,
                           std::shared_ptr<const Clock> clock)
    : defaults_(std::move(defaults)), clock_(std::move(clock)) {
    assert(defaults_ && clock_);
    // The follower watches exactly the keys storedKeys() lists and hands each changed key to
    // followStored. load() follows, and its pruning may already write buckets through the
    // follower.
    follower_ = std::make_unique<StoredKeysFollower>(
        *defaults_, storedKeys(), [this](std::string_view key) { followStored(key); });
    load();
}

// The five fixed keys, plus one counter key for each case of the four enumerations.
std::vector<std::string> StatsTracker::storedKeys() {
    std::vector<std::string> keys{std::string(kCollectionEnabledKey), std::string(kTotalKey),
                                  std::string(kCommandWarningsKey),
                                  std::string(kNeutralizedCommandsKey),
                                  std::string(kDailyBucketsKey)};
    const auto add = [&keys](std::string_view prefix, const auto& cases) {
        for (const auto value : cases) {
            keys.push_back(keyOf(prefix, rawValue(value)));
        }
    };
    add(kCategoryPrefix, allCases<RuleCategoryType>());
    add(kCommandSeverityPrefix, allCases<CommandRiskSeverity>());
    add(kImpactPrefix, allCases<TrackingImpactLevel>());
    add(kConfidencePrefix, allCases<TrackingImpactConfidence>());
    return keys;
}

void StatsTracker::followStored(std::string_view key) {
    // The collection switch has no held field here, so a change to it is only announced.
    if (key == kCollectionEnabledKey) {
        objectWillChange().emit();
        return;
    }
    // Any other key rereads every total and counter, not just the changed one; each field is set
    // only when its value differs, so unchanged fields publish nothing.
    const auto take = [](auto& field, auto stored) {
        if (stored != field.get()) {
            field.set(std::move(stored));
        }
    };
    take(totalCleaned_, defaults_->integerForKey(kTotalKey));
    take(totalCommandWarnings_, defaults_->integerForKey(kCommandWarningsKey));
    take(neutralizedCommands_, defaults_->integerForKey(kNeutralizedCommandsKey));
    take(categoryStats_, readCounters(*defaults_, kCategoryPrefix, allCases<RuleCategoryType>()));
    take(commandSeverityStats_,
         readCounters(*defaults_, kCommandSeverityPrefix, allCases<CommandRiskSeverity>()));
    take(impactStats_, readCounters(*defaults_, kImpactPrefix, allCases<TrackingImpactLevel>()));
    take(confidenceStats_,
         readCounters(*defaults_, kConfidencePrefix, allCases<TrackingImpactConfidence>()));
    if (key == kDailyBucketsKey) {
        const auto data = defaults_->dataForKey(kDailyBucketsKey);
        // Bytes equal to those this tracker last wrote or loaded need no decode. Missing data, or
        // no bytes on record, always reloads.
        if (!data || !storedBuckets_ || *data != *storedBuckets_) {
            objectWillChange().emit();
            loadDailyBuckets();
        }
    }
}

void StatsTracker::setCollectionEnabled(bool enabled) {
    follower_->ownWrites([&] { defaults_->setBool(kCollectionEnabledKey, enabled); });
    objectWillChange().emit();
}

// Unlike followStored, every field is set unconditionally here.
void StatsTracker::load() {
    totalCleaned_.set(defaults_->integerForKey(kTotalKey));
    totalCommandWarnings_.set(defaults_->integerForKey(kCommandWarningsKey));
    neutralizedCommands_.set(defaults_->integerForKey(kNeutralizedCommandsKey));
    categoryStats_.set(readCounters(*defaults_, kCategoryPrefix, allCases<RuleCategoryType>()));
    commandSeverityStats_.set(
        readCounters(*defaults_, kCommandSeverityPrefix, allCases<CommandRiskSeverity>()));
    impactStats_.set(readCounters(*defaults_, kImpactPrefix, allCases<TrackingImpactLevel>()));
    confidenceStats_.set(
        readCounters(*defaults_, kConfidencePrefix, allCases<TrackingImpactConfidence>()));
    loadDailyBuckets();
    pruneDailyBuckets(clock_->now());
}

void StatsTracker::recordClean(const CleanResult& result) {
    // With collection off nothing is counted anywhere, daily buckets included.
    if (!isCollectionEnabled()) {
        return;
    }
    incrementTotal(totalCleaned_, kTotalKey);
    // Each occurrence in matchedCategories counts, so a category listed twice counts twice.
    for (RuleCategoryType category : result.matchedCategories) {
        incrementCounter(categoryStats_, category, kCategoryPrefix);
    }
    // Each clean counts exactly one impact level and one confidence, both taken from
    // TrackingImpactAnalyzer.
    const TrackingImpactReport report = TrackingImpactAnalyzer::analyze(result);
    incrementCounter(impactStats_, report.impactLevel, kImpactPrefix);
    incrementCounter(confidenceStats_, report.confidence, kConfidencePrefix);

    changeDailyBuckets(countedToday(
        clock_->now(), [categories = result.matchedCategories, report](DailyStatsBucket& bucket) {
            bucket.totalCleaned = incremented(bucket.totalCleaned);
            for (RuleCategoryType category : categories) {
                incrementEntry(bucket.categoryStats, rawValue(category));
            }
            incrementEntry(bucket.impactStats, rawValue(report.impactLevel));
            incrementEntry(bucket.confidenceStats, rawValue(report.confidence));
        }));
}

void StatsTracker::recordCommandRisk(const CommandRiskResult& result, bool neutralized) {
    const CommandRiskSeverity severity = result.severity;
    if (!isCollectionEnabled()) {
        return;
    }
    incrementTotal(totalCommandWarnings_, kCommandWarningsKey);
    // A neutralized command also counts as a warning, so warnings include neutralized commands.
    if (neutralized) {
        incrementTotal(neutralizedCommands_, kNeutralizedCommandsKey);
    }
    incrementCounter(commandSeverityStats_, severity, kCommandSeverityPrefix);

    changeDailyBuckets(
        countedToday(clock_->now(), [severity, neutralized](DailyStatsBucket& bucket) {
            bucket.totalCommandWarnings = incremented(bucket.totalCommandWarnings);
            if (neutralized) {
                bucket.neutralizedCommands = incremented(bucket.neutralizedCommands);
            }
            incrementEntry(bucket.commandSeverityStats, rawValue(severity));
        }));
}

void StatsTracker::purgeStats() {
    follower_->ownWrites([this] { purgeStoredStats(); });
}

// The published values become zeros for every case, while their store keys are removed rather than
// written as 0.
void StatsTracker::purgeStoredStats() {
    totalCleaned_.set(0);
    totalCommandWarnings_.set(0);
    neutralizedCommands_.set(0);
    defaults_->removeObject(kTotalKey);
    defaults_->removeObject(kCommandWarningsKey);
    defaults_->removeObject(kNeutralizedCommandsKey);

    categoryStats_.set(zeroCounts(allCases<RuleCategoryType>()));
    for (RuleCategoryType category : allCases<RuleCategoryType>()) {
        defaults_->removeObject(keyOf(kCategoryPrefix, rawValue(category)));
    }
    commandSeverityStats_.set(zeroCounts(allCases<CommandRiskSeverity>()));
    for (CommandRiskSeverity severity : allCases<CommandRiskSeverity>()) {
        defaults_->removeObject(keyOf(kCommandSeverityPrefix, rawValue(severity)));
    }
    impactStats_.set(zeroCounts(allCases<TrackingImpactLevel>()));
    for (TrackingImpactLevel level : allCases<TrackingImpactLevel>()) {
        defaults_->removeObject(keyOf(kImpactPrefix, rawValue(level)));
    }
    confidenceStats_.set(zeroCounts(allCases<TrackingImpactConfidence>()));
    for (TrackingImpactConfidence confidence : allCases<TrackingImpactConfidence>()) {
        defaults_->removeObject(keyOf(kConfidencePrefix, rawValue(confidence)));
    }

    dailyBuckets_.clear();
    // With no bytes on record, the next daily change is replayed on whatever the store then holds.
    storedBuckets_.reset();
    defaults_->removeObject(kDailyBucketsKey);
}

StatsSnapshot StatsTracker::snapshot(StatsWindow window) const {
    // A window with a day count sums the daily buckets; a window dayCount gives no number for uses
    // the lifetime totals.
    if (const auto days = dayCount(window)) {
        return snapshot(*days);
    }
    return StatsSnapshot{
        .totalCleaned = totalCleaned(),
        .totalCommandWarnings = totalCommandWarnings(),
        .neutralizedCommands = neutralizedCommands(),
        .categoryStats = categoryStats(),
        .commandSeverityStats = commandSeverityStats(),
        .impactStats = impactStats(),
        .confidenceStats = confidenceStats(),
    };
}

StatsSnapshot StatsTracker::snapshot(int days) const {
    StatsSnapshot sum{
        .categoryStats = zeroCounts(allCases<RuleCategoryType>()),
        .commandSeverityStats = zeroCounts(allCases<CommandRiskSeverity>()),
        .impactStats = zeroCounts(allCases<TrackingImpactLevel>()),
        .confidenceStats = zeroCounts(allCases<TrackingImpactConfidence>()),
    };
    // Days without a bucket add nothing; counts are combined with saturatingSum.
    for (const std::string& key : recentCalendarDayKeys(clock_->now(), days)) {
        const auto it = dailyBuckets_.find(key);
        if (it == dailyBuckets_.end()) {
            continue;
        }
        const DailyStatsBucket& bucket = it->second;
        sum.totalCleaned = saturatingSum(sum.totalCleaned, bucket.totalCleaned);
        sum.totalCommandWarnings =
            saturatingSum(sum.totalCommandWarnings, bucket.totalCommandWarnings);
        sum.neutralizedCommands =
            saturatingSum(sum.neutralizedCommands, bucket.neutralizedCommands);
        addKnown(sum.categoryStats, bucket.categoryStats);
        addKnown(sum.commandSeverityStats, bucket.commandSeverityStats);
        addKnown(sum.impactStats, bucket.impactStats);
        addKnown(sum.confidenceStats, bucket.confidenceStats);
    }
    return sum;
}

std::string StatsTracker::exportCSV() const {
    // One line per window, section and label, such as "<window>,Command Guard,Warnings,3".
    std::string csv = "Window,Section,Label,Count";
    const auto line = [&csv](StatsWindow window, std::string_view section, std::string_view label,
                             std::int64_t count) {
        csv += '\n';
        csv += rawValue(window);
        csv += ',';
        csv += section;
        csv += ',';
        csv += label;
        csv += ',';
        csv += std::to_string(count);
    };
    // The raw severity values are lower case; the export labels them as titles.
    constexpr std::array<std::string_view, 3> kSeverityLabels{"Info", "Warning", "Danger"};
    // Labels are matched to severities by position in allCases; the assertion checks only that the
    // counts agree, not the order.
    static_assert(allCases<CommandRiskSeverity>().size() == kSeverityLabels.size());

    for (StatsWindow window : allCases<StatsWindow>()) {
        const StatsSnapshot s = snapshot(window);
        line(window, "Overview", "Total URLs Cleaned", s.totalCleaned);
        line(window, "Command Guard", "Warnings", s.totalCommandWarnings);
        line(window, "Command Guard", "Neutralized", s.neutralizedCommands);
        for (std::size_t i = 0; i < allCases<CommandRiskSeverity>().size(); ++i) {
            line(window, "Command Guard", kSeverityLabels[i],
                 countOf(s.commandSeverityStats, allCases<CommandRiskSeverity>()[i]));
        }
        for (RuleCategoryType category : allCases<RuleCategoryType>()) {
            line(window, "Category", rawValue(category), countOf(s.categoryStats, category));
        }
        // Impact and confidence rows follow impactOrder and confidenceOrder, not the order of
        // allCases.
        for (TrackingImpactLevel level : impactOrder) {
            line(window, "Impact", rawValue(level), countOf(s.impactStats, level));
        }
        for (TrackingImpactConfidence confidence : confidenceOrder) {
            line(window, "Confidence", rawValue(confidence),
                 countOf(s.confidenceStats, confidence));
        }
    }
    return csv;
}

void StatsTracker::loadDailyBuckets() {
    // Cleared first, so absent or undecodable data leaves no buckets and no bytes on record.
    dailyBuckets_.clear();
    storedBuckets_.reset();
    const auto data = defaults_->dataForKey(kDailyBucketsKey);
    if (!data) {
        return;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(data->data()), data->size());
    if (auto buckets = internal::decodeDailyStatsBuckets(bytes)) {
        dailyBuckets_ = std::move(*buckets);
        // Bytes are kept only when they decoded, so undecodable stored data is never taken for
        // this tracker's own write.
        storedBuckets_ = std::make_shared<const DefaultsData>(std::move(*data));
    }
}

void StatsTracker::changeDailyBuckets(BucketsChange change) {
    // The change is applied in memory first. If encoding then fails, nothing is stored and
    // storedBuckets_ stays as it was.
    change(dailyBuckets_);
    auto encoded = internal::encodeDailyStatsBuckets(dailyBuckets_);
    if (!encoded) {
        return;
    }
    auto after = std::make_shared<const DefaultsData>(std::move(*encoded));
    // While the store holds what this tracker wrote last (nobody else counted
    // meanwhile), the result is what was just encoded here; otherwise the
    // change is made to the stored buckets.
    follower_->ownWrites([&] { storeDailyBucketsChange(std::move(change), after); });
    // After a replay the store may hold other bytes than `after`; a later followStored for the key
    // then finds them different and reloads.
    storedBuckets_ = std::move(after);
}

void StatsTracker::storeDailyBucketsChange(BucketsChange change,
                                           const std::shared_ptr<const DefaultsData>& after) {
    defaults_->update(
        kDailyBucketsKey,
        [change = std::move(change), before = storedBuckets_,
         after](std::optional<DefaultsValue> stored) -> std::optional<DefaultsValue> {
            const DefaultsData* bytes =
                stored && stored->is_binary()
                    ? &static_cast<const DefaultsData&>(stored->get_binary())
                    : nullptr;
            // Without bytes on record (`before` null), every write takes the replay path below.
            if (before && bytes != nullptr && *bytes == *before) {
                return DefaultsValue::binary(*after);
            }
            internal::DailyStatsBuckets buckets;
            // Stored data that is missing, not binary or undecodable is replayed on as empty
            // buckets, so the change then overwrites it.
            if (bytes != nullptr) {
                if (auto decoded = internal::decodeDailyStatsBuckets(std::string_view(
                        reinterpret_cast<const char*>(bytes->data()), bytes->size()))) {
                    buckets = std::move(*decoded);
                }
            }
            change(buckets);
            auto merged = internal::encodeDailyStatsBuckets(buckets);
            if (!merged) {
                // When the replayed buckets cannot be encoded, the stored value is returned
                // unchanged.
                return stored;
            }
            return DefaultsValue::binary(std::move(*merged));
        });
}

namespace {

// Drops the buckets of days other than `keep`; true when any went.
bool pruneBuckets(internal::DailyStatsBuckets& buckets, const std::vector<std::string>& keep) {
    // The set holds views into `keep`, which outlives the call.
    const std::set<std::string_view> kept(keep.begin(), keep.end());
    return std::erase_if(buckets,
                         [&kept](const auto& entry) { return !kept.contains(entry.first); }) > 0;
}

// The days whose buckets are kept at `now`: today, the days of the retention
// before it, and the days just ahead. A day ahead is one a clock put back, or a
// move to a zone further west, has made "tomorrow" for a while; its counts are
// the user's and come into the windows again when its date comes round.
std::vector<std::string> keptDayKeys(std::chrono::system_clock::time_point now) {
    // The retention's days up to and including today, then daysKeptAhead days after it.
    std::vector<std::string> keys = recentCalendarDayKeys(now, StatsTracker::retentionDays);
    const CalendarDay today = CalendarDay::local(now);
    for (int ahead = 1; ahead <= StatsTracker::daysKeptAhead; ++ahead) {
        keys.push_back(today.addingDays(ahead).key());
    }
    return keys;
}

}  // namespace

void StatsTracker::pruneDailyBuckets(TimePoint now) {
    std::vector<std::string> recent = keptDayKeys(now);
    // Checked first without writing, so a load with nothing outdated stores nothing.
    const bool outdated = std::any_of(dailyBuckets_.begin(), dailyBuckets_.end(), [&](const auto& e) {
        return std::find(recent.begin(), recent.end(), e.first) == recent.end();
    });
    if (outdated) {
        changeDailyBuckets([recent = std::move(recent)](internal::DailyStatsBuckets& buckets) {
            pruneBuckets(buckets, recent);
        });
    }
}

StatsTracker::BucketsChange StatsTracker::countedToday(
    TimePoint now, std::function<void(DailyStatsBucket&)> count) {
    // The days are worked out when the change is made, not kept with it: a
    // change waiting to be written costs little memory.
    return [now, day = calendarDayKey(now),
            count = std::move(count)](internal::DailyStatsBuckets& buckets) {
        pruneBuckets(buckets, keptDayKeys(now));
        auto it = buckets.find(day);
        if (it == buckets.end()) {
            // A new bucket carries its own day as dateKey, matching its map key.
            DailyStatsBucket bucket;
            bucket.dateKey = day;
            it = buckets.emplace(day, std::move(bucket)).first;
        }
        count(it->second);
    };
}

template <class Key>
void StatsTracker::incrementCounter(Published<std::map<Key, std::int64_t>>& field, Key key,
                                    std::string_view prefix) {
    // The whole map is copied, the one count raised, and the copy published.
    auto counts = field.get();
    std::int64_t& count = counts[key];
    count = incremented(count);
    field.set(std::move(counts));
    // The store gets internal::incrementedStoredCount applied to its own value, not the number
    // held here, so counts another writer stored are kept.
    follower_->ownWrites(
        [&] { defaults_->update(keyOf(prefix, rawValue(key)), internal::incrementedStoredCount); });
}

void StatsTracker::incrementTotal(Published<std::int64_t>& field, std::string_view key) {
    field.set(incremented(field.get()));
    // As with the counters: memory is raised and published first, then the stored value is
    // incremented where it stands.
    follower_->ownWrites([&] { defaults_->update(key, internal::incrementedStoredCount); });
}

}  // namespace scourlet
