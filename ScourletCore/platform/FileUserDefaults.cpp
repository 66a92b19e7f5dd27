#include "ScourletCore/platform/FileUserDefaults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "ScourletCore/platform/AppDirectories.h"
#include "ScourletCore/platform/BoundedFileRead.h"
#include "ScourletCore/platform/FileDescriptor.h"
#include "ScourletCore/platform/FileLock.h"
#include "ScourletCore/platform/PrintableText.h"

namespace scourlet {

namespace {

std::string errnoText(std::string_view what, const std::filesystem::path& path, int error) {
    std::string text(what);
    text.append(" \"").append(path.string()).append("\": ").append(std::strerror(error));
    return text;
}

// Device, inode, size and modification time with nanoseconds.
template <class Identity>
Identity identityOf(const struct stat& st) {
#if defined(__APPLE__)
    const long nanoseconds = st.st_mtimespec.tv_nsec;
#else
    const long nanoseconds = st.st_mtim.tv_nsec;
#endif
    return Identity{static_cast<unsigned long long>(st.st_dev),
                    static_cast<unsigned long long>(st.st_ino), static_cast<long long>(st.st_size),
                    static_cast<long long>(st.st_mtime), nanoseconds};
}

void closeQuietly(int fd) {
    if (fd >= 0) {
        ::close(fd);
    }
}

enum class ReadStatus { ok, failed, tooLarge };

ReadStatus readWhole(int fd, std::size_t limit, std::string& out) {
    out.clear();
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return ReadStatus::failed;
        }
        if (n == 0) {
            return ReadStatus::ok;
        }
        if (out.size() + static_cast<std::size_t>(n) > limit) {
            return ReadStatus::tooLarge;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

// A settings file read whole, still open (so that its inode number cannot
// be given to another file while it is held).
struct OpenedText {
    explicit OpenedText(int descriptor) : fd(descriptor) {}
    OpenedText(OpenedText&& other) noexcept
        : fd(std::exchange(other.fd, -1)), status(other.status), text(std::move(other.text)) {}
    OpenedText& operator=(OpenedText&&) = delete;
    ~OpenedText() { closeQuietly(fd); }
    int release() { return std::exchange(fd, -1); }

    int fd;
    struct stat status {};
    std::string text;
};

// The settings file at `file`: nothing when there is none; why it cannot be
// read when it cannot (a reason for people, without the path).
Result<std::optional<OpenedText>, std::string> readSettingsFile(const std::filesystem::path& file,
                                                                std::size_t limit) {
    // O_NONBLOCK keeps a FIFO at the path from hanging every read; a regular
    // file ignores it, and anything else is refused after fstat below.
    OpenedText opened(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (opened.fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return std::optional<OpenedText>();
        }
        return std::string(std::strerror(errno));
    }
    if (::fstat(opened.fd, &opened.status) != 0) {
        return std::string(std::strerror(errno));
    }
    if (!S_ISREG(opened.status.st_mode)) {
        return std::string("it is not a regular file");
    }
    const ReadStatus status = static_cast<std::uint64_t>(opened.status.st_size) > limit
                                  ? ReadStatus::tooLarge
                                  : readWhole(opened.fd, limit, opened.text);
    if (status == ReadStatus::failed) {
        return std::string(std::strerror(errno));
    }
    if (status == ReadStatus::tooLarge) {
        return "it is larger than the limit of " + std::to_string(limit / (1024 * 1024)) + " MiB";
    }
    return std::optional<OpenedText>(std::move(opened));
}

// The copy of an undecodable settings file's bytes beside it: one that
// holds these bytes already (another process, or this one, kept it), else a
// new "<file>.corrupt-<unix time>" under a name no copy holds yet. Written
// and flushed before it is named, so that a write may then replace the file.
Result<std::filesystem::path, Error> keepCopy(const std::filesystem::path& file,
                                              std::string_view text) {
    std::filesystem::path folder = file.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    const std::string prefix = file.filename().string() + ".corrupt-";
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::filesystem::path& copy = it->path();
        std::error_code ignored;
        if (copy.filename().string().starts_with(prefix) &&
            std::filesystem::is_regular_file(std::filesystem::symlink_status(copy, ignored)) &&
            std::filesystem::file_size(copy, ignored) == text.size() &&
            readFileAtMost(copy, text.size(), SymlinkPolicy::refuse) == text) {
            return copy;
        }
    }
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    const std::string base = file.string() + ".corrupt-" + std::to_string(now);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string candidate = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        const int fd =
            ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return Error{errnoText("could not create", candidate, errno)};
        }
        if (!writeAll(fd, text) || ::fsync(fd) != 0) {
            const int failure = errno;
            ::close(fd);
            ::unlink(candidate.c_str());
            return Error{errnoText("could not write", candidate, failure)};
        }
        ::close(fd);
        return std::filesystem::path(candidate);
    }
    return Error{"no free name for a copy of \"" + file.string() + "\""};
}

