// The welcome window and the report window with its sheet.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>
#include <QTextLayout>

#include "QtTestMain.h"
#include "ScourletCore/platform/InMemoryUserDefaults.h"
#include "app/report/MissedTrackerReportHost.h"
#include "app/settings/WrappingTextView.h"
#include "app/shell/WelcomeWindow.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"

namespace scourlet::app {

namespace {

// Drives the welcome window and the missed-tracker report window through their real widgets, found
// by object name. ReportFixture supplies every input the report host reads and records every
// outward action it takes. The fixture's lambdas read its fields on each call, so a test changes a
// field and then calls show(), refresh() or resume() to make the host read it again. ScriptedSaver
// is the host's FileSaver: it returns a preset target instead of asking, and it keeps error
// messages instead of showing them. WelcomeWindow takes user defaults, a predicate for whether
// there is anything to report, and a callback for its report button.
class ScriptedSaver final : public FileSaver {
public:
    // Returned as is by chooseTarget; each save test sets it to a path before clicking Save.
    std::optional<QString> target;
    // Every message the host passes to reportError, in order; a failed save shows up here.
    std::vector<QString> errors;

protected:
    std::optional<QString> chooseTarget(QWidget*, const Request&) override { return target; }
    void reportError(QWidget*, const QString& message) override { errors.push_back(message); }
};

// What the report window reads and does, under the test's control.
struct ReportFixture {
    // Read through lastCleanedResult each time the host asks, so assigning it later takes effect
    // on the next show(), refresh() or resume().
    std::optional<CleanResult> result;
    // True with a result present gives the pending notice instead of a sheet.
    bool pending = false;
    std::vector<std::string> copied;
    std::vector<QUrl> opened;
    // What openURL returns; false makes the email path show its failure label.
    bool mailProgram = true;
    std::shared_ptr<ScriptedSaver> saver = std::make_shared<ScriptedSaver>();
    // Shared with the host as its time source; advancing it changes the creation time in any
    // report built afterwards.
    std::shared_ptr<testing::ManualClock> clock = std::make_shared<testing::ManualClock>();

    // The lambdas capture this, so the fixture must outlive the host; each test declares the
    // fixture first, so it is destroyed after the host.
    MissedTrackerReportHost::Source source() {
        MissedTrackerReportHost::Source s;
        s.lastCleanedResult = [this] { return result; };
        s.pendingShareResolution = [this] { return pending; };
        s.environment = [] {
            MissedTrackerReportDraft::Environment environment;
            environment.osVersion = "Test OS";
            environment.appVersion = "1.0.0";
            environment.rulesProviderCount = 3;
            return environment;
        };
        s.clock = clock;
        s.actions.copy = [this](const std::string& text) { copied.push_back(text); };
        s.actions.openURL = [this](const QUrl& url) {
            opened.push_back(url);
            return mailProgram;
        };
        s.actions.saver = saver;
        return s;
    }
};

// The cleaned address still carries fbclid, which the notes typed in later tests refer to.
const CleanResult kTracked{.originalURL = "https://shop.example/p?utm_source=news&fbclid=1",
                           .cleanedURL = "https://shop.example/p?fbclid=1"};

// Searches all descendants by type and object name; null when none matches.
template <class T>
T* child(QWidget& root, const char* name) {
    return root.findChild<T*>(QString::fromLatin1(name));
}

}  // namespace

class WelcomeAndReportTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void welcomeDoneAndCloseRecordTheFlag();
    void welcomeReportFollowsWhetherThereIsAnythingToReport();
    void reportHostPages();
    void noteKeepsFiveHundredOfAPastedSixHundred();
    void copyWritesThePreviewAndShowsFeedback();
    void emailOpensTheMailtoLinkOrSaysWhy();
    void saveWritesTheReportOrKeepsTheOldFile();
    void sheetStaysPinnedWhenANewerLinkIsCleaned();
    void aResumedSheetHasItsNoteAndPinWhateverTheMonitorHolds();
    void closingDiscardsTheNote();
    void minimisingKeepsTheDraftAndTheWelcomeUnread();
    void noticePagesSitInTheMiddleOfTheWindow();
    void reportAddressNeverBreaksInsideItself();
};

