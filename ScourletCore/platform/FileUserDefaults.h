// FileUserDefaults: a settings store kept in one JSON file, safe to share
// between processes.
//
// Each suite is one file, "<XDG config home>/scourlet/<suite name>.json". A
// change is visible in this object at once (reads, observers) and is written
// a moment later by a background thread of the store, together with every
// other change made meanwhile: about kFlushQuietDelay after the last change,
// never later than kFlushLatestDelay after the first one. A write takes an
// exclusive advisory lock on "<file>.lock", re-reads the file when another
// writer replaced it, applies this object's pending changes on top and
// atomically replaces the file (temporary file, fsync, rename), so processes
// that write different keys at the same time never lose each other's changes,
// and a reader never sees a half-written file. A pending update() is applied
// again at that moment to the value the file holds, so processes that change
// the same list or counter at once keep each other's changes too. Reads are served from memory
// and notice another writer's changes with one stat() of the file; a key with
// a change not yet written keeps this object's value.
//
// Another writer's changes (another process, a person editing the file): the
// values read take them up at the next read, and refresh() calls the
// observers of every key whose value they changed, once, on the thread that
// calls it. A program that runs for a while has refresh() called whenever
// the file's folder tells that the file changed (SettingsFileWatch).
//
// A file that cannot be read (a JSON mistake of a hand edit, a file that
// cannot be opened) is told, once per file as it is, by readFailurePublisher():
// which file, where the mistake is and where the file as it was is kept. The
// values read last stay in use, with this object's changes on top. A file
// that is not JSON of a store is copied, byte for byte, to
// "<file>.corrupt-<unix time>" when it is read (one copy of the same bytes is
// enough; copies are never deleted) and stays in place: a fixed file is read
// again, and a write of this object's changes replaces it, with the values
// read last and those changes. A file that cannot be copied, opened or read
// is left as it is, and writes fail until it can be read. An empty file (one
// an editor is writing in place) changes nothing: the values read before
// stay.
//
//   auto defaults = FileUserDefaults::suite(kApplicationSuiteName);
//   if (!defaults) { /* no config home: no persistent settings */ }
//   defaults->setBool("launchAtLogin", true);
//   defaults->synchronize();   // only where the value must be on disk now
//
// Durability: synchronize() writes the pending changes at once, and the
// destructor calls it, so the process-wide suite() objects are written when
// the process ends normally (return from main, exit()). Changes not yet
// written are lost when the process is killed or ends by _exit() or abort(),
// as with the settings API of macOS.
//
// Write failures: like the settings API of macOS, set() reports nothing. When
// the file cannot be written (a folder that cannot be created, a full disk),
// the new value stays visible in this object and pending, lastWriteError()
// tells what went wrong, and the write is tried again with the next change,
// the next synchronize(), and on its own after a growing pause (1 s up to a
// minute). writeErrorPublisher() tells when writes start failing and when
// they work again.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ScourletCore/platform/Json.h"
#include "ScourletCore/platform/Observable.h"
#include "ScourletCore/platform/Result.h"
#include "ScourletCore/platform/UserDefaults.h"
#include "ScourletCore/platform/internal/DefaultsValueCoding.h"

namespace scourlet {

class FileUserDefaults final : public UserDefaults {
public:
    // A settings file that could not be read as it is now.
    struct ReadFailure {
        std::filesystem::path file;
        // What is wrong: the parser's words for a JSON mistake ("syntax error
        // while parsing object key - unexpected '}'; expected string
        // literal"), the key of a value no store writes, or the system's
        // reason the file could not be read.
        std::string reason;
        // Where the JSON mistake is.
        std::optional<TextPosition> position;
        // The copy of the file as it was read; the file itself is replaced by
        // this store's next write. Nothing: the file is left as it is (and
        // writes fail) until it can be read.
        std::optional<std::filesystem::path> keptAs;
        // Why no copy could be made, when one was tried.
        std::optional<std::string> copyFailure;
        bool operator==(const ReadFailure&) const = default;

        // "the settings file "<file>" cannot be read: line 3, column 1:
        // <reason>", the path and the reason through printable().
        std::string description() const;
    };

    // Larger files are treated as unreadable; writes that would make the file
    // larger fail.
    static constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;
    // Pending changes are written once no change came for kFlushQuietDelay, or
    // kFlushLatestDelay after the first of them, whichever comes first.
    static constexpr std::chrono::milliseconds kFlushQuietDelay{100};
    static constexpr std::chrono::milliseconds kFlushLatestDelay{1000};

    // A store over `file`. Nothing is read or created until first use; the
    // parent folder is created by the first write, and the background writer
    // starts with the first change.
    explicit FileUserDefaults(std::filesystem::path file);
    // Writes the pending changes (see synchronize()); a failure is not
    // reported and those changes are lost.
    ~FileUserDefaults() override;