// The file that a write replaces: the final target of a symbolic link rather
// than the link itself, so settings kept behind a link (a dotfiles folder, say)
// stay there. The target need not exist yet.
std::filesystem::path writeTarget(const std::filesystem::path& file) {
    std::filesystem::path path = file;
    for (int hop = 0; hop < 16; ++hop) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) {
            break;
        }
        const std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error) {
            break;
        }
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path;
}

// Replaces the file behind `file` with `text`: a temporary file beside it,
// fsync, rename. Returns the written file, still open, so that its identity
// can be taken; must run under the file lock.
Result<int, Error> replaceFile(const std::filesystem::path& file, std::string_view text) {
    const std::filesystem::path target = writeTarget(file);
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    std::string temporary = (folder / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return Error{errnoText("could not create a temporary file in", folder, errno)};
    }
    auto fail = [&](std::string_view what) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return Error{errnoText(what, target, error)};
    };
    if (!writeAll(fd, text)) {
        return fail("could not write");
    }
    // The data must be on disk before the rename makes it the file, or a crash
    // could leave an empty file in place of the settings.
    if (::fsync(fd) != 0) {
        return fail("could not flush");
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        return fail("could not replace");
    }
    if (const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folderFd >= 0) {
        ::fsync(folderFd);  // makes the rename itself durable; best effort
        ::close(folderFd);
    }
    return fd;
}

// The pause before the background writer retries a failed write; it doubles
// with every failure in a row, so a lasting failure (a read-only disk, a store
// over the size limit) costs little.
constexpr std::chrono::seconds kFirstRetryPause{1};
constexpr std::chrono::seconds kLongestRetryPause{60};

bool validSuiteName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

}  // namespace

FileUserDefaults::FileUserDefaults(std::filesystem::path file)
    : file_(std::move(file)), lockFile_(file_.string() + ".lock"), retryPause_(kFirstRetryPause) {}

FileUserDefaults::~FileUserDefaults() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    flusherWake_.notify_all();
    if (flusher_.joinable()) {
        flusher_.join();
    }
    (void)synchronize();
    closeQuietly(heldFd_);
}

std::optional<std::filesystem::path> FileUserDefaults::suiteFile(std::string_view suiteName) {
    if (!validSuiteName(suiteName)) {
        return std::nullopt;
    }
    auto configHome = xdgConfigHome();
    if (!configHome) {
        return std::nullopt;
    }
    std::string fileName(suiteName);
    fileName.append(".json");
    return *configHome / "scourlet" / fileName;
}

std::shared_ptr<FileUserDefaults> FileUserDefaults::suite(std::string_view suiteName) {
    auto file = suiteFile(suiteName);
    if (!file) {
        return nullptr;
    }
    // Keyed by file rather than by name: the same name under another config
    // home (tests move it) is another store.
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::shared_ptr<FileUserDefaults>> instances;
    std::lock_guard lock(mutex);
    auto& instance = instances[*file];
    if (!instance) {
        instance = std::make_shared<FileUserDefaults>(*file);
    }
    return instance;
}

std::filesystem::path FileUserDefaults::fileWritten() const {
    return writeTarget(file_);
}

std::optional<Error> FileUserDefaults::lastWriteError() const {
    std::lock_guard lock(mutex_);
    return lastWriteError_;
}

std::optional<FileUserDefaults::ReadFailure> FileUserDefaults::readFailure() const {
    std::lock_guard lock(mutex_);
    return readFailure_;
}

std::string FileUserDefaults::ReadFailure::description() const {
    std::string text = "the settings file \"" + printable(file.string()) + "\" cannot be read: ";
    if (position) {
        text += "line " + std::to_string(position->line) + ", column " +
                std::to_string(position->column) + ": ";
    }
    return text + printable(reason);
}

