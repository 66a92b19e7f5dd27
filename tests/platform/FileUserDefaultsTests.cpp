#include "ScourletCore/platform/FileUserDefaults.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ScourletCore/platform/DefaultsSuites.h"
#include "support/FailingWrites.h"
#include "support/ForkedProcesses.h"
#include "support/KernelLocks.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

// The process environment, which spawnChild copies entry by entry into each child's environment.
extern char** environ;

namespace scourlet {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// A value's text with every kind spelled out, so that 1 and 1.0, or data and
// an array of numbers, never compare equal.
std::string describe(const Json& value) {
    // Each number is tagged with its stored kind, so different kinds never look alike:
    // std::int64_t{1} gives "int:1" and 1.0 gives "double:1.0". Arrays and objects recurse, so a
    // kind that changes deep inside a nested value still makes the two strings differ.
    switch (value.type()) {
        case Json::value_t::number_integer:
            return "int:" + value.dump();
        case Json::value_t::number_unsigned:
            return "uint:" + value.dump();
        case Json::value_t::number_float:
            return "double:" + value.dump();
        // Bytes are listed as decimal numbers after "data:", so Json::binary({9}) gives "data:9,",
        // while an array holding 9 gives "[int:9;]".
        case Json::value_t::binary: {
            std::string out = "data:";
            for (auto byte : value.get_binary()) {
                out += std::to_string(byte) + ",";
            }
            return out;
        }
        case Json::value_t::array: {
            std::string out = "[";
            for (const auto& element : value) {
                out += describe(element) + ";";
            }
            return out + "]";
        }
        case Json::value_t::object: {
            std::string out = "{";
            // The key is dumped as a JSON string, so quotes, "=" or ";" inside a key stay inside
            // its quotes and cannot run into the value.
            for (const auto& [key, member] : value.items()) {
                out += Json(key).dump() + "=" + describe(member) + ";";
            }
            return out + "}";
        }
        // Booleans, strings and null need no tag. Their dump already tells them apart, and a
        // string's dump is always quoted.
        default:
            return value.dump();
    }
}

// Lists the files beside `file` whose names start with "<name>.corrupt-", which are the copies the
// store makes of an undecodable file. They come back in directory order, which is unspecified, so
// callers count them or sort their contents.
std::vector<fs::path> corruptCopies(const fs::path& file) {
    std::vector<fs::path> found;
    const std::string prefix = file.filename().string() + ".corrupt-";
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        if (entry.path().filename().string().starts_with(prefix)) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// Polls `condition` until it holds or `limit` has passed; true when it held.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    // The condition is checked before the deadline, so one that already holds returns true without
    // sleeping. Polling every 5 ms keeps the waits in these tests short.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Reads the file itself through readOnlySnapshot rather than any object's cached values, so it
// shows what has reached the disk.
bool fileHolds(const fs::path& file, const std::string& key) {
    return FileUserDefaults::readOnlySnapshot(file).count(key) == 1;
}

// The settings file's lock, held the way another process holds it while it
// writes.
class HeldFileLock {
public:
    // Blocks in flock() until the lock file is free, so it must be built while nothing else holds
    // that lock. If open or flock fails, locked() stays false, and the tests assert it before
    // relying on the lock.
    explicit HeldFileLock(const fs::path& file)
        : fd_(::open((file.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        locked_ = fd_ >= 0 && ::flock(fd_, LOCK_EX) == 0;
    }
    // Closing the descriptor releases the flock, so the lock lasts exactly as long as this object.
    ~HeldFileLock() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // Copies are deleted because two owners of one descriptor would close it twice and release the
    // lock early.
    HeldFileLock(const HeldFileLock&) = delete;
    HeldFileLock& operator=(const HeldFileLock&) = delete;
    bool locked() const { return locked_; }

private:
    int fd_;
    bool locked_ = false;
};

// Each test gets its own temporary folder. The settings file inside it is only a path until a test
// writes there.
class FileUserDefaultsTest : public ::testing::Test {
protected:
    TempDir dir;
    fs::path file = dir / "suite.json";
};

// Edge cases that a plain JSON round trip would lose: a whole double, negative zero, the smallest
// subnormal double, the int64 limits, a NUL inside text, and dictionaries whose keys look like the
// store's own markers.
TEST_F(FileUserDefaultsTest, EveryKindReadsBackExactlyFromTheFile) {
    const std::pair<const char*, Json> values[] = {
        {"bool", true},
        {"int", std::int64_t{1}},
        {"whole double", 1.0},
        {"negative zero", -0.0},
        {"tiny double", 5e-324},
        {"int64 min", std::numeric_limits<std::int64_t>::min()},
        {"int64 max", std::numeric_limits<std::int64_t>::max()},
        {"text", "héllo \"quoted\" \u2603 \\ /"},
        {"text with NUL", std::string("a\0b", 3)},
        {"empty data", Json::binary({})},
        {"data", Json::binary({0x00, 0xFF, 0x10, 0x80, 0x7F})},
        {"nested", Json::object({{"list", Json::array({1, 2.5, "x", Json::binary({9}),
                                                       Json::array({Json::object()})})},
                                 {"flag", false}})},
        {"dict that looks like data", Json::object({{"$data", "AQID"}})},
        {"dict that looks like data with bytes", Json::object({{"$data", Json::binary({1})}})},
        {"dict that looks like a wrapper", Json::object({{"$dict", Json::object({{"a", 1}})}})},
        {"wrapper inside wrapper", Json::object({{"$dict", Json::object({{"$data", "x"}})}})},
        {"two marker keys", Json::object({{"$data", "AQID"}, {"$dict", 1}})},
        {"array of markers", Json::array({Json::object({{"$dict", 2}})})},
    };
    {
        // Dropping the writer at the end of this scope writes its pending changes. The reader
        // below is a new object, so its values come from the file and not from a cache.
        FileUserDefaults writer(file);
        for (const auto& [key, value] : values) {
            writer.set(key, value);
        }
        EXPECT_EQ(writer.lastWriteError(), std::nullopt);
    }
    FileUserDefaults reader(file);
    for (const auto& [key, value] : values) {
        SCOPED_TRACE(key);
        const auto read = reader.object(key);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(describe(*read), describe(value));
    }
    // The key count matches the number of values, so no marker or wrapper added a key of its own.
    EXPECT_EQ(reader.dictionaryRepresentation().size(), std::size(values));
}

// Checks the file's own form, not just the round trip. Bytes become a "$data" object holding text,
// and a dictionary keyed "$data" gets wrapped in "$dict". A plain dictionary is left as it is, and
// 1.0 stays a float rather than becoming the integer 1.
TEST_F(FileUserDefaultsTest, FileFormatMarksDataAndEscapesLookalikes) {
    FileUserDefaults defaults(file);
    defaults.setData("bytes", {1, 2, 3});
    defaults.set("lookalike", Json::object({{"$data", "AQID"}}));
    defaults.set("plain", Json::object({{"a", 1}}));
    defaults.setDouble("double", 1.0);
    ASSERT_TRUE(defaults.synchronize());

    const auto parsed = Json::parse(readFile(file));
    EXPECT_EQ(parsed["bytes"], Json::object({{"$data", "AQID"}}));
    EXPECT_EQ(parsed["lookalike"], Json::object({{"$dict", Json::object({{"$data", "AQID"}})}}));
    EXPECT_EQ(parsed["plain"], Json::object({{"a", 1}}));
    EXPECT_TRUE(parsed["double"].is_number_float());
}

// A "$dict" wrapper is removed once, so the "$data" inside it reads back as a dictionary holding
// text, not as bytes. 12345678901234 needs more than 32 bits and still reads as an integer.
TEST_F(FileUserDefaultsTest, ReadsHandWrittenFiles) {
    writeFile(file, R"({"count": 5, "ratio": 1.5, "blob": {"$data": "AQID"},
                        "wrapped": {"$dict": {"$data": "not data"}}, "n": 12345678901234})");
    FileUserDefaults defaults(file);
    EXPECT_TRUE(defaults.object("count")->is_number_integer());
    EXPECT_EQ(defaults.integerForKey("count"), 5);
    EXPECT_EQ(defaults.doubleForKey("ratio"), 1.5);
    EXPECT_EQ(defaults.dataForKey("blob"), (DefaultsData{1, 2, 3}));
    EXPECT_EQ(defaults.dictionaryForKey("wrapped"), Json::object({{"$data", "not data"}}));
    EXPECT_EQ(defaults.integerForKey("n"), 12345678901234);
}

TEST_F(FileUserDefaultsTest, DatesAreWrittenAsSecondsAndReadBackAsDates) {
    using std::chrono::system_clock;
    // 1'800'000'000 s plus 500 ms is written as the float seconds 1800000000.5, and reading it
    // back must give the same time point to the millisecond.
    const system_clock::time_point date =
        system_clock::time_point(std::chrono::seconds(1'800'000'000)) +
        std::chrono::milliseconds(500);
    {
        FileUserDefaults writer(file);
        writer.setDate("date", date);
        writer.set("lookalike", Json::object({{"$date", 5}}));
        // A "$date" object inside an array must come back as the same array, shown by arrayForKey
        // below, and not be turned into a date.
        writer.set("dates in a list", Json::array({Json::object({{"$date", 1}})}));
        ASSERT_TRUE(writer.synchronize());
    }
    const auto parsed = Json::parse(readFile(file));
    EXPECT_EQ(parsed["date"], Json::object({{"$date", 1'800'000'000.5}}));
    EXPECT_EQ(parsed["lookalike"], Json::object({{"$dict", Json::object({{"$date", 5}})}}));

    FileUserDefaults reader(file);
    EXPECT_EQ(reader.dateForKey("date"), date);
    EXPECT_EQ(reader.dictionaryForKey("lookalike"), Json::object({{"$date", 5}}));
    EXPECT_EQ(reader.arrayForKey("dates in a list"), Json::array({Json::object({{"$date", 1}})}));
}

// Whole seconds read as a date. 1e300 and -1e19 seconds lie outside what system_clock can hold, so
// they read as no date while the stored value stays.
TEST_F(FileUserDefaultsTest, HandWrittenDatesOutsideTheClockReadAsNoDate) {
    writeFile(file, R"({"whole": {"$date": 1800000000}, "far": {"$date": 1e300},
                        "negative far": {"$date": -1e19}, "number": 1800000000})");
    FileUserDefaults defaults(file);
    EXPECT_EQ(defaults.dateForKey("whole"),
              std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000)));
    EXPECT_EQ(defaults.dateForKey("far"), std::nullopt);
    EXPECT_EQ(defaults.dateForKey("negative far"), std::nullopt);
    EXPECT_EQ(defaults.dateForKey("number"), std::nullopt) << "a number is never a date";
    EXPECT_TRUE(defaults.contains("far")) << "kept as it was, only not readable as a date";
}

// A read through a path whose folder does not exist finds nothing, and it must not create that
// folder.
TEST_F(FileUserDefaultsTest, ReadsCreateNothing) {
    FileUserDefaults defaults(dir / "sub" / "suite.json");
    EXPECT_FALSE(defaults.contains("k"));
    EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
    EXPECT_FALSE(fs::exists(dir / "sub"));
}

TEST_F(FileUserDefaultsTest, UndecodableFilesAreCopiedAsideAndReplacedOnlyByAWrite) {
    // Each case breaks the file in a different way: its syntax, its top-level kind, a null value,
    // a marker with a bad payload, a number it refuses, or bad text encoding.
    const std::pair<const char*, std::string> cases[] = {
        {"not JSON", "{\"a\": 1"},
        {"not an object", "[1, 2]"},
        {"null value", R"({"a": null})"},
        {"bad base64", R"({"a": {"$data": "!!"}})"},
        {"data marker without text", R"({"a": {"$data": 1}})"},
        {"wrapper without a dictionary", R"({"a": {"$dict": 3}})"},
        {"integer beyond 64 bits", R"({"a": 18446744073709551615})"},
        {"invalid UTF-8", "{\"a\": \"\xC3\x28\"}"},
    };
    for (const auto& [name, contents] : cases) {
        SCOPED_TRACE(name);
        // Every case has its own folder, so each copy check sees only the copy made for that case.
        TempDir caseDir;
        const fs::path caseFile = caseDir / "suite.json";
        writeFile(caseFile, contents);

        FileUserDefaults defaults(caseFile);
        EXPECT_FALSE(defaults.contains("a"));
        EXPECT_EQ(readFile(caseFile), contents) << "the file stays for the person fixing it";
        const auto copies = corruptCopies(caseFile);
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(readFile(copies[0]), contents);
        const auto failure = defaults.readFailure();
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->file, caseFile);
        EXPECT_EQ(failure->keptAs, copies[0]);
        EXPECT_FALSE(failure->reason.empty());

        // The first write replaces the undecodable file with only this object's values. Its copy
        // stays, and readFailure() is cleared.
        defaults.setInteger("fresh", 1);
        ASSERT_TRUE(defaults.synchronize());
        EXPECT_EQ(FileUserDefaults(caseFile).dictionaryRepresentation().size(), 1u);
        EXPECT_EQ(readFile(copies[0]), contents) << "the copy is kept";
        EXPECT_EQ(defaults.readFailure(), std::nullopt);
    }
}

TEST_F(FileUserDefaultsTest, RepeatedCorruptionKeepsEveryCopy) {
    // The last one holds bytes that are kept already: one copy of them is enough.
    for (const int i : {0, 1, 2, 0}) {
        writeFile(file, "garbage " + std::to_string(i));
        FileUserDefaults defaults(file);
        defaults.setBool("k", true);  // a write finds the file undecodable too
    }
    const auto copies = corruptCopies(file);
    ASSERT_EQ(copies.size(), 3u) << "copies made within one second get distinct names";
    std::vector<std::string> contents;
    for (const auto& copy : copies) {
        contents.push_back(readFile(copy));
    }
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"garbage 0", "garbage 1", "garbage 2"}));
}

// A hand edit with a JSON mistake while the program runs: the values read
// before stay, the mistake is told once, with where it is and where the file
// as it was is kept, and the next write puts the values and this object's
// changes in its place; a fixed file is read again.
TEST_F(FileUserDefaultsTest, AFileWithAMistakeIsToldOnceAndTheValuesReadBeforeStay) {
    {
        // The object below reads a file it did not write. The first read brings in a=1 before the
        // hand edit.
        FileUserDefaults writer(file);
        writer.setInteger("a", 1);
        ASSERT_TRUE(writer.synchronize());
    }
    FileUserDefaults defaults(file);
    std::vector<std::optional<FileUserDefaults::ReadFailure>> told;
    auto listening = defaults.readFailurePublisher().connect(
        [&](const std::optional<FileUserDefaults::ReadFailure>& failure) {
            told.push_back(failure);
        });
    EXPECT_EQ(defaults.integerForKey("a"), 1);

    const std::string trailingComma = "{\n  \"a\": 2,\n  \"b\": 3,\n}\n";
    writeFile(file, trailingComma);
    EXPECT_EQ(defaults.integerForKey("a"), 1) << "the value read before stays";
    EXPECT_FALSE(defaults.contains("b"));
    (void)defaults.dictionaryRepresentation();
    defaults.refresh();
    ASSERT_EQ(told.size(), 1u) << "told once however often it is read";
    ASSERT_TRUE(told[0].has_value());
    EXPECT_EQ(told[0]->position, (TextPosition{4, 1}));
    EXPECT_NE(told[0]->reason.find("unexpected '}'"), std::string::npos) << told[0]->reason;
    EXPECT_EQ(told[0]->reason.find("line"), std::string::npos) << "the position is apart";
    ASSERT_TRUE(told[0]->keptAs.has_value());
    EXPECT_EQ(readFile(*told[0]->keptAs), trailingComma);
    EXPECT_EQ(readFile(file), trailingComma) << "nothing written over it unasked";
    const std::string description = told[0]->description();
    EXPECT_NE(description.find(file.string()), std::string::npos) << description;
    EXPECT_NE(description.find("line 4, column 1: "), std::string::npos) << description;

    // Saved again as it was: the same file to the person, kept already.
    writeFile(file, trailingComma);
    (void)defaults.contains("a");
    EXPECT_EQ(told.size(), 1u);
    EXPECT_EQ(corruptCopies(file).size(), 1u);

    // Fixed: read again.
    writeFile(file, R"({"a": 5, "b": 6})");
    // Once the file decodes, the store reads it again and reports std::nullopt, which ends the
    // failure.
    EXPECT_EQ(defaults.integerForKey("a"), 5);
    EXPECT_EQ(defaults.integerForKey("b"), 6);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1], std::nullopt);