// way 0 clicks Done, way 1 presses Return and way 2 closes the window; each pass starts from fresh
// defaults, so the flag is unset before the action.
void WelcomeAndReportTest::welcomeDoneAndCloseRecordTheFlag() {
    for (int way = 0; way < 3; ++way) {
        auto defaults = std::make_shared<InMemoryUserDefaults>();
        WelcomeWindow welcome(defaults, [] { return false; }, [] {});
        welcome.show();
        QVERIFY(!defaults->boolForKey(WelcomeWindow::kAcknowledgedKey));
        if (way == 0) {
            child<QPushButton>(welcome, "welcome-done")->click();
        } else if (way == 1) {
            QTest::keyClick(&welcome, Qt::Key_Return);
        } else {
            welcome.close();  // the window's close button
        }
        QVERIFY(!welcome.isVisible());
        QVERIFY(defaults->boolForKey(WelcomeWindow::kAcknowledgedKey));
    }
}

void WelcomeAndReportTest::welcomeReportFollowsWhetherThereIsAnythingToReport() {
    bool reportable = false;
    int opened = 0;
    WelcomeWindow welcome(std::make_shared<InMemoryUserDefaults>(), [&] { return reportable; },
                          [&] { ++opened; });
    welcome.show();
    auto* report = child<QPushButton>(welcome, "welcome-report");
    QCOMPARE(report->text(), QStringLiteral("Report Missed Tracker"));
    QVERIFY(!report->isEnabled());
    reportable = true;
    // refresh() makes the window ask the predicate again, after which the button is enabled.
    welcome.refresh();
    QVERIFY(report->isEnabled());
    report->click();
    QCOMPARE(opened, 1);
    // Opening the report leaves the welcome window open.
    QVERIFY(welcome.isVisible());
}

void WelcomeAndReportTest::reportHostPages() {
    ReportFixture fixture;
    MissedTrackerReportHost host(fixture.source());
    host.show();
    // With no result and nothing pending, the host shows the empty-state page, and Return
    // dismisses it by hiding the host.
    QCOMPARE(host.state(), ReportHostState::noResult);
    auto* pages = host.findChild<QStackedWidget*>();
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("report-empty-state"));
    QTest::keyClick(&host, Qt::Key_Return);
    QVERIFY(!host.isVisible());

    fixture.result = kTracked;
    fixture.pending = true;
    // show() reads the fixture again: a result whose share resolution is pending gives the notice
    // page and no sheet yet.
    host.show();
    QCOMPARE(host.state(), ReportHostState::pendingResolution);
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("report-pending-notice"));
    QVERIFY(host.sheet() == nullptr);

    fixture.pending = false;
    // With nothing pending any more, refresh() builds the sheet for kTracked.
    host.refresh();
    QCOMPARE(host.state(), ReportHostState::sheet);
    QVERIFY(host.sheet() != nullptr);
    // Shown as plain text (the view has no rich text), wrapping inside the window.
    QCOMPARE(child<WrappingTextView>(host, "report-original-url")->text(),
             QString::fromStdString(kTracked.originalURL));
    // An empty note still builds the report.
    QVERIFY(child<QPlainTextEdit>(host, "report-preview")->toPlainText().contains(
        QString::fromStdString(kTracked.cleanedURL)));
    QCOMPARE(child<QLabel>(host, "report-note-counter")->text(), QStringLiteral("0 / 500"));
}

