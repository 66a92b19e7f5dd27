/*
 * Checks SettingsReadStatus in two ways. First, the message text for each kind of ReadFailure: a
 * parse mistake copied aside, one that could not be copied, and a file that could not be opened.
 * Second, that readOutcome tells each unreadable file, as it then is, once on the log and once as
 * a notification. The log is a temporary file read back after the outcomes have been fed in order.
 */
#include "app/shell/SettingsReadStatus.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/RecordingNotificationPoster.h"

namespace scourlet::app {
namespace {

using ReadFailure = FileUserDefaults::ReadFailure;

// Writes leave the position at the end of the file, so it is rewound first. c is an int so that
// EOF stays apart from every byte value.
std::string logged(std::FILE* log) {
    std::rewind(log);
    std::string text;
    for (int c = std::fgetc(log); c != EOF; c = std::fgetc(log)) {
        text += static_cast<char>(c);
    }
    return text;
}

// What is told for each kind of unreadable file: the file, where the mistake
// is, where the file as it was is kept, and what becomes of the settings;
// outside text made printable.
TEST(SettingsReadStatusTest, TheMessageNamesTheFileTheMistakeAndTheCopy) {
    const std::string file = "/home/u/.config/scourlet/com.morrowgate.scourlet.json";
    const struct {
        const char* name;
        // The fields are, in order: the file, the reason, an optional line and column, the
        // optional path of the copy kept aside, and the optional reason the copy failed.
        ReadFailure failure;
        std::string expected;
    } cases[] = {
        {"a JSON mistake, copied aside",
         ReadFailure{file, "syntax error while parsing object key - unexpected '}'",
                     TextPosition{4, 1}, file + ".corrupt-1700000000", std::nullopt},
         "The settings file \"" + file +
             "\" cannot be read: line 4, column 1: syntax error while parsing object key - "
             "unexpected '}'. Until it can be read, Scourlet goes on with the settings it read "
             "from it before (if any) and your changes since; the file as it is was copied to \"" +
             file +
             ".corrupt-1700000000\", and the next change of a setting replaces it with those "
             "settings. Fix the file to have it read again."},
        {"a mistake that could not be copied aside",
         ReadFailure{file, "\"k\": null is not a value a store keeps", std::nullopt, std::nullopt,
                     "could not write \"x\": No space left on device"},
         "The settings file \"" + file +
             "\" cannot be read: \"k\": null is not a value a store keeps. Until it can be read, "
             "Scourlet goes on with the settings it read from it before (if any) and your changes "
             "since, and saves none of them there: it could not be copied aside (could not write "
             "\"x\": No space left on device), so it is left as it is."},
        {"a file that cannot be opened, with a control character in its path",
         ReadFailure{"/tmp/a\nb.json", "Permission denied", std::nullopt, std::nullopt,
                     std::nullopt},
         "The settings file \"/tmp/a\\nb.json\" cannot be read: Permission denied. Until it can "
         "be read, Scourlet goes on with the settings it read from it before (if any) and your "
         "changes since, and saves none of them there."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SettingsReadStatus::message(c.failure), c.expected);
    }
}

// Once per file as it is: the same failure read again says nothing; another
// one, or the same after the file was read fine, is told again.
TEST(SettingsReadStatusTest, EachUnreadableFileIsToldOnceOnTheLogAndAsANotification) {
    // The temporary file stands in for the log stream, so what was written can be read back.
    // fclose at the end removes it.
    std::FILE* log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    auto poster = std::make_shared<scourlet::testing::RecordingNotificationPoster>();
    SettingsReadStatus status(poster, log);
    const std::filesystem::path file = "/c/scourlet/a.json";
    const ReadFailure first{file, "first", TextPosition{1, 2}, "/c/scourlet/a.json.corrupt-1",
                            std::nullopt};
    const ReadFailure second{file, "second", TextPosition{3, 4}, "/c/scourlet/a.json.corrupt-2",
                             std::nullopt};
    const ReadFailure other{"/c/scourlet/b.json", "first", TextPosition{1, 2},
                            "/c/scourlet/b.json.corrupt-1", std::nullopt};

    // Trace of the outcomes: first is told; the same first again says nothing; other, on another
    // file, is told; second, a different failure on the same file, is told; nullopt (read fine)
    // clears the record, and a second nullopt does nothing; second after that is told again. This
    // gives four reports in all.
    const std::vector<std::pair<std::filesystem::path, std::optional<ReadFailure>>> outcomes{
        {file, first},        {file, first},        {other.file, other}, {file, second},
        {file, std::nullopt}, {file, std::nullopt}, {file, second}};
    for (const auto& [path, outcome] : outcomes) {
        status.readOutcome(path, outcome);
    }
    std::string expectedLog;
    std::vector<std::string> expectedBodies;
    for (const ReadFailure* told : {&first, &other, &second, &second}) {
        // Each log line is the message with the "Scourlet: " prefix and a newline, while the
        // notification body is the bare message.
        expectedLog += "Scourlet: " + SettingsReadStatus::message(*told) + "\n";
        expectedBodies.push_back(SettingsReadStatus::message(*told));
    }
    EXPECT_EQ(logged(log), expectedLog);
    std::vector<std::string> bodies;
    for (const auto& posted : poster->posted()) {
        // Every notification carries the same fixed title; only the body varies with the failure.
        EXPECT_EQ(posted.title, SettingsReadStatus::kTitle);
        bodies.push_back(posted.body);
    }
    EXPECT_EQ(bodies, expectedBodies);
    std::fclose(log);
}

}  // namespace
}  // namespace scourlet::app