    // Broken again, then a change of this object: the values it holds and
    // the change are written over the file, whose copy stays.
    const std::string brokenAgain = R"({"a": 7 "b": 8})";
    writeFile(file, brokenAgain);
    defaults.setInteger("c", 9);
    // The write reports the new failure first, then std::nullopt after the file it wrote decodes.
    // That makes four announcements in all. The file then holds a=5 and b=6, the last values
    // decoded, plus c=9, and not the 7 and 8 of the broken text.
    ASSERT_TRUE(defaults.synchronize());
    ASSERT_EQ(told.size(), 4u);
    ASSERT_TRUE(told[2].has_value());
    EXPECT_EQ(told[2]->position, (TextPosition{1, 11}));
    EXPECT_EQ(told[3], std::nullopt) << "the file written is read as it is";
    const auto onDisk = FileUserDefaults::readOnlySnapshot(file);
    EXPECT_EQ(onDisk.at("a"), 5);
    EXPECT_EQ(onDisk.at("b"), 6);
    EXPECT_EQ(onDisk.at("c"), 9);
    EXPECT_EQ(readFile(*told[2]->keptAs), brokenAgain);
}

// What cannot be copied aside is not written over: the write fails, the file
// stays as it was, and once a copy can be made the write goes on.
TEST_F(FileUserDefaultsTest, AFileThatCannotBeCopiedAsideIsNotWrittenOver) {
    // fill() takes the remaining room on a small mounted filesystem, so copying the broken file
    // aside fails with ENOSPC. The test skips where no such filesystem can be mounted.
    testing::SmallFilesystem disk;
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.whyNot();
    }
    const fs::path onDisk = disk / "suite.json";
    // 2000 opening braces never decode, so the first write must try to copy the file aside.
    const std::string broken(2000, '{');
    writeFile(onDisk, broken);
    disk.fill();

    FileUserDefaults defaults(onDisk);
    defaults.setInteger("k", 1);
    EXPECT_FALSE(defaults.synchronize());
    const auto failure = defaults.readFailure();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->keptAs, std::nullopt);
    ASSERT_TRUE(failure->copyFailure.has_value());
    EXPECT_NE(failure->copyFailure->find("No space left on device"), std::string::npos)
        << *failure->copyFailure;
    EXPECT_EQ(readFile(onDisk), broken);
    EXPECT_TRUE(corruptCopies(onDisk).empty()) << "no partial copy is left";

    // Removing the filler file frees room. The retried write then makes the copy first and only
    // afterwards replaces the file.
    fs::remove(disk / ".filler");
    ASSERT_TRUE(defaults.synchronize());
    const auto copies = corruptCopies(onDisk);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(readFile(copies[0]), broken);
    EXPECT_EQ(FileUserDefaults::readOnlySnapshot(onDisk).at("k"), 1);
}