void WelcomeAndReportTest::noteKeepsFiveHundredOfAPastedSixHundred() {
    ReportFixture fixture;
    fixture.result = kTracked;
    MissedTrackerReportHost host(fixture.source());
    host.show();
    auto* note = child<QPlainTextEdit>(host, "report-note");
    // 300 repeats of an emoji plus a letter count as 600 characters; the note keeps the first 250
    // repeats, 500 characters, instead of refusing the whole paste.
    QString pasted;
    for (int i = 0; i < 300; ++i) {
        pasted += QStringLiteral("\U0001F44D\U0001F3FDx");  // an emoji (one character) and a letter
    }
    note->insertPlainText(pasted);
    QCOMPARE(child<QLabel>(host, "report-note-counter")->text(), QStringLiteral("500 / 500"));
    QString kept;
    for (int i = 0; i < 250; ++i) {
        kept += QStringLiteral("\U0001F44D\U0001F3FDx");
    }
    QCOMPARE(note->toPlainText(), kept);
    // The preview's report includes the 500 characters kept.
    QVERIFY(child<QPlainTextEdit>(host, "report-preview")->toPlainText().contains(kept));
}

void WelcomeAndReportTest::copyWritesThePreviewAndShowsFeedback() {
    ReportFixture fixture;
    fixture.result = kTracked;
    MissedTrackerReportHost host(fixture.source());
    host.show();
    QTest::keyClicks(child<QPlainTextEdit>(host, "report-note"), QStringLiteral("fbclid stays"));
    auto* preview = child<QPlainTextEdit>(host, "report-preview");
    // Copied a minute after the last edit: the report copied is built afresh,
    // and the preview shows that very report, creation time included.
    const QString previewBefore = preview->toPlainText();
    // Without this advance the rebuilt report could equal previewBefore, and the inequality check
    // below would fail.
    fixture.clock->advance(std::chrono::minutes(1));
    child<QPushButton>(host, "report-copy")->click();
    QCOMPARE(fixture.copied.size(), 1u);
    // The copied text and the refreshed preview are identical, so copying updates the preview as
    // well as handing the text out.
    QCOMPARE(QString::fromStdString(fixture.copied[0]), preview->toPlainText());
    QVERIFY(preview->toPlainText() != previewBefore);
    QVERIFY(preview->toPlainText().contains(QStringLiteral("fbclid stays")));
    auto* feedback = child<QLabel>(host, "report-copy-feedback");
    QVERIFY(feedback->isVisible());
    QCOMPARE(feedback->text(), QStringLiteral("Copied"));
    // Halfway through the feedback time the label is still shown; QTRY then polls for up to 3000
    // ms until it hides on its own.
    QTest::qWait(MissedTrackerReportSheet::copyFeedbackMilliseconds / 2);
    QVERIFY(feedback->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!feedback->isVisible(), 3000);
}

void WelcomeAndReportTest::emailOpensTheMailtoLinkOrSaysWhy() {
    ReportFixture fixture;
    fixture.result = kTracked;
    MissedTrackerReportHost host(fixture.source());
    host.show();
    auto* email = child<QPushButton>(host, "report-email");
    // The report for kTracked fits, so the email button is enabled and the too-long warning is
    // hidden.
    QVERIFY(email->isEnabled());
    QVERIFY(!child<QLabel>(host, "report-too-long")->isVisible());
    email->click();
    QCOMPARE(fixture.opened.size(), 1u);
    QCOMPARE(fixture.opened[0].scheme(), QStringLiteral("mailto"));
    QVERIFY(!child<QLabel>(host, "report-mail-failed")->isVisible());

    // openURL now answers false; the failure label then appears and names the Copy Report button
    // as the way out.
    fixture.mailProgram = false;
    email->click();
    QVERIFY(child<QLabel>(host, "report-mail-failed")->isVisible());
    QVERIFY(child<QLabel>(host, "report-mail-failed")->text().contains(QStringLiteral("Copy Report")));
}