std::optional<DefaultsValue> FileUserDefaults::object(std::string_view key) const {
    std::optional<DefaultsValue> value;
    std::optional<std::optional<ReadFailure>> news;
    {
        std::lock_guard lock(mutex_);
        (void)refreshLocked(false);
        if (const auto it = values_.find(key); it != values_.end()) {
            value = it->second;
        }
        news = takeReadNewsLocked();
    }
    announce(std::move(news));
    return value;
}

std::map<std::string, DefaultsValue> FileUserDefaults::dictionaryRepresentation() const {
    std::map<std::string, DefaultsValue> values;
    std::optional<std::optional<ReadFailure>> news;
    {
        std::lock_guard lock(mutex_);
        (void)refreshLocked(false);
        values.insert(values_.begin(), values_.end());
        news = takeReadNewsLocked();
    }
    announce(std::move(news));
    return values;
}

void FileUserDefaults::refresh() {
    std::set<std::string, std::less<>> changed;
    std::optional<std::optional<ReadFailure>> news;
    {
        std::lock_guard lock(mutex_);
        (void)refreshLocked(false);
        changed.swap(changedByOthers_);
        news = takeReadNewsLocked();
    }
    announce(std::move(news));
    for (const std::string& key : changed) {
        notifyObservers(key);
    }
}

void FileUserDefaults::noteReadFailureLocked(std::optional<ReadFailure> failure) const {
    if (failure != readFailure_) {
        readFailure_ = std::move(failure);
        readNews_ = true;
    }
}

std::optional<std::optional<FileUserDefaults::ReadFailure>> FileUserDefaults::takeReadNewsLocked()
    const {
    if (!std::exchange(readNews_, false)) {
        return std::nullopt;
    }
    return readFailure_;
}

void FileUserDefaults::announce(std::optional<std::optional<ReadFailure>> news) const {
    if (news) {
        readFailureChanged_.emit(*news);
    }
}

void FileUserDefaults::forgetFileLocked() const {
    closeQuietly(std::exchange(heldFd_, -1));
    snapshot_ = Snapshot::absent;
    replaceValuesLocked({}, true);
    noteReadFailureLocked(std::nullopt);
}

void FileUserDefaults::replaceValuesLocked(internal::DefaultsMap values, bool fromFile) const {
    fileValues_ = values;
    for (const auto& [key, change] : pending_) {
        const auto it = values.find(key);
        std::optional<Json> value;
        if (change.replacement) {
            value = *change.replacement;
        } else if (it != values.end()) {
            value = std::move(it->second);
        }
        for (const auto& update : change.updates) {
            value = applyChange(*update.change, value);
        }
        if (value) {
            values.insert_or_assign(key, std::move(*value));
        } else if (it != values.end()) {
            values.erase(it);
        }
    }
    // The first read is no change: nobody held anything before it.
    if (fromFile && !std::exchange(firstRead_, false)) {
        // Both maps are sorted by key: one walk over them finds every key
        // added, removed or changed.
        auto before = values_.begin();
        auto after = values.begin();
        while (before != values_.end() || after != values.end()) {
            if (after == values.end() ||
                (before != values_.end() && before->first < after->first)) {
                changedByOthers_.insert(before++->first);
            } else if (before == values_.end() || after->first < before->first) {
                changedByOthers_.insert(after++->first);
            } else {
                if (!internal::strictlyEqual(before->second, after->second)) {
                    changedByOthers_.insert(after->first);
                }
                ++before;
                ++after;
            }
        }
    }
    values_ = std::move(values);
}

bool FileUserDefaults::PendingChange::forgetWritten(std::uint64_t written) {
    if (generation <= written) {
        return false;
    }
    if (replacement && replacementGeneration <= written) {
        replacement.reset();
    }
    std::erase_if(updates, [written](const Update& u) { return u.generation <= written; });
    return true;
}

FileUserDefaults::LoadOutcome FileUserDefaults::refreshLocked(bool writing) const {
    if (writeInFlight_) {
        return LoadOutcome::loaded;
    }
    struct stat st {};
    if (::stat(file_.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            if (snapshot_ != Snapshot::absent) {
                forgetFileLocked();
            }
            return LoadOutcome::loaded;
        }
        // Any other failure (no permission, for one) keeps the values last read.
        noteReadFailureLocked(
            ReadFailure{file_, std::strerror(errno), std::nullopt, std::nullopt, std::nullopt});
        return LoadOutcome::unreadable;
    }
    // Writers replace the file, never edit it, and the file read last is held
    // open, so an unchanged identity means unchanged contents. An undecodable
    // file is not decoded again; a write tries again to keep a copy of it
    // when none could be kept.
    if (identityOf<FileIdentity>(st) == identity_) {
        if (snapshot_ == Snapshot::file) {
            return LoadOutcome::loaded;
        }
        if (snapshot_ == Snapshot::undecodable && (undecodableKept_ || !writing)) {
            return undecodableKept_ ? LoadOutcome::loaded : LoadOutcome::unreadable;
        }
    }
    return loadLocked();
}

