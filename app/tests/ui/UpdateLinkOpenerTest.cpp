// Release notes and download pages: from the release file the desktop check
// fetched, through the update section's links, to the link opener; and the
// addresses that never reach it.
#include <memory>
#include <optional>
#include <string>

#include <QTest>

#include "FakeAppServices.h"
#include "QtTestMain.h"
#include "ScourletCore/config/AppConfiguration.h"
#include "ScourletCore/updateawareness/UpdateAwarenessSection.h"
#include "ScourletCore/updateawareness/UpdateMetadata.h"
#include "ScourletCore/updateawareness/UpdateSurfaceRouter.h"
#include "app/shell/AppState.h"
#include "app/shell/UpdateLinkOpener.h"

namespace scourlet::app {

namespace {

// Exercises openUpdateLink and isOpenableUpdateLink. A faked desktop release file feeds AppState's
// update check, and UpdateAwarenessSection turns the result into notes and download links. Each
// link then goes through openUpdateLink to an opener that records what it is given. kHost must
// match in three places: the release file's address, the maker host given to AppState, and the
// only host a link may name.
constexpr std::string_view kHost = "releases.fixture.example";

// Stands in for the link opener, noting what it is handed and answering `opens`.
struct OpenedLinks {
    // Each call returns a fresh callback bound to this object, so the OpenedLinks must outlive it;
    // the callback records the address and answers at once with the current value of opens.
    LinkOpener opener() {
        return [this](const QUrl& url, const LinkOpened& done) {
            opened.append(url);
            done(opens);
        };
    }
    QList<QUrl> opened;
    bool opens = true;
};

// The answer openUpdateLink() gave `done` (none: nullopt).
std::optional<bool> answerFor(const std::string& url, OpenedLinks& browser) {
    // Stays nullopt only if done is never called; the recording opener answers before returning,
    // so an opened or refused link has set it by the time this returns.
    std::optional<bool> answer;
    openUpdateLink(url, [&answer](bool opened) { answer = opened; }, kHost, browser.opener());
    return answer;
}

}  // namespace

class UpdateLinkOpenerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void releaseLinksOfTheCheckOpenInTheBrowser();
    void untrustedAddressesAreNeverOpened();
};

void UpdateLinkOpenerTest::releaseLinksOfTheCheckOpenInTheBrowser() {
    testing::FakeAppServices app;
    const std::string base = "https://" + std::string(kHost) + "/scourlet/";
    // The advertised version is the running version with ".1" appended, and both links sit under
    // base, which the final comparisons check character for character.
    app.http->on(UpdateMetadata::desktopURL(kHost),
                 testing::FakeHttpTransport::ok(
                     R"({"product":"Scourlet","desktop":{"currentVersion":")" +
                     std::string(config::kAppVersion) + R"(.1","notesUrl":")" + base +
                     R"(notes","downloadUrl":")" + base + R"(download"}})"));
    AppState::Services s = app.services();
    s.makerHost = std::string(kHost);
    AppState state(std::move(s));

    UpdateSurfaceRouter(state.updates(), state.rulesUpdater())
        .perform(UpdateSurfaceAction::checkApp);
    // Loops until one pass finds both queues idle; with ||, the main queue is drained only on a
    // pass where the executor ran nothing, so work either side posts to the other keeps the loop
    // going.
    while (app.executor->runAll() > 0 || app.mainQueue->runAll() > 0) {
    }
    const auto section = UpdateAwarenessSection::make(*state.updates(), {});
    QVERIFY(section.app.releaseNotesLink.has_value());
    QVERIFY(section.app.downloadLink.has_value());

    OpenedLinks browser;
    QCOMPARE(answerFor(section.app.releaseNotesLink->url, browser), std::optional(true));
    QCOMPARE(answerFor(section.app.downloadLink->url, browser), std::optional(true));
    QCOMPARE(browser.opened.size(), 2);
    QCOMPARE(browser.opened.at(0).toString(), QString::fromStdString(base + "notes"));
    QCOMPARE(browser.opened.at(1).toString(), QString::fromStdString(base + "download"));
}

void UpdateLinkOpenerTest::untrustedAddressesAreNeverOpened() {
    const std::string host(kHost);
    // Each entry differs from an accepted link in one way: empty, plain http, upper-case scheme or
    // host, another host, a prefix or suffix on the host, a port, user info, a leading space, a
    // backslash before @, another scheme, or no scheme.
    const std::string refused[] = {
        "",
        "http://" + host + "/notes",
        "HTTPS://" + host + "/notes",
        "https://evil.example/notes",
        "https://www." + host + "/notes",
        "https://" + host + ".evil.example/notes",
        "https://" + host + ":443/notes",
        "https://user@" + host + "/notes",
        "https://RELEASES.fixture.example/notes",
        " https://" + host + "/notes",
        "https://" + host + "\\@evil.example/",
        "file:///etc/passwd",
        "javascript:alert(1)",
        "/scourlet/notes",
    };
    OpenedLinks browser;
    for (const std::string& url : refused) {
        QVERIFY2(!isOpenableUpdateLink(url, kHost), url.c_str());
        // A refused address is still answered, with false rather than nullopt, and the count below
        // shows the opener never saw it.
        QVERIFY2(answerFor(url, browser) == std::optional(false), url.c_str());
    }
    QCOMPARE(browser.opened.size(), 0);

    // Query and fragment are accepted once scheme and host match exactly.
    QCOMPARE(answerFor("https://" + host + "/scourlet/notes?v=2#top", browser), std::optional(true));
    QCOMPARE(browser.opened.size(), 1);
    // What the opener answers is the answer.
    browser.opens = false;
    QCOMPARE(answerFor("https://" + host + "/scourlet/notes", browser), std::optional(false));
}

SCOURLET_QT_TEST(UpdateLinkOpenerTest);

}  // namespace scourlet::app

#include "UpdateLinkOpenerTest.moc"