void WelcomeAndReportTest::saveWritesTheReportOrKeepsTheOldFile() {
    testing::TempDir dir;
    ReportFixture fixture;
    fixture.result = kTracked;
    MissedTrackerReportHost host(fixture.source());
    host.show();
    auto* save = child<QPushButton>(host, "report-save");
    QCOMPARE(save->text(), QStringLiteral("Save Report\u2026"));
    // The saved file must equal the preview text exactly.
    fixture.saver->target = QString::fromStdString((dir / "report.txt").string());
    save->click();
    QVERIFY(fixture.saver->errors.empty());
    QCOMPARE(QString::fromStdString(testing::readFile(dir / "report.txt")),
             child<QPlainTextEdit>(host, "report-preview")->toPlainText());

    testing::writeFile(dir / "old.txt", "old");
    // A directory named taken.txt makes the write there fail; the host reports exactly one error,
    // and old.txt beside it keeps its contents.
    std::filesystem::create_directories(dir / "taken.txt");
    fixture.saver->target = QString::fromStdString((dir / "taken.txt").string());
    save->click();
    QCOMPARE(fixture.saver->errors.size(), 1u);
    QCOMPARE(testing::readFile(dir / "old.txt"), std::string("old"));
}

void WelcomeAndReportTest::sheetStaysPinnedWhenANewerLinkIsCleaned() {
    ReportFixture fixture;
    fixture.result = kTracked;
    MissedTrackerReportHost host(fixture.source());
    host.show();
    // The note is typed before the newer clean appears, so the pin and the note can be checked
    // together.
    QTest::keyClicks(child<QPlainTextEdit>(host, "report-note"), QStringLiteral("utm left"));
    auto* newer = child<QLabel>(host, "report-newer-clean");
    QVERIFY(!newer->isVisible());

    fixture.result = CleanResult{.originalURL = "https://other.example/?gclid=9",
                                 .cleanedURL = "https://other.example/"};
    // refresh() sees a different last clean but keeps the sheet on kTracked. Only the newer-clean
    // label appears, the original URL and note stay, and the copied report holds kTracked's
    // address and nothing of other.example.
    host.refresh();
    QVERIFY(newer->isVisible());
    QCOMPARE(child<WrappingTextView>(host, "report-original-url")->text(),
             QString::fromStdString(kTracked.originalURL));
    QCOMPARE(child<QPlainTextEdit>(host, "report-note")->toPlainText(), QStringLiteral("utm left"));
    child<QPushButton>(host, "report-copy")->click();
    QVERIFY(fixture.copied.back().find(kTracked.originalURL) != std::string::npos);
    QVERIFY(fixture.copied.back().find("other.example") == std::string::npos);
}

// What a report being written looked like before the program started again
// in place: its note, and the clean it was pinned to, whether the monitor now
// holds that clean, a newer one or none.
void WelcomeAndReportTest::aResumedSheetHasItsNoteAndPinWhateverTheMonitorHolds() {
    const CleanResult newer{.originalURL = "https://other.example/?gclid=9",
                            .cleanedURL = "https://other.example/"};
    // 13 ASCII characters plus one emoji, counted as one, which gives the 14 / 500 checked below.
    const QString note = QStringLiteral("fbclid stays \U0001F44D\U0001F3FD");
    // For each case: what the monitor reports now and whether the newer-clean label should show;
    // the resumed sheet pins kTracked with the note in every case.
    const struct {
        const char* name;
        std::optional<CleanResult> now;
        bool newerShown;
    } cases[] = {
        {"the same clean", kTracked, false},
        {"a newer clean", newer, true},
        {"no clean", std::nullopt, false},
    };
    for (const auto& c : cases) {
        ReportFixture fixture;
        fixture.result = c.now;
        MissedTrackerReportHost host(fixture.source());
        host.show();
        // Called after show(), so the state it sets wins over whatever show() chose from the
        // fixture.
        host.resume(kTracked, note.toStdString());
        // Destroys widgets scheduled with deleteLater, so the count below sees only live sheets
        // and must be exactly one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(host.state() == ReportHostState::sheet, c.name);
        QCOMPARE(host.findChildren<MissedTrackerReportSheet*>().size(), 1);
        auto* sheet = host.sheet();
        QCOMPARE(child<QPlainTextEdit>(*sheet, "report-note")->toPlainText(), note);
        QCOMPARE(child<QLabel>(*sheet, "report-note-counter")->text(), QStringLiteral("14 / 500"));
        QVERIFY(child<QPlainTextEdit>(*sheet, "report-preview")->toPlainText().contains(note));
        QCOMPARE(child<WrappingTextView>(*sheet, "report-original-url")->text(),
                 QString::fromStdString(kTracked.originalURL));
        QCOMPARE(child<QLabel>(*sheet, "report-newer-clean")->isVisible(), c.newerShown);

        // Once closed, the window follows the monitor again.
        host.close();
        // With no result, reopening the closed host gives the empty state rather than the resumed
        // sheet.
        fixture.result = std::nullopt;
        host.show();
        QCOMPARE(host.state(), ReportHostState::noResult);
    }
}