FileUserDefaults::LoadOutcome FileUserDefaults::loadLocked() const {
    auto read = readSettingsFile(file_, kMaxFileBytes);
    if (!read) {
        snapshot_ = Snapshot::none;
        noteReadFailureLocked(
            ReadFailure{file_, read.error(), std::nullopt, std::nullopt, std::nullopt});
        return LoadOutcome::unreadable;
    }
    if (!*read) {
        forgetFileLocked();
        return LoadOutcome::loaded;
    }
    OpenedText& opened = **read;
    const std::string& text = opened.text;
    // Keep the file's identity even when it does not decode, so that reads do
    // not decode it again until it changes.
    closeQuietly(std::exchange(heldFd_, opened.release()));
    identity_ = identityOf<FileIdentity>(opened.status);
    if (text.empty()) {
        // An editor that writes the file in place empties it first: the values
        // read before stay until it is written (and a write of this object
        // puts them back).
        snapshot_ = Snapshot::file;
        noteReadFailureLocked(std::nullopt);
        return LoadOutcome::loaded;
    }
    auto decoded = internal::decodeDefaultsFile(text);
    if (decoded) {
        snapshot_ = Snapshot::file;
        replaceValuesLocked(std::move(*decoded), true);
        noteReadFailureLocked(std::nullopt);
        return LoadOutcome::loaded;
    }
    // The values read last stay in use. The file stays too, for the person
    // who may be fixing it; its copy lets a write replace it.
    snapshot_ = Snapshot::undecodable;
    ReadFailure failure{file_, decoded.error().message, decoded.error().position, std::nullopt,
                        std::nullopt};
    if (auto kept = keepCopy(file_, text)) {
        failure.keptAs = std::move(*kept);
    } else {
        failure.copyFailure = kept.error().message;
    }
    undecodableKept_ = failure.keptAs.has_value();
    noteReadFailureLocked(std::move(failure));
    return undecodableKept_ ? LoadOutcome::loaded : LoadOutcome::unreadable;
}

FileUserDefaults::PendingChange& FileUserDefaults::pendingChangeLocked(std::string_view key) {
    auto it = pending_.find(key);
    if (it == pending_.end()) {
        it = pending_.emplace(std::string(key), PendingChange{}).first;
    }
    it->second.generation = ++lastGeneration_;
    return it->second;
}

bool FileUserDefaults::scheduleWriteLocked(bool& wakeFlusher) {
    const auto now = SteadyClock::now();
    lastUnwrittenChange_ = now;
    if (!firstUnwrittenChange_) {
        firstUnwrittenChange_ = now;
        wakeFlusher = true;
    }
    if (!flusher_.joinable() && !stopping_) {
        try {
            flusher_ = std::thread([this] { runFlusher(); });
        } catch (const std::system_error&) {
            return true;  // no thread to spare: write as the change is made
        }
    }
    return false;
}

bool FileUserDefaults::storeValue(std::string_view key, std::optional<DefaultsValue> value) {
    return changeValues([&] {
        const auto it = values_.find(key);
        if (!value) {
            if (it == values_.end()) {
                return false;
            }
            values_.erase(it);
        } else if (it == values_.end()) {
            values_.emplace(std::string(key), *value);
        } else if (!internal::strictlyEqual(it->second, *value)) {
            it->second = *value;
        } else {
            return false;
        }

        PendingChange& pending = pendingChangeLocked(key);
        pending.replacement = std::move(value);
        pending.replacementGeneration = pending.generation;
        pending.updates.clear();  // the new value replaces what they made
        return true;
    });
}

bool FileUserDefaults::updateValue(std::string_view key,
                                   const std::shared_ptr<const DefaultsValueChange>& change) {
    return changeValues([&] {
        if (!applyChangeIn(values_, key, *change)) {
            return false;
        }
        PendingChange& pending = pendingChangeLocked(key);
        pending.updates.push_back({pending.generation, change});
        return true;
    });
}