TEST_F(FileUserDefaultsTest, ReadOnlyTellsWhyAFileCannotBeReadAndTouchesNothing) {
    // readOnly() returns a result instead of reporting through an object: an empty map for a
    // missing file, or an error carrying the position.
    EXPECT_EQ(FileUserDefaults::readOnly(file).value(), (std::map<std::string, DefaultsValue>{}))
        << "no file: no settings";
    // The second comma is the tenth character of the line, which gives the expected position {1,
    // 10}.
    writeFile(file, "{\"a\": [1,,2]}");
    const auto read = FileUserDefaults::readOnly(file);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().position, (TextPosition{1, 10}));
    EXPECT_EQ(read.error().keptAs, std::nullopt);
    EXPECT_TRUE(corruptCopies(file).empty());

    // A folder at the path is refused before any parse, so the error has a reason but no position.
    fs::remove(file);
    fs::create_directory(file);
    const auto folder = FileUserDefaults::readOnly(file);
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.error().reason, "it is not a regular file");
    EXPECT_EQ(folder.error().position, std::nullopt);
}

// Another writer (another process, a person) changed the file: the next
// refresh() calls the observers of each key whose value that changed, once,
// after the value is in place; a change of this object not yet written keeps
// its key.
TEST_F(FileUserDefaultsTest, AnotherWritersChangesCallTheObserversOfTheirKeysOnce) {
    writeFile(file, R"({"kept": 1, "changed": 1, "removed": 1, "mine": 1, "counter": 1})");
    // Reads the file once so that later changes can be compared with the values this object
    // already holds.
    FileUserDefaults defaults(file);
    (void)defaults.dictionaryRepresentation();

    // This object's changes stay pending while another holds the lock.
    HeldFileLock lock(file);
    ASSERT_TRUE(lock.locked());
    // "mine" and "counter" change while another holds the lock, so both stay pending. Observers
    // are registered afterwards, so these two calls count toward none of the calls below.
    defaults.setInteger("mine", 100);
    defaults.update("counter", [](std::optional<DefaultsValue> value) {
        return DefaultsValue(value ? value->get<std::int64_t>() + 1 : 1);
    });

    // The value is read inside the observer, which shows it was already in place when the observer
    // ran.
    struct Seen {
        int calls = 0;
        std::optional<DefaultsValue> value;
    };
    std::map<std::string, Seen> seen;
    std::vector<Connection> observing;
    for (const char* key : {"kept", "changed", "removed", "mine", "counter", "added"}) {
        observing.push_back(defaults.observe(key, [&defaults, &seen, key] {
            ++seen[key].calls;
            seen[key].value = defaults.object(key);
        }));
    }

    // Against the first content, "kept" stays the same, "changed" goes to 2, "removed" disappears,
    // "mine" gets 2 and "counter" gets 10. "added" is new.
    writeFile(file, R"({"kept": 1, "changed": 2, "mine": 2, "counter": 10, "added": 1})");
    EXPECT_EQ(defaults.integerForKey("changed"), 2) << "a read takes it up at once";
    defaults.refresh();
    defaults.refresh();

    // Three reads see this change, and still each observer runs at most once. "mine" runs none,
    // because the pending 100 hides the file's 2. "counter" sees 11 because the pending update is
    // made again on the file's 10.
    const struct {
        const char* key;
        int calls;
        std::optional<DefaultsValue> value;
    } expected[] = {
        {"kept", 0, std::nullopt},         {"changed", 1, DefaultsValue(2)},
        {"removed", 1, std::nullopt},      {"mine", 0, std::nullopt},
        {"counter", 1, DefaultsValue(11)}, {"added", 1, DefaultsValue(1)},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.key);
        EXPECT_EQ(seen[e.key].calls, e.calls)
            << (seen[e.key].value ? seen[e.key].value->dump() : "none");
        if (e.calls > 0) {
            EXPECT_EQ(seen[e.key].value, e.value);
        }
    }
    EXPECT_EQ(defaults.integerForKey("mine"), 100) << "this object's change still wins";
}