void WelcomeAndReportTest::closingDiscardsTheNote() {
    ReportFixture fixture;
    fixture.result = kTracked;
    MissedTrackerReportHost host(fixture.source());
    host.show();
    QTest::keyClicks(child<QPlainTextEdit>(host, "report-note"), QStringLiteral("something"));
    // Cancel hides the host; the next show() starts a sheet with an empty note.
    child<QPushButton>(host, "report-cancel")->click();
    QVERIFY(!host.isVisible());
    host.show();
    // Waits until the event loop has deleted the earlier sheet, so only one remains.
    QTRY_COMPARE(host.findChildren<MissedTrackerReportSheet*>().size(), 1);
    QCOMPARE(child<QPlainTextEdit>(host, "report-note")->toPlainText(), QString());
    // Escape on the sheet closes the host as well.
    QTest::keyClick(host.sheet(), Qt::Key_Escape);
    QVERIFY(!host.isVisible());
}

// The window system hides a window it minimises: only a close ends the
// report's draft or counts as having read the welcome window.
void WelcomeAndReportTest::minimisingKeepsTheDraftAndTheWelcomeUnread() {
    ReportFixture fixture;
    fixture.result = kTracked;
    MissedTrackerReportHost host(fixture.source());
    host.show();
    QTest::keyClicks(child<QPlainTextEdit>(host, "report-note"), QStringLiteral("utm left"));
    MissedTrackerReportSheet* sheet = host.sheet();
    // The monitor moves on while the window is minimised; restoring must not rebuild the sheet
    // from it.
    fixture.result = CleanResult{.originalURL = "https://other.example/?gclid=9",
                                 .cleanedURL = "https://other.example/"};
    host.showMinimized();
    QTRY_VERIFY(host.isMinimized());
    host.showNormal();
    QTRY_VERIFY(!host.isMinimized());
    // Delivers any events the restore queued before the sheet pointer is compared.
    QCoreApplication::processEvents();
    QVERIFY(host.sheet() == sheet);  // the same sheet, not a fresh one
    QCOMPARE(child<QPlainTextEdit>(host, "report-note")->toPlainText(), QStringLiteral("utm left"));
    QCOMPARE(child<WrappingTextView>(host, "report-original-url")->text(),
             QString::fromStdString(kTracked.originalURL));
    QVERIFY(child<QLabel>(host, "report-newer-clean")->isVisible());

    auto defaults = std::make_shared<InMemoryUserDefaults>();
    WelcomeWindow welcome(defaults, [] { return false; }, [] {});
    welcome.show();
    welcome.showMinimized();
    QTRY_VERIFY(welcome.isMinimized());
    welcome.showNormal();
    QTRY_VERIFY(!welcome.isMinimized());
    // Minimise and restore leave the acknowledgement unset; the close() that follows sets it.
    QVERIFY(!defaults->boolForKey(WelcomeWindow::kAcknowledgedKey));
    welcome.close();
    QVERIFY(defaults->boolForKey(WelcomeWindow::kAcknowledgedKey));
}