bool FileUserDefaults::changeValues(const std::function<bool()>& change) {
    bool wakeFlusher = false;
    bool writeNow = false;
    bool changed = false;
    std::optional<std::optional<ReadFailure>> news;
    {
        std::lock_guard lock(mutex_);
        (void)refreshLocked(false);
        news = takeReadNewsLocked();
        changed = change();
        if (changed) {
            writeNow = scheduleWriteLocked(wakeFlusher);
        }
    }
    announce(std::move(news));
    if (!changed) {
        return false;
    }
    if (wakeFlusher) {
        flusherWake_.notify_one();
    }
    if (writeNow) {
        (void)synchronize();
    }
    return true;
}

void FileUserDefaults::runFlusher() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        std::optional<SteadyClock::time_point> due;
        if (firstUnwrittenChange_) {
            due = std::min(lastUnwrittenChange_ + kFlushQuietDelay,
                           *firstUnwrittenChange_ + kFlushLatestDelay);
        }
        if (retryAt_ && (!due || *retryAt_ < *due)) {
            due = retryAt_;
        }
        if (!due) {
            flusherWake_.wait(lock);
        } else if (SteadyClock::now() < *due) {
            flusherWake_.wait_until(lock, *due);
        } else {
            lock.unlock();
            (void)synchronize();
            lock.lock();
        }
    }
}

bool FileUserDefaults::synchronize() {
    return write(std::nullopt) == Written::yes;
}

FileUserDefaults::Written FileUserDefaults::synchronizeBefore(SteadyClock::time_point deadline) {
    return write(deadline);
}

// Holds the write turn from take() until it goes.
class FileUserDefaults::WriteTurn {
public:
    explicit WriteTurn(FileUserDefaults& owner) : owner_(owner) {}
    WriteTurn(const WriteTurn&) = delete;
    WriteTurn& operator=(const WriteTurn&) = delete;
    ~WriteTurn() {
        if (held_) {
            {
                std::lock_guard lock(owner_.writeTurnMutex_);
                owner_.writeTurnTaken_ = false;
            }
            owner_.writeTurnFreed_.notify_one();
        }
    }

    // Waits for the turn, until `deadline` when there is one: whether it
    // was taken.
    bool take(std::optional<SteadyClock::time_point> deadline = std::nullopt) {
        std::unique_lock lock(owner_.writeTurnMutex_);
        const auto free = [this] { return !owner_.writeTurnTaken_; };
        if (!deadline) {
            owner_.writeTurnFreed_.wait(lock, free);
        } else if (!owner_.writeTurnFreed_.wait_until(lock, *deadline, free)) {
            return false;
        }
        owner_.writeTurnTaken_ = true;
        held_ = true;
        return true;
    }

private:
    FileUserDefaults& owner_;
    bool held_ = false;
};