TEST_F(FileUserDefaultsTest, APipeAtTheFilePathDoesNotHangReads) {
    // Opening a FIFO for reading blocks until something opens it for writing. Both the object's
    // reads and readOnlySnapshot must come back empty instead of hanging.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    FileUserDefaults defaults(file);
    EXPECT_FALSE(defaults.contains("anything"));
    EXPECT_TRUE(FileUserDefaults::readOnlySnapshot(file).empty());
}

TEST_F(FileUserDefaultsTest, EmptyFileIsAnEmptyStore) {
    // Zero bytes count as no settings at all, not as broken JSON, so no copy is made.
    writeFile(file, "");
    FileUserDefaults defaults(file);
    EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
    EXPECT_TRUE(corruptCopies(file).empty());
}

// Two objects on one file, with no notification between them: each sees what the other
// synchronized on its next read, and a write merges with the file instead of overwriting it.
TEST_F(FileUserDefaultsTest, SeesChangesOfAnotherWriter) {
    FileUserDefaults first(file);
    FileUserDefaults second(file);
    first.setString("a", "one");
    ASSERT_TRUE(first.synchronize());
    EXPECT_EQ(second.stringForKey("a"), "one");

    second.setString("b", "two");
    second.setString("a", "changed");
    ASSERT_TRUE(second.synchronize());
    EXPECT_EQ(first.stringForKey("a"), "changed");

    first.setString("c", "three");  // must keep what the other object wrote
    ASSERT_TRUE(first.synchronize());
    FileUserDefaults third(file);
    EXPECT_EQ(third.stringForKey("b"), "two");
    EXPECT_EQ(third.stringForKey("c"), "three");

    second.removeObject("b");
    ASSERT_TRUE(second.synchronize());
    EXPECT_FALSE(first.contains("b"));

    // Removing the file outside the store empties the store on its next read.
    fs::remove(file);
    EXPECT_TRUE(first.dictionaryRepresentation().empty()) << "a deleted file empties the store";
}