void WelcomeAndReportTest::noticePagesSitInTheMiddleOfTheWindow() {
    ReportFixture fixture;
    MissedTrackerReportHost host(fixture.source());
    host.resize(760, 700);
    for (bool pending : {false, true}) {
        fixture.pending = pending;
        // false gives no result and the empty state; true gives kTracked with resolution pending
        // and the notice page.
        fixture.result = pending ? std::optional<CleanResult>(kTracked) : std::nullopt;
        host.show();
        host.refresh();
        // Lets the layout settle after refresh() before any geometry is read.
        QCoreApplication::processEvents();
        // The notice: the fixed-size frame of the symbol, the text and "Close".
        const QString name = pending ? QStringLiteral("report-pending-notice-close")
                                     : QStringLiteral("report-empty-state-close");
        auto* close = host.findChild<QPushButton*>(name);
        QVERIFY2(close != nullptr && close->isVisible(), qPrintable(name));
        // The close button's parent is the notice's frame; its centre, mapped into host
        // coordinates, must lie within one pixel of the host's centre on both axes.
        QWidget* frame = close->parentWidget();
        const QRect inWindow(frame->mapTo(&host, QPoint(0, 0)), frame->size());
        QVERIFY2(std::abs(inWindow.center().x() - host.rect().center().x()) <= 1 &&
                     std::abs(inWindow.center().y() - host.rect().center().y()) <= 1,
                 qPrintable(name));
    }
}

// However the line falls, the address to write to stays on one line: no
// "missed-" at the end of one line and "trackers@…" at the start of the next.
void WelcomeAndReportTest::reportAddressNeverBreaksInsideItself() {
    ReportFixture fixture;
    fixture.result = kTracked;
    // Only a failed mail attempt makes the label that carries the address appear.
    fixture.mailProgram = false;
    MissedTrackerReportHost host(fixture.source());
    host.show();
    child<QPushButton>(host, "report-email")->click();
    auto* failed = child<QLabel>(host, "report-mail-failed");
    const QString address = QString::fromUtf8(MissedTrackerReport::recipientEmail().data());
    const QString text = failed->text();
    // The address as shown: its characters, with nothing but invisible joiners between them.
    QStringList characters;
    for (QChar c : address) {
        characters << QRegularExpression::escape(QString(c));
    }
    const QRegularExpressionMatch shown =
        QRegularExpression(characters.join(QStringLiteral("\\x{2060}?"))).match(text);
    QVERIFY(shown.hasMatch());
    // Indexes of the address's first and last characters in the label text; any joiners fall
    // inside this span.
    const qsizetype first = shown.capturedStart();
    const qsizetype last = shown.capturedEnd() - 1;
    // 261 widths, from 120 to 900 pixels in steps of 3, each laid out with word wrapping in the
    // label's font.
    for (int width = 120; width <= 900; width += 3) {
        QTextLayout layout(text, failed->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        int firstLine = -1;
        int lastLine = -1;
        // Every line gets the same width; a line covers positions textStart through textStart +
        // textLength - 1, and firstLine and lastLine record which lines hold the address's two
        // ends.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            if (first >= line.textStart() && first < line.textStart() + line.textLength()) {
                firstLine = line.lineNumber();
            }
            if (last >= line.textStart() && last < line.textStart() + line.textLength()) {
                lastLine = line.lineNumber();
            }
        }
        layout.endLayout();
        // Both ends on the same line means no break fell inside the address.
        QVERIFY2(firstLine == lastLine, qPrintable(QStringLiteral("width %1").arg(width)));
    }
}

SCOURLET_QT_TEST(WelcomeAndReportTest);

}  // namespace scourlet::app

#include "WelcomeAndReportTest.moc"
