// The desktop release file's strict checks and the status texts of the
// desktop update check.
#include "ScourletCore/updateawareness/DesktopReleasePayload.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "ScourletCore/updateawareness/DesktopUpdateStatus.h"

namespace scourlet {
namespace {

using Kind = UpdateMetadataError::Kind;

constexpr const char* kHost = "updates.fixture.example";

// A release file whose "desktop" object holds `fields` after the version.
std::string releaseFile(const std::string& fields, const char* product = "Scourlet",
                        const char* version = "1.4") {
    return std::string(R"({"product":")") + product + R"(","desktop":{"currentVersion":")" +
           version + "\"" + (fields.empty() ? "" : "," + fields) + "}}";
}

std::string notes(const char* url) {
    return std::string(R"("notesUrl":")") + url + "\"";
}

TEST(DesktopReleasePayloadTest, RefusesAnythingNotPlainlyOurs) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<Kind> failure;  // nothing: accepted
    };
    const Case cases[] = {
        {"version only", releaseFile(""), {}},
        {"build 0", releaseFile(R"("currentBuild":0)"), {}},
        {"build 2^53 - 1", releaseFile(R"("currentBuild":9007199254740991)"), {}},
        {"build 2^53", releaseFile(R"("currentBuild":9007199254740992)"), Kind::badServerResponse},
        {"build -1", releaseFile(R"("currentBuild":-1)"), Kind::badServerResponse},
        {"build 5.0", releaseFile(R"("currentBuild":5.0)"), Kind::decodingFailed},
        {"build beyond 64 bits", releaseFile(R"("currentBuild":18446744073709551615)"),
         Kind::decodingFailed},
        {"build as text", releaseFile(R"("currentBuild":"52")"), Kind::decodingFailed},
        {"product in another case", releaseFile("", "scourlet"), Kind::badServerResponse},
        {"invalid version", releaseFile("", "Scourlet", "1.4-beta"), Kind::badServerResponse},
        {"no desktop", R"({"product":"Scourlet"})", Kind::decodingFailed},
        {"no version", R"({"product":"Scourlet","desktop":{}})", Kind::decodingFailed},
        {"no product", R"({"desktop":{"currentVersion":"1"}})", Kind::decodingFailed},
        {"not JSON", "<html>", Kind::decodingFailed},
        {"notes with path, query and fragment",
         releaseFile(notes("https://updates.fixture.example/notes/1.4?lang=en#fixes")),
         {}},
        {"notes with port 443", releaseFile(notes("https://updates.fixture.example:443/notes")),
         Kind::badServerResponse},
        {"notes with an empty port", releaseFile(notes("https://updates.fixture.example:/notes")),
         Kind::badServerResponse},
        {"notes over http", releaseFile(notes("http://updates.fixture.example/notes")),
         Kind::badServerResponse},
        {"scheme HTTPS", releaseFile(notes("HTTPS://updates.fixture.example/notes")),
         Kind::badServerResponse},
        {"host in capitals", releaseFile(notes("https://UPDATES.fixture.example/notes")),
         Kind::badServerResponse},
        {"subdomain", releaseFile(notes("https://www.updates.fixture.example/notes")),
         Kind::badServerResponse},
        {"bare domain", releaseFile(notes("https://fixture.example/notes")),
         Kind::badServerResponse},
        {"user name", releaseFile(notes("https://maker@updates.fixture.example/notes")),
         Kind::badServerResponse},
        {"user and password",
         releaseFile(notes("https://maker:secret@updates.fixture.example/notes")),
         Kind::badServerResponse},
        {"relative address", releaseFile(notes("/notes")), Kind::badServerResponse},
        {"unparsable address", releaseFile(notes("https://updates.fixture.example/a b")),
         Kind::decodingFailed},
        {"untrusted download beside trusted notes",
         releaseFile(notes("https://updates.fixture.example/notes") +
                     R"(,"downloadUrl":"https://evil.fixture.example/app")"),
         Kind::badServerResponse},
        {"over 16384 bytes", std::string(16385, ' '), Kind::dataLengthExceedsMaximum},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto payload = DesktopReleasePayload::parse(c.bytes, kHost);
        if (!c.failure) {
            EXPECT_TRUE(payload.ok()) << payload.error().message;
            continue;
        }
        ASSERT_FALSE(payload.ok());
        EXPECT_EQ(payload.error().kind, *c.failure) << name(payload.error().kind);
    }
}

TEST(DesktopReleasePayloadTest, KeepsEveryFieldAsWritten) {
    std::string bytes = releaseFile(
        R"("currentBuild":52,"releaseDate":"March 2026","notesUrl":"https://updates.fixture.example/n",)"
        R"("downloadUrl":"https://updates.fixture.example/d","unknown":true)",
        "Scourlet", "2026.3.1");
    bytes.resize(16384, ' ');  // exactly the limit still passes
    const auto payload = DesktopReleasePayload::parse(bytes, kHost);
    ASSERT_TRUE(payload.ok()) << payload.error().message;
    EXPECT_EQ(payload->product, "Scourlet");
    EXPECT_EQ(payload->desktop,
              (DesktopReleaseInfo{"2026.3.1", 52, "March 2026", "https://updates.fixture.example/n",
                                  "https://updates.fixture.example/d"}));
}

TEST(DesktopUpdateStatusTest, DisplayTexts) {
    const DesktopReleaseInfo withBuild{"1.4", 52, {}, {}, {}};
    const DesktopReleaseInfo withoutBuild{"1.4", {}, {}, {}, {}};
    EXPECT_EQ(DesktopUpdateStatus::idle().displayText(), std::nullopt);
    EXPECT_EQ(DesktopUpdateStatus::checking().displayText(), "Checking...");
    EXPECT_EQ(DesktopUpdateStatus::upToDate().displayText(), "Scourlet is up to date.");
    EXPECT_EQ(DesktopUpdateStatus::failed().displayText(),
              "Could not check for updates. Try again later.");
    EXPECT_EQ(DesktopUpdateStatus::available(withBuild).displayText(),
              "Update available: Scourlet 1.4 (Build 52).");
    EXPECT_EQ(DesktopUpdateStatus::available(withoutBuild).displayText(),
              "Update available: Scourlet 1.4.");
    EXPECT_NE(DesktopUpdateStatus::available(withBuild),
              DesktopUpdateStatus::available(withoutBuild));
    EXPECT_EQ(DesktopUpdateStatus(), DesktopUpdateStatus::idle());
}

}  // namespace
}  // namespace scourlet