TEST_F(FileUserDefaultsTest, SeesAFileRewrittenInPlace) {
    FileUserDefaults defaults(file);
    defaults.setInteger("n", 1);
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(defaults.integerForKey("n"), 1);
    // The same file rewritten, not replaced by a rename, must still be noticed on the next read.
    writeFile(file, R"({"n": 22})");  // an editor saving over the same file
    EXPECT_EQ(defaults.integerForKey("n"), 22);
}

TEST_F(FileUserDefaultsTest, WritesThroughASymbolicLink) {
    const fs::path real = dir / "real" / "settings.json";
    fs::create_directories(real.parent_path());
    // The settings path is a symbolic link into another folder. The write must reach the target
    // and leave the link in place.
    fs::create_symlink(real, file);
    FileUserDefaults defaults(file);
    defaults.setInteger("n", 3);
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(FileUserDefaults(real).integerForKey("n"), 3);
}

TEST_F(FileUserDefaultsTest, FailedWritesKeepTheValueAndRetryLater) {
    // A regular file where the parent folder should be makes every write fail, until it is
    // removed.
    const fs::path blocker = dir / "blocked";
    writeFile(blocker, "a file where the folder should be");
    const fs::path blockedFile = blocker / "suite.json";

    FileUserDefaults defaults(blockedFile);
    int calls = 0;
    Connection c = defaults.observe("first", [&] { ++calls; });
    // Told once when writes start failing and once when they work again; the
    // store can be read from the announcement.
    std::vector<std::optional<Error>> told;
    Connection w = defaults.writeErrorPublisher().connect([&](const std::optional<Error>& error) {
        // When the publisher runs, lastWriteError() already returns the error being announced.
        EXPECT_EQ(defaults.lastWriteError(), error);
        told.push_back(error);
    });
    defaults.setInteger("first", 1);
    // The observer runs when the value is set, before any write and whether the write works or
    // not.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_EQ(defaults.integerForKey("first"), 1) << "the value stays visible";
    ASSERT_TRUE(defaults.lastWriteError().has_value());
    EXPECT_NE(defaults.lastWriteError()->message.find(blocker.string()), std::string::npos)
        << defaults.lastWriteError()->message;
    defaults.setInteger("first", 11);
    EXPECT_FALSE(defaults.synchronize());
    ASSERT_EQ(told.size(), 1u) << "the same failure again is not told again";
    EXPECT_EQ(told[0], defaults.lastWriteError());

    // With the blocker gone, the write creates the missing folder. It also carries the earlier
    // "first"=11 along with "second".
    fs::remove(blocker);
    defaults.setInteger("second", 2);
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(defaults.lastWriteError(), std::nullopt);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1], std::nullopt);
    // A write that works again after a write that worked announces nothing.
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(told.size(), 2u);
    FileUserDefaults reader(blockedFile);
    EXPECT_EQ(reader.integerForKey("first"), 11) << "the earlier change was written too";
    EXPECT_EQ(reader.integerForKey("second"), 2);
}

TEST_F(FileUserDefaultsTest, AReadOnlySettingsFolderIsToldAsSuch) {
    testing::ReadOnlyFolder folder;
    if (!folder.usable()) {
        GTEST_SKIP() << "nothing keeps this process from writing into a folder";
    }
    FileUserDefaults defaults(folder / "suite.json");
    defaults.setInteger("k", 1);
    EXPECT_FALSE(defaults.synchronize());
    ASSERT_TRUE(defaults.lastWriteError().has_value());
    const std::string message = defaults.lastWriteError()->message;
    // The expected reason depends on the user: root passes permission checks, so the folder can
    // only be blocked as a read-only filesystem.
    const std::string reason = ::geteuid() == 0 ? "Read-only file system" : "Permission denied";
    EXPECT_TRUE(message.ends_with(reason)) << message;
    EXPECT_NE(message.find(folder.path().string()), std::string::npos) << message;
}

TEST_F(FileUserDefaultsTest, AFailedBackgroundWriteIsRetriedWithoutAFurtherChange) {
    const fs::path blocker = dir / "blocked";
    writeFile(blocker, "a file where the folder should be");
    const fs::path blockedFile = blocker / "suite.json";

    // No synchronize() is called anywhere here, so the failure, and the later success, can only
    // come from the background writer.
    FileUserDefaults defaults(blockedFile);
    defaults.setInteger("k", 1);
    ASSERT_TRUE(eventually([&] { return defaults.lastWriteError().has_value(); }));
    EXPECT_EQ(defaults.integerForKey("k"), 1);

    fs::remove(blocker);
    EXPECT_TRUE(eventually([&] { return fileHolds(blockedFile, "k"); }));
    EXPECT_TRUE(eventually([&] { return !defaults.lastWriteError().has_value(); }));
}

TEST_F(FileUserDefaultsTest, ManyChangesInARowAreWrittenTogetherLater) {
    FileUserDefaults defaults(file);
    // Each change carries 15 KiB of data, so writing the file for every one of the 200 changes
    // would be costly. The test checks instead that they are all written together.
    DefaultsData counts(15 * 1024, 0x5A);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i) {
        counts[0] = static_cast<std::uint8_t>(i);
        defaults.setData("counts", counts);
        defaults.setInteger("n", i);
    }
    const bool writtenMeanwhile = fs::exists(file);
    // No write is due before the quiet delay after the first change has passed;
    // a machine too slow to make the changes within it cannot tell.
    if (std::chrono::steady_clock::now() - start < FileUserDefaults::kFlushQuietDelay) {
        EXPECT_FALSE(writtenMeanwhile) << "a change must not write the file by itself";
    }
    ASSERT_TRUE(defaults.synchronize());
    const auto values = FileUserDefaults::readOnlySnapshot(file);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values.at("n"), 99);
    EXPECT_EQ(values.at("counts"), Json::binary(counts));
}