FileUserDefaults::Written FileUserDefaults::write(std::optional<SteadyClock::time_point> deadline) {
    WriteTurn turn(*this);
    if (!turn.take(deadline)) {
        return Written::timedOut;
    }
    {
        std::lock_guard lock(mutex_);
        // A change made from here on schedules a write of its own, which finds
        // nothing to do when this one takes the change up.
        firstUnwrittenChange_.reset();
        if (pending_.empty()) {
            retryAt_.reset();
            return Written::yes;
        }
    }

    // The file lock is taken without mutex_, so that reads and changes go on
    // while another process holds it.
    std::optional<FileLock> fileLock;
    std::optional<Error> failure;
    std::error_code folderError;
    const auto folder = file_.parent_path();
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, folderError);
    }
    if (folderError) {
        failure = Error{"could not create \"" + folder.string() + "\": " + folderError.message()};
    } else if (!deadline) {
        if (auto locked = FileLock::acquire(lockFile_)) {
            fileLock.emplace(std::move(locked).value());
        } else {
            failure = locked.error();
        }
    } else if (auto locked = FileLock::acquireBefore(lockFile_, *deadline); !locked) {
        failure = locked.error();
    } else if (*locked) {
        fileLock.emplace(std::move(**locked));
    } else {
        // Still held: the changes wait for the background writer, which
        // tries again at once.
        std::lock_guard lock(mutex_);
        retryAt_ = SteadyClock::now();
        flusherWake_.notify_one();
        return Written::timedOut;
    }

    // The changes are applied to what the file holds now, under the lock, not
    // to what this object read earlier; the slow part (write, fsync, rename)
    // runs without mutex_.
    std::string text;
    internal::DefaultsMap writtenValues;
    std::vector<std::pair<std::string, std::uint64_t>> written;
    std::optional<std::optional<ReadFailure>> news;
    if (!failure) {
        std::lock_guard lock(mutex_);
        const LoadOutcome outcome = refreshLocked(true);
        news = takeReadNewsLocked();
        if (outcome == LoadOutcome::unreadable) {
            failure = Error{"could not read \"" + file_.string() + "\"; it was left unchanged"};
        } else if (auto encoded = internal::encodeDefaultsFile(values_); !encoded) {
            failure = encoded.error();
        } else if (encoded->size() > kMaxFileBytes) {
            failure = Error{"the settings would be larger than the file limit"};
        } else {
            text = std::move(*encoded);
            writeInFlight_ = true;
            writtenValues = values_;
            written.reserve(pending_.size());
            for (const auto& [key, change] : pending_) {
                written.emplace_back(key, change.generation);
            }
        }
    }
    std::optional<int> writtenFd;
    if (!failure) {
        auto replaced = replaceFile(file_, text);
        if (replaced) {
            writtenFd = *replaced;
        } else {
            failure = replaced.error();
        }
    }

    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        writeInFlight_ = false;
        changed = lastWriteError_ != failure;
        if (failure) {
            lastWriteError_ = failure;
            retryAt_ = SteadyClock::now() + retryPause_;
            retryPause_ = std::min<SteadyClock::duration>(retryPause_ * 2, kLongestRetryPause);
        } else {
            // A key changed again during the write keeps its newer changes pending.
            for (const auto& [key, generation] : written) {
                if (auto it = pending_.find(key);
                    it != pending_.end() && !it->second.forgetWritten(generation)) {
                    pending_.erase(it);
                }
            }
            fileValues_ = std::move(writtenValues);
            adoptWrittenFileLocked(*writtenFd);
            lastWriteError_.reset();
            retryAt_.reset();
            retryPause_ = kFirstRetryPause;
            // An undecodable file it replaced, kept as a copy, is gone.
            noteReadFailureLocked(std::nullopt);
            if (auto after = takeReadNewsLocked()) {
                news = std::move(after);
            }
        }
    }
    announce(std::move(news));
    if (changed) {
        writeErrorChanged_.emit(failure);
    }
    return failure ? Written::failed : Written::yes;
}

void FileUserDefaults::discardUnsavedChanges() {
    WriteTurn turn(*this);
    turn.take();
    std::optional<std::optional<ReadFailure>> news;
    {
        std::lock_guard lock(mutex_);
        pending_.clear();
        firstUnwrittenChange_.reset();
        retryAt_.reset();
        retryPause_ = kFirstRetryPause;
        // Back to what the file held, then to what it holds now, if it can be read.
        replaceValuesLocked(fileValues_, false);
        (void)refreshLocked(false);
        news = takeReadNewsLocked();
    }
    announce(std::move(news));
}

// Remembers the file just written as the one read last: it holds exactly the
// values this object has, apart from changes made during the write.
void FileUserDefaults::adoptWrittenFileLocked(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        closeQuietly(std::exchange(heldFd_, fd));
        snapshot_ = Snapshot::file;
        identity_ = identityOf<FileIdentity>(st);
    } else {
        ::close(fd);
        snapshot_ = Snapshot::none;  // the next read decodes the file again
    }
}

Result<std::map<std::string, DefaultsValue>, FileUserDefaults::ReadFailure>
FileUserDefaults::readOnly(const std::filesystem::path& file) {
    auto read = readSettingsFile(file, kMaxFileBytes);
    if (!read) {
        return ReadFailure{file, read.error(), std::nullopt, std::nullopt, std::nullopt};
    }
    if (!*read || (*read)->text.empty()) {
        return std::map<std::string, DefaultsValue>();
    }
    auto decoded = internal::decodeDefaultsFile((*read)->text);
    if (!decoded) {
        return ReadFailure{file, decoded.error().message, decoded.error().position, std::nullopt,
                           std::nullopt};
    }
    return std::map<std::string, DefaultsValue>(std::make_move_iterator(decoded->begin()),
                                                std::make_move_iterator(decoded->end()));
}

std::map<std::string, DefaultsValue> FileUserDefaults::readOnlySnapshot(
    const std::filesystem::path& file) {
    return readOnly(file).valueOr(std::map<std::string, DefaultsValue>());
}

}  // namespace scourlet
