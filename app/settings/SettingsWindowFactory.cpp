/*
 * Builds the settings window from seven pages, in the order Status, General, Privacy Redirects,
 * Rules, Exceptions, Stats and Advanced. Each page is a SettingsPage that names its pane and makes
 * its widget when asked. The page types defined here keep a reference to the shared AppState and,
 * in createWidget, take what their pane needs from it: the clipboard monitor, the URL cleaner, the
 * exception store, the stats tracker, the rules engine or the update controller. Panes that show
 * live state connect to AppState::changed with the pane as context, so each connection ends with
 * its widget.
 */
#include "app/settings/SettingsWindowFactory.h"

#include "ScourletCore/linkrewriting/PrivacyCatalogUpdater.h"
#include "ScourletCore/platform/Clock.h"
#include "app/cli-installer/CommandLineToolInstaller.h"
#include "app/settings/AdvancedPane.h"
#include "app/settings/AdvancedPanePrompts.h"
#include "app/settings/DomainExceptionsPane.h"
#include "app/settings/GeneralSettingsPage.h"
#include "app/settings/PrivacyRedirectsPane.h"
#include "app/settings/RulesPage.h"
#include "app/settings/SettingsWindow.h"
#include "app/settings/StatsPane.h"
#include "app/settings/StatusPane.h"
#include "app/settings/UpdateAwarenessView.h"
#include "app/shell/AppState.h"
#include "app/shell/WindowManager.h"

namespace scourlet::app {

namespace {

// Gathers the three values the status pane compares when it decides which of its two sections to
// rebuild.
StatusPane::Inputs statusInputs(const ClipboardMonitor& monitor) {
    return {monitor.lastCommandRisk(), monitor.lastCleanedResult(),
            monitor.hasPendingShareLinkResolution()};
}

class StatusPage final : public SettingsPage {
public:
    explicit StatusPage(AppState& state) : state_(state) {}
    SettingsPane pane() const override { return SettingsPane::status; }
    QWidget* createWidget(QWidget* parent) override {
        // The monitor is copied into both lambdas, so the copy callback and the refresh connection
        // keep it alive for as long as the pane holds them.
        std::shared_ptr<ClipboardMonitor> monitor = state_.monitor();
        auto* pane = new StatusPane([monitor](const std::string& text) { monitor->writeUserCopy(text); },
                                    parent);
        // This runs once now, so the pane opens with the current state, and again on every
        // AppState::changed. StatusPane skips any section whose inputs are unchanged, so frequent
        // signals rebuild nothing.
        const auto show = [pane, monitor] {
            pane->showStatus(statusInputs(*monitor));
            pane->showResolutionFailure(monitor->shareLinkResolutionError());
        };
        show();
        QObject::connect(&state_, &AppState::changed, pane, show);
        return pane;
    }

private:
    AppState& state_;
};

class PrivacyRedirectsPage final : public SettingsPage {
public:
    explicit PrivacyRedirectsPage(AppState& state) : state_(state) {}
    SettingsPane pane() const override { return SettingsPane::privacyRedirects; }
    QWidget* createWidget(QWidget* parent) override {
        // The cleaner is fetched once, when the widget is made, and every setting the pane reports
        // later goes to that same cleaner.
        std::shared_ptr<URLCleaner> cleaner = state_.monitor()->urlCleaner();
        return new PrivacyRedirectsPane(
            {state_.standardDefaults(), state_.appGroupDefaults(), catalogUpdater(),
             [cleaner](PrivacyRedirectSettings settings) {
                 cleaner->setPrivacyRedirectSettings(std::move(settings));
             }},
            parent);
    }

private:
    // The update controller's catalog updater: the pane follows the verified
    // catalog in force, also right after the update section installed one.
    std::shared_ptr<const PrivacyCatalogUpdater> catalogUpdater() const {
        return state_.updates()->catalog();
    }