TEST_F(FileUserDefaultsTest, ChangesReachTheFileWithoutSynchronize) {
    FileUserDefaults defaults(file);
    defaults.setInteger("single", 1);
    EXPECT_TRUE(eventually([&] { return fileHolds(file, "single"); }));

    // Changes that keep coming faster than the quiet delay must not put the
    // write off for good.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool written = false;
    // A change every tenth of the quiet delay would put a write off forever if each change
    // restarted the delay. The file still has to show "stream" within 10 seconds.
    for (int i = 0; !written && std::chrono::steady_clock::now() < deadline; ++i) {
        defaults.setInteger("stream", i);
        written = fileHolds(file, "stream");
        std::this_thread::sleep_for(FileUserDefaults::kFlushQuietDelay / 10);
    }
    EXPECT_TRUE(written);
}

TEST_F(FileUserDefaultsTest, PendingChangesWinOverAFileAnotherWriterReplaced) {
    FileUserDefaults defaults(file);
    defaults.setInteger("n", 1);
    defaults.setInteger("gone", 1);
    ASSERT_TRUE(defaults.synchronize());
    {
        // Another process writes under the lock, so this object's write waits.
        HeldFileLock otherWriter(file);
        ASSERT_TRUE(otherWriter.locked());
        defaults.setInteger("n", 2);
        defaults.removeObject("gone");
        // The rename swaps a new file in under the path while this object's write waits for the
        // lock.
        writeFile(dir / "other.json", R"({"n": 3, "gone": 3, "other": "x"})");
        fs::rename(dir / "other.json", file);

        EXPECT_EQ(defaults.integerForKey("n"), 2) << "a pending change wins";
        EXPECT_FALSE(defaults.contains("gone")) << "so does a pending removal";
        EXPECT_EQ(defaults.stringForKey("other"), "x") << "the other writer's keys show";
        EXPECT_TRUE(fileHolds(file, "gone")) << "nothing was written under the other's lock";
    }
    ASSERT_TRUE(defaults.synchronize());
    const auto values = FileUserDefaults::readOnlySnapshot(file);
    // After the lock is free, the merge keeps the pending n=2 and the pending removal of "gone",
    // and takes "other" from the file.
    EXPECT_EQ(values, (std::map<std::string, DefaultsValue>{{"n", 2}, {"other", "x"}}));
}

TEST_F(FileUserDefaultsTest, AnUpdateIsMadeAgainOnWhatAnotherWriterWrote) {
    // The update adds 1 to the current integer, or starts at 1 when the key is missing.
    const DefaultsValueChange addOne = [](std::optional<DefaultsValue> value) {
        return DefaultsValue(value ? value->get<std::int64_t>() + 1 : 1);
    };
    FileUserDefaults defaults(file);
    defaults.setInteger("count", 1);
    defaults.setInteger("replaced", 1);
    ASSERT_TRUE(defaults.synchronize());
    {
        HeldFileLock otherWriter(file);
        ASSERT_TRUE(otherWriter.locked());
        defaults.update("count", addOne);
        // "replaced" gets an update, then 7 set outright, then another update. Only the set and
        // the update after it still count, so the file's 100 ends as 7 + 1 = 8.
        defaults.update("replaced", addOne);
        defaults.setInteger("replaced", 7);  // a value set outright replaces the updates before it
        defaults.update("replaced", addOne);
        EXPECT_EQ(defaults.integerForKey("count"), 2);
        writeFile(dir / "other.json", R"({"count": 10, "replaced": 100})");
        fs::rename(dir / "other.json", file);
        // The pending update for "count" is made again on the other writer's 10, which gives 11
        // and not 2.
        EXPECT_EQ(defaults.integerForKey("count"), 11) << "the other writer's count plus ours";
        EXPECT_EQ(defaults.integerForKey("replaced"), 8);
    }
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(FileUserDefaults::readOnlySnapshot(file),
              (std::map<std::string, DefaultsValue>{{"count", 11}, {"replaced", 8}}));
    defaults.update("count", addOne);
    ASSERT_TRUE(defaults.synchronize());
    // The update already written is not made again, so one more update takes 11 to 12.
    EXPECT_EQ(FileUserDefaults(file).integerForKey("count"), 12) << "a written update is made once";
}

TEST_F(FileUserDefaultsTest, ProcessesChangingOneListAndCounterAtOnceKeepEveryChange) {
    constexpr int kProcesses = 4;
    constexpr int kChanges = 100;
    // Each of 4 forked processes makes 100 changes to the same list and counter. Every update must
    // be made on the latest file under the lock, so the end shows 400 of each.
    const bool succeeded = testing::runInForkedProcesses(kProcesses, [&](int process) {
        FileUserDefaults defaults(file);
        for (int i = 0; i < kChanges; ++i) {
            const std::string entry = std::to_string(process) + "-" + std::to_string(i);
            defaults.update("list", [entry](std::optional<DefaultsValue> value) {
                // A missing or non-array value starts a new list, so the first process to write
                // begins it.
                DefaultsValue list = value && value->is_array() ? *value : Json::array();
                list.push_back(entry);
                return list;
            });
            defaults.update("count", [](std::optional<DefaultsValue> value) {
                return DefaultsValue(value ? value->get<std::int64_t>() + 1 : 1);
            });
            // Half the processes write every change at once; the others leave
            // theirs to the background writer and the end.
            if (process % 2 == 0 && !defaults.synchronize()) {
                return false;
            }
        }
        return defaults.synchronize();
    });
    ASSERT_TRUE(succeeded);
    FileUserDefaults reader(file);
    EXPECT_EQ(reader.integerForKey("count"), kProcesses * kChanges);
    const auto list = reader.stringArrayForKey("list");
    ASSERT_TRUE(list.has_value());
    const std::set<std::string> distinct(list->begin(), list->end());
    EXPECT_EQ(list->size(), static_cast<std::size_t>(kProcesses * kChanges));
    // 400 entries and 400 distinct ones: none was lost, and none was added twice by an update made
    // again.
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kProcesses * kChanges));
}

