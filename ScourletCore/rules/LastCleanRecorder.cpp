/*
 * Holds at most one record behind an atomically swapped immutable snapshot. Every write passes
 * through publish() under lock_, which notifies objectWillChange and publisher_ before swapping.
 * current() reads the snapshot without the lock.
 */
#include "ScourletCore/rules/LastCleanRecorder.h"

namespace scourlet {

namespace {
const Clock& systemClock() {
    // The function-local static is built on first use and lives until exit, so the default clock_
    // never dangles.
    static const SystemClock clock;
    return clock;
}
}  // namespace

LastCleanRecorder::LastCleanRecorder(const Clock* clock)
    : clock_(clock != nullptr ? clock : &systemClock()),
      snapshot_(std::make_shared<const std::optional<LastCleanRecord>>()) {}

std::optional<LastCleanRecord> LastCleanRecorder::current() const {
    return *snapshot_.load();
}

void LastCleanRecorder::record(std::string original, std::string cleaned, std::string surface) {
    // The timestamp is taken before the lock, so concurrent records may publish in an order that
    // differs from their times.
    LastCleanRecord record{std::move(original), std::move(cleaned), clock_->now(),
                           std::move(surface)};
    std::lock_guard guard(lock_);
    publish(std::move(record));
}

std::optional<LastCleanRecord> LastCleanRecorder::takeAndClear() {
    std::lock_guard guard(lock_);
    // The read and the clear share one lock, so of two concurrent takers only one gets the record.
    std::optional<LastCleanRecord> taken = *snapshot_.load();
    publish(std::nullopt);
    return taken;
}

void LastCleanRecorder::clear() {
    std::lock_guard guard(lock_);
    publish(std::nullopt);
}

void LastCleanRecorder::restore(std::optional<LastCleanRecord> record) {
    std::lock_guard guard(lock_);
    publish(std::move(record));
}

void LastCleanRecorder::publish(std::optional<LastCleanRecord> value) {
    objectWillChange().emit();
    publisher_.emit(value);
    snapshot_.store(std::make_shared<const std::optional<LastCleanRecord>>(std::move(value)));
}

}  // namespace scourlet