    // The one instance of this process for the suite `suiteName` (the same
    // object for the same name while the config home stays the same). Nothing
    // when there is no config home, or when the name is empty, ".", "..", or
    // holds "/" or a NUL character.
    static std::shared_ptr<FileUserDefaults> suite(std::string_view suiteName);

    // The file of the suite `suiteName`; nothing under the same conditions as
    // suite().
    static std::optional<std::filesystem::path> suiteFile(std::string_view suiteName);

    // Every value stored in `file`, read without taking the lock and without
    // changing anything on disk (a file that does not parse is left where it
    // is, and no copy is made). Empty when the file is missing. Fails when it
    // cannot be read, is too large or is not JSON of a store; keptAs is
    // nothing then. For tools that must see a program's settings without
    // touching them.
    static Result<std::map<std::string, DefaultsValue>, ReadFailure> readOnly(
        const std::filesystem::path& file);
    // As readOnly(), empty where it fails.
    static std::map<std::string, DefaultsValue> readOnlySnapshot(const std::filesystem::path& file);

    const std::filesystem::path& file() const { return file_; }
    // The file a write replaces: the final target of a symbolic link at
    // file() (settings kept in a dotfiles folder, say), else file() itself.
    std::filesystem::path fileWritten() const;

    // Writes this object's pending changes now, in the calling thread (after
    // a write the background thread has already begun). Returns true when
    // they were written, or when nothing was pending; false when the write
    // failed: the changes stay pending and lastWriteError() tells why. Changes
    // that other threads make meanwhile may be left to the background write.
    bool synchronize();

    // What synchronizeBefore() did.
    enum class Written {
        yes,       // written, or nothing was pending
        failed,    // the write failed: lastWriteError() tells why
        timedOut,  // the file lock, or a write of another thread of this
                   // object, was still held at the deadline: nothing was
                   // tried, and the changes stay pending for a later write
    };
    // As synchronize(), but waits for the file lock (held by another process
    // or object) and for a write of this object under way in another thread
    // only until `deadline`: for a program that must end.
    Written synchronizeBefore(std::chrono::steady_clock::time_point deadline);

    // Why the most recent write of this object's changes failed; nothing once
    // a later write succeeded (or when none failed). A change is not written
    // at once, so this speaks of earlier changes until the next write attempt.
    std::optional<Error> lastWriteError() const;

    // Announces lastWriteError() each time it changes: a write fails for
    // another reason than the last one (or after a success), or a write
    // succeeds after a failure. Emitted on the thread that wrote (mostly the
    // store's own writer), after the new value is in place and with no lock
    // of the store held, so a slot may read the store; it must not wait for
    // a thread that writes this store.
    Signal<std::optional<Error>>& writeErrorPublisher() const { return writeErrorChanged_; }

    // Reads the file again when another writer changed it since the last
    // read, and calls, on the calling thread, the observers of every key whose
    // value another writer's change (read now, or by an earlier read of any
    // thread) made different, once each, after the new value is in place. A
    // key with a change of this object not yet written keeps its value and
    // calls none. Announces a file that cannot be read as reads do.
    void refresh();

    // The file as the last read found it: why it cannot be read, or nothing
    // when it could be (or is missing).
    std::optional<ReadFailure> readFailure() const;

    // Announces readFailure() each time it changes: another file that cannot
    // be read (once per file as it is: written again, even with the same
    // mistake, it is another), or one that can be read again. Emitted on the
    // thread that read, with no lock of the store held; a slot may read the
    // store.
    Signal<std::optional<ReadFailure>>& readFailurePublisher() const { return readFailureChanged_; }

    // Drops every change not yet written and reads the file again, so that
    // this object holds what is on disk: for a program that told its user a
    // change could not be saved and must not save it later behind their back.
    // Observers are not called.
    void discardUnsavedChanges();

    // The value stored under `key`, or nothing when it is absent. When the file
    // cannot be read, the values last read stay in use.
    std::optional<DefaultsValue> object(std::string_view key) const override;
    std::map<std::string, DefaultsValue> dictionaryRepresentation() const override;

protected:
    bool storeValue(std::string_view key, std::optional<DefaultsValue> value) override;
    bool updateValue(std::string_view key,
                     const std::shared_ptr<const DefaultsValueChange>& change) override;

private:
    using SteadyClock = std::chrono::steady_clock;

    // What the file held when it was last read, so that a read can tell with
    // one stat() whether another writer replaced it.
    struct FileIdentity {
        unsigned long long device = 0;
        unsigned long long inode = 0;
        long long size = 0;
        long long mtimeSeconds = 0;
        long nanoseconds = 0;
        bool operator==(const FileIdentity&) const = default;
    };
    enum class Snapshot { none, absent, file, undecodable };
    enum class LoadOutcome { loaded, unreadable };