TEST_F(FileUserDefaultsTest, DiscardedChangesAreNeverWritten) {
    writeFile(file, R"({"kept": 1})");
    FileUserDefaults defaults(file);
    defaults.setInteger("kept", 2);
    defaults.update("added", [](std::optional<DefaultsValue>) { return DefaultsValue(3); });
    // Both the pending set and the pending update are dropped, and the values go back to the
    // file's own.
    defaults.discardUnsavedChanges();
    EXPECT_EQ(defaults.integerForKey("kept"), 1) << "back to what the file holds";
    EXPECT_FALSE(defaults.contains("added"));
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(FileUserDefaults::readOnlySnapshot(file),
              (std::map<std::string, DefaultsValue>{{"kept", 1}}));

    // A change that could not be written and is then discarded is not written
    // once writing works again.
    const fs::path blocker = dir / "blocked";
    writeFile(blocker, "a file where the folder should be");
    // Here the change is discarded after a failed write. It must not come back when writing works
    // again.
    FileUserDefaults blocked(blocker / "suite.json");
    blocked.setInteger("k", 1);
    ASSERT_FALSE(blocked.synchronize());
    blocked.discardUnsavedChanges();
    EXPECT_FALSE(blocked.contains("k"));
    fs::remove(blocker);
    blocked.setInteger("other", 2);
    ASSERT_TRUE(blocked.synchronize());
    EXPECT_EQ(FileUserDefaults::readOnlySnapshot(blocker / "suite.json"),
              (std::map<std::string, DefaultsValue>{{"other", 2}}));
}

// A program that must end waits for another holder of the settings' lock
// only until its deadline, also while its own background write waits on that
// lock; the changes stay pending and are written once the lock is free.
TEST_F(FileUserDefaultsTest, AWriteBeforeADeadlineGivesUpOnAHeldLock) {
    using Written = FileUserDefaults::Written;
    // synchronizeBefore() must give up at its deadline even while the background writer is itself
    // waiting on the same lock.
    FileUserDefaults defaults(file);
    std::optional<HeldFileLock> held(std::in_place, file);
    ASSERT_TRUE(held->locked());
    defaults.setInteger("k", 1);
    const auto writerWaits = [&] {
        const auto locks = testing::flockLocksOn(file.string() + ".lock");
        return std::any_of(locks.begin(), locks.end(),
                           [](const testing::KernelLock& lock) { return lock.waiting; });
    };
    for (const char* while_ : {"with nothing else waiting", "while the background write waits"}) {
        SCOPED_TRACE(while_);
        const auto began = std::chrono::steady_clock::now();
        // Each attempt waits at least the full 200 ms, and well under 5 s, and then returns
        // timedOut with nothing written.
        EXPECT_EQ(defaults.synchronizeBefore(began + std::chrono::milliseconds(200)),
                  Written::timedOut);
        const auto took = std::chrono::steady_clock::now() - began;
        EXPECT_GE(took, std::chrono::milliseconds(200));
        EXPECT_LT(took, std::chrono::seconds(5));
        EXPECT_FALSE(fileHolds(file, "k"));
        // The background writer takes the changes up, and waits on the lock.
        ASSERT_TRUE(eventually(writerWaits));
    }
    // Once the lock is released, the pending k=1 is written before the 60-second deadline.
    held.reset();
    EXPECT_EQ(
        defaults.synchronizeBefore(std::chrono::steady_clock::now() + std::chrono::seconds(60)),
        Written::yes);
    EXPECT_TRUE(fileHolds(file, "k"));
}

TEST_F(FileUserDefaultsTest, DestructionWritesPendingChanges) {
    // Destruction writes both kinds of change: the removal of "old" and the new key. The untouched
    // "kept" is carried over from the file.
    writeFile(file, R"({"old": 1, "kept": 2})");
    {
        FileUserDefaults defaults(file);
        defaults.removeObject("old");
        defaults.setInteger("new", 3);
    }
    EXPECT_EQ(FileUserDefaults::readOnlySnapshot(file),
              (std::map<std::string, DefaultsValue>{{"kept", 2}, {"new", 3}}));
}