    AppState& state_;
};

class ExceptionsPage final : public SettingsPage {
public:
    explicit ExceptionsPage(AppState& state) : state_(state) {}
    SettingsPane pane() const override { return SettingsPane::exceptions; }
    QWidget* createWidget(QWidget* parent) override {
        auto* pane = new DomainExceptionsPane(state_.exceptionStore(), parent);
        // The pane is the connection's context, so the refresh stops when the pane is deleted.
        QObject::connect(&state_, &AppState::changed, pane, &DomainExceptionsPane::refresh);
        return pane;
    }

private:
    AppState& state_;
};

class StatsPage final : public SettingsPage {
public:
    StatsPage(AppState& state, std::shared_ptr<FileSaver> saver)
        : state_(state), saver_(std::move(saver)) {}
    SettingsPane pane() const override { return SettingsPane::stats; }
    QWidget* createWidget(QWidget* parent) override {
        // The pane shares the tracker, monitor and saver, and it subscribes to the tracker's and
        // monitor's announcements itself.
        return new StatsPane(state_.statsTracker(), state_.monitor(), saver_, parent);
    }

private:
    AppState& state_;
    std::shared_ptr<FileSaver> saver_;
};

class AdvancedPage final : public SettingsPage {
public:
    AdvancedPage(AppState& state, std::shared_ptr<RulesManagerPrompts> rulesPrompts)
        : state_(state), rulesPrompts_(std::move(rulesPrompts)) {}
    SettingsPane pane() const override { return SettingsPane::advanced; }
    QWidget* createWidget(QWidget* parent) override {
        // Each call builds a new installer over the default paths and the system clock, and its
        // ownership moves into the pane's inputs.
        auto installer = std::make_unique<CommandLineToolInstaller>(
            CommandLineToolInstaller::defaultPaths(), std::make_shared<SystemClock>());
        // The update section over the application's update controller and
        // rules updater, with the standard update actions.
        auto* updateSection = new UpdateAwarenessView(state_.updates(), state_.rulesUpdater());
        return new AdvancedPane(
            {state_.rulesEngine(), state_.statsTracker(), state_.monitor(), std::move(installer),
             rulesPrompts_, std::make_shared<AdvancedPanePrompts>()},
            updateSection, parent);
    }

private:
    AppState& state_;
    std::shared_ptr<RulesManagerPrompts> rulesPrompts_;
};

}  // namespace

QWidget* makeSettingsWindow(AppState& state, WindowManager& windows,
                            std::shared_ptr<FileSaver> saver) {
    std::vector<std::unique_ptr<SettingsPage>> pages;
    pages.push_back(std::make_unique<StatusPage>(state));
    // The callback captures the WindowManager by reference, so the General page can open other
    // windows by identifier only while that manager lives.
    pages.push_back(std::make_unique<GeneralSettingsPage>(
        state, [&windows](std::string_view id) { windows.showWindow(id); },
        GeneralSettingsPage::desktopLoginItem()));
    pages.push_back(std::make_unique<PrivacyRedirectsPage>(state));
    // One rules-reset question for the rules manager and the advanced pane.
    auto rulesPrompts = std::make_shared<RulesManagerPrompts>();
    // The Rules page copies both shared pointers here, before the Stats and Advanced pages take
    // them by move. Moving either one first would hand this page an empty pointer.
    pages.push_back(std::make_unique<RulesPage>(state.rulesEngine(), saver, rulesPrompts));
    pages.push_back(std::make_unique<ExceptionsPage>(state));
    pages.push_back(std::make_unique<StatsPage>(state, std::move(saver)));
    pages.push_back(std::make_unique<AdvancedPage>(state, std::move(rulesPrompts)));
    auto* window = new SettingsWindow(state.standardDefaults(), std::move(pages));
    // Mirrors the save status onto the window: a problem message is shown as text, and no problem
    // clears it through nullopt. It runs now and on every change, with the window as context.
    // Because state is captured by reference, the AppState must outlive the window.
    const auto showSaveProblem = [window, &state] {
        const auto problem = state.settingsSaveStatus()->problem();
        window->setSaveProblem(problem ? std::optional(QString::fromStdString(*problem))
                                       : std::nullopt);
    };
    showSaveProblem();
    QObject::connect(&state, &AppState::changed, window, showSaveProblem);
    return window;
}

}  // namespace scourlet::app