    // The changes of one key not yet written: a value set outright, or none
    // (the file's value is the start), and the updates made after it, oldest
    // first. Generations tell a write which of them it took up.
    struct PendingChange {
        struct Update {
            std::uint64_t generation;
            std::shared_ptr<const DefaultsValueChange> change;
        };
        std::optional<std::optional<Json>> replacement;  // inner empty: a removal
        std::uint64_t replacementGeneration = 0;
        std::vector<Update> updates;
        std::uint64_t generation = 0;  // the newest of them all

        // Leaves what a write up to `written` did not take up; false when
        // nothing is left.
        bool forgetWritten(std::uint64_t written);
    };

    // Brings values_ up to date with the file when it changed since the last
    // read. `writing`: for a write of this object under the file lock, which
    // may replace an undecodable file only once a copy of it is kept.
    LoadOutcome refreshLocked(bool writing) const;
    LoadOutcome loadLocked() const;
    // Makes `values` (what the file holds) the file's values and this object's
    // values those with the pending changes on top; with `fromFile`, the keys
    // whose values that changed are noted for refresh() to announce.
    void replaceValuesLocked(internal::DefaultsMap values, bool fromFile) const;
    void noteReadFailureLocked(std::optional<ReadFailure> failure) const;
    // What readFailurePublisher() must announce, taken; nothing when nothing.
    std::optional<std::optional<ReadFailure>> takeReadNewsLocked() const;
    void announce(std::optional<std::optional<ReadFailure>> news) const;
    // Records a change of `key` just made to values_ and schedules its write.
    // Returns true when the caller must write at once (no writer thread).
    PendingChange& pendingChangeLocked(std::string_view key);
    bool scheduleWriteLocked(bool& wakeFlusher);
    // Runs `change` under mutex_ over values brought up to date with the
    // file; when it reports a change (made to values_ and pending_), the
    // write is scheduled, or made at once, and the answer is true.
    bool changeValues(const std::function<bool()>& change);
    void forgetFileLocked() const;
    void adoptWrittenFileLocked(int fd);
    void runFlusher();

    const std::filesystem::path file_;
    const std::filesystem::path lockFile_;

    // Writes pending changes, waiting for the locks without a time limit
    // when there is no deadline.
    Written write(std::optional<SteadyClock::time_point> deadline);

    // The turn that serializes writes (background thread, synchronize(),
    // destructor). Taken before the file lock, which is taken before mutex_;
    // nothing waits for the file lock while holding mutex_. A turn on a
    // condition variable rather than a timed mutex: ThreadSanitizer cannot
    // follow a timed mutex's timed lock.
    class WriteTurn;
    std::mutex writeTurnMutex_;
    std::condition_variable writeTurnFreed_;
    bool writeTurnTaken_ = false;

    mutable std::mutex mutex_;
    mutable internal::DefaultsMap values_;
    // What the file held when it was last read or written.
    mutable internal::DefaultsMap fileValues_;
    // Changes not yet written, re-applied over every read of the file until a
    // write succeeds.
    std::map<std::string, PendingChange, std::less<>> pending_;
    std::uint64_t lastGeneration_ = 0;
    mutable Snapshot snapshot_ = Snapshot::none;
    mutable FileIdentity identity_;
    // For an undecodable file read last: whether a copy of it is kept, so
    // that a write may replace it.
    mutable bool undecodableKept_ = false;
    // Keys whose values a read of another writer's file changed, until
    // refresh() announces them; none for the first read.
    mutable std::set<std::string, std::less<>> changedByOthers_;
    mutable bool firstRead_ = true;
    mutable std::optional<ReadFailure> readFailure_;
    mutable bool readNews_ = false;
    mutable Signal<std::optional<ReadFailure>> readFailureChanged_;
    // The file read last stays open: while it is open its inode number cannot
    // be reused by a newer file, so an equal identity really is the same file.
    mutable int heldFd_ = -1;
    // Set while this object writes the file under the file lock: then only
    // that write can replace the file, and values_ already holds what it
    // writes, so reads must not load it (they would apply the pending changes
    // a second time over a file that already has them).
    bool writeInFlight_ = false;
    std::optional<Error> lastWriteError_;
    mutable Signal<std::optional<Error>> writeErrorChanged_;

    // The background writer's schedule: the first and the last change that no
    // write attempt has taken up yet, and the retry after a failed write.
    std::optional<SteadyClock::time_point> firstUnwrittenChange_;
    SteadyClock::time_point lastUnwrittenChange_;
    std::optional<SteadyClock::time_point> retryAt_;
    SteadyClock::duration retryPause_;
    bool stopping_ = false;
    std::condition_variable flusherWake_;
    std::thread flusher_;
};

}  // namespace scourlet