TEST_F(FileUserDefaultsTest, ThreadsAndObjectsInOneProcessLoseNothing) {
    FileUserDefaults first(file);
    FileUserDefaults second(file);
    std::vector<std::thread> threads;
    // Threads 0 and 2 write through the first object, and threads 1 and 3 through the second. Each
    // writes 50 distinct keys, so the merged file must end with 200 keys.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            FileUserDefaults& target = t % 2 == 0 ? first : second;
            for (int i = 0; i < 50; ++i) {
                target.setInteger("t" + std::to_string(t) + "-" + std::to_string(i), i);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    ASSERT_TRUE(first.synchronize());
    ASSERT_TRUE(second.synchronize());
    EXPECT_EQ(FileUserDefaults(file).dictionaryRepresentation().size(), 200u);
}

TEST_F(FileUserDefaultsTest, SuiteIsOneObjectPerNameInTheConfigHome) {
    testing::ScopedEnvironment env;
    // With XDG_CONFIG_HOME set, suite files go to "<config home>/scourlet/<name>.json".
    env.set("XDG_CONFIG_HOME", dir.path().string());
    auto a = FileUserDefaults::suite(kAppGroupSuiteName);
    ASSERT_NE(a, nullptr);
    // The constant and its spelled-out name give the same shared object, while another suite name
    // gives a different one.
    EXPECT_EQ(a, FileUserDefaults::suite("group.com.morrowgate.scourlet"));
    EXPECT_NE(a, FileUserDefaults::suite(kApplicationSuiteName));
    EXPECT_EQ(a->file(), dir / "scourlet" / "group.com.morrowgate.scourlet.json");
    a->setBool("shared", true);
    ASSERT_TRUE(a->synchronize());  // nothing is left to write into the removed folder at exit
    EXPECT_TRUE(FileUserDefaults(a->file()).boolForKey("shared"));

    // An empty name, "." or "..", or a name with a slash would not name a single file in the suite
    // folder, so suite() returns nullptr for each.
    for (const char* bad : {"", ".", "..", "a/b"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(FileUserDefaults::suite(bad), nullptr);
    }
    // Without XDG_CONFIG_HOME and without HOME, no suite folder can be found, so suite() returns
    // nullptr.
    env.unset("XDG_CONFIG_HOME");
    env.unset("HOME");
    EXPECT_EQ(FileUserDefaults::suite(kApplicationSuiteName), nullptr);
}

// The children of the process tests below: they run only when one of those
// tests starts this program with the variables set.
constexpr const char* kChildFileVariable = "SCOURLET_DEFAULTS_CHILD_FILE";
// Without these variables set, both child tests skip, so a normal run of the program only reports
// them as skipped.
constexpr const char* kChildPrefixVariable = "SCOURLET_DEFAULTS_CHILD_PREFIX";
constexpr const char* kChildGoVariable = "SCOURLET_DEFAULTS_CHILD_GO";
constexpr const char* kChildConfigHomeVariable = "SCOURLET_DEFAULTS_CHILD_CONFIG_HOME";
constexpr const char* kExitSuiteName = "written-at-exit";
constexpr int kKeysPerProcess = 200;

// The child waits up to 20 seconds for the go file, so the two children start their writes
// together instead of one after the other.
TEST(FileUserDefaultsChildProcess, WritesItsKeysWhenStartedByTheTwoProcessTest) {
    const char* file = std::getenv(kChildFileVariable);
    const char* prefix = std::getenv(kChildPrefixVariable);
    const char* go = std::getenv(kChildGoVariable);
    if (file == nullptr || prefix == nullptr || go == nullptr) {
        GTEST_SKIP() << "runs only as a child of TwoProcessesWritingAtOnceLoseNoKey";
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(go)) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "never told to start";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The prefix the parent gives keeps each child's keys apart, such as "a-0" next to "b-0".
    FileUserDefaults defaults{fs::path(file)};
    for (int i = 0; i < kKeysPerProcess; ++i) {
        defaults.setInteger(std::string(prefix) + std::to_string(i), i);
        // One locked read-modify-write per key, so that the two processes'
        // writes interleave as often as they can.
        ASSERT_TRUE(defaults.synchronize());
        ASSERT_EQ(defaults.lastWriteError(), std::nullopt);
    }
}

TEST(FileUserDefaultsChildProcess, LeavesItsChangeToTheExitOfTheProcess) {
    const char* configHome = std::getenv(kChildConfigHomeVariable);
    if (configHome == nullptr) {
        GTEST_SKIP() << "runs only as a child of SuiteChangesAreWrittenWhenTheProcessExits";
    }
    ::setenv("XDG_CONFIG_HOME", configHome, 1);
    auto defaults = FileUserDefaults::suite(kExitSuiteName);
    ASSERT_NE(defaults, nullptr);
    // The test ends with a pending change in a shared suite, so only the process's exit can write
    // it.
    defaults->setInteger("pid", ::getpid());  // no synchronize(): the exit must write it
}

// Starts this test program running only the tests that `filter` selects, with
// the environment of this process plus `variables` ("NAME=value").
pid_t spawnChild(const std::vector<std::string>& variables, const std::string& filter) {
    // Builds the child's environment from the parent's, with the GTEST_ variables left out and the
    // given variables added. envp points into `environment`, which stays alive until posix_spawn
    // returns.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // The child must not write the parent's test report (GTEST_OUTPUT and the like).
        if (!std::string_view(*entry).starts_with("GTEST_")) {
            environment.emplace_back(*entry);
        }
    }
    environment.insert(environment.end(), variables.begin(), variables.end());
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    // /proc/self/exe names this same test binary, so the child runs only the tests that the filter
    // selects.
    std::string program = "/proc/self/exe";
    std::string filterArgument = "--gtest_filter=" + filter;
    std::vector<char*> argv{program.data(), filterArgument.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output is sent to /dev/null. Standard error stays, so a failing child's
    // messages still show.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int result =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // -1 tells the caller the spawn failed; the ASSERT_GT checks on the pid catch it.
    return result == 0 ? pid : -1;
}

// The filter ends in a wildcard and selects only the writer child test.
pid_t spawnWriter(const fs::path& file, const std::string& prefix, const fs::path& go) {
    return spawnChild({std::string(kChildFileVariable) + "=" + file.string(),
                       std::string(kChildPrefixVariable) + "=" + prefix,
                       std::string(kChildGoVariable) + "=" + go.string()},
                      "FileUserDefaultsChildProcess.WritesItsKeys*");
}

TEST_F(FileUserDefaultsTest, TwoProcessesWritingAtOnceLoseNoKey) {
    if (!fs::exists("/proc/self/exe")) {
        GTEST_SKIP() << "needs /proc/self/exe to start itself";
    }
    const fs::path go = dir / "go";
    const pid_t a = spawnWriter(file, "a-", go);
    const pid_t b = spawnWriter(file, "b-", go);
    // go is written before the pids are checked. If one spawn failed, the other child still
    // starts, instead of waiting out its 20 seconds.
    writeFile(go, "");  // both children start writing at once
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);

    for (const pid_t pid : {a, b}) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    }
    // Every key of both children must be there with its own index, and no corrupt copy may exist.
    // A corrupt copy would mean a read had found the file half written.
    const auto values = FileUserDefaults(file).dictionaryRepresentation();
    EXPECT_EQ(values.size(), 2u * kKeysPerProcess);
    for (int i = 0; i < kKeysPerProcess; ++i) {
        for (const char* prefix : {"a-", "b-"}) {
            const auto it = values.find(prefix + std::to_string(i));
            ASSERT_NE(it, values.end()) << prefix << i;
            EXPECT_EQ(it->second, i);
        }
    }
    EXPECT_TRUE(corruptCopies(file).empty());
}

TEST_F(FileUserDefaultsTest, SuiteChangesAreWrittenWhenTheProcessExits) {
    if (!fs::exists("/proc/self/exe")) {
        GTEST_SKIP() << "needs /proc/self/exe to start itself";
    }
    // The child gets only the config home. The suite name is one both sides know from
    // kExitSuiteName.
    const pid_t child =
        spawnChild({std::string(kChildConfigHomeVariable) + "=" + dir.path().string()},
                   "FileUserDefaultsChildProcess.LeavesItsChangeToTheExitOfTheProcess");
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    const auto values = FileUserDefaults::readOnlySnapshot(dir / "scourlet" /
                                                           (std::string(kExitSuiteName) + ".json"));
    ASSERT_EQ(values.count("pid"), 1u);
    // The stored value is the pid the child wrote, which shows this file came from that child's
    // exit.
    EXPECT_EQ(values.at("pid"), child);
}

}  // namespace
}  // namespace scourlet
