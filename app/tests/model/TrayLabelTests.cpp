/*
 * Checks the tray label model against the Command Guard warning, the cleaning switch and available
 * updates: which symbol, optional update badge and spoken label trayLabel picks, which menu rows
 * updateRows builds, and which settings pane each update class opens. The helper withAvailable
 * builds an UpdateAwarenessState in which each listed class has one recorded success, and the
 * tests read the model from it.
 */
#include "app/tray/TrayLabel.h"

#include <gtest/gtest.h>

#include "app/shell/WindowIds.h"

namespace scourlet::app {
namespace {

// Records one success per listed class, each with version "9.9" and the same fixed timestamp, so
// every listed class counts as available; an empty list gives the same state as a
// default-constructed one.
UpdateAwarenessState withAvailable(std::initializer_list<UpdateClass> classes) {
    UpdateAwarenessState state;
    for (UpdateClass updateClass : classes) {
        state.recordSuccess(updateClass, "9.9", std::nullopt, 1'700'000'000.0);
    }
    return state;
}

TEST(TrayLabelTest, SymbolBadgeAndLabelFollowWarningCleaningAndUpdates) {
    // The badge is expected exactly on the rows that have updates and no warning.
    const std::optional<std::string> badge = std::string(kUpdateBadgeSymbol);
    // A warning overrides everything: the triangle symbol, no badge and the warning label,
    // whatever the other flags. Without a warning, cleaning picks the filled or the outline link
    // symbol, and updates add the badge and the "updates available" label. So false, false, true
    // gives "link.circle" with the badge, and "cleaning disabled" appears only when neither
    // cleaning nor updates is set.
    struct Case {
        bool warning;
        bool cleaning;
        bool updates;
        TrayLabel expected;
    } cases[] = {
        {true, true, true, {"exclamationmark.triangle.fill", std::nullopt, "Scourlet, Command Guard warning"}},
        {true, false, false, {"exclamationmark.triangle.fill", std::nullopt, "Scourlet, Command Guard warning"}},
        {false, true, true, {"link.circle.fill", badge, "Scourlet, updates available"}},
        {false, true, false, {"link.circle.fill", std::nullopt, "Scourlet"}},
        {false, false, true, {"link.circle", badge, "Scourlet, updates available"}},
        {false, false, false, {"link.circle", std::nullopt, "Scourlet, cleaning disabled"}},
    };
    for (const auto& c : cases) {
        const UpdateAwarenessState state =
            c.updates ? withAvailable({UpdateClass::catalog}) : UpdateAwarenessState{};
        // The three flags are streamed so that a failure names its row.
        EXPECT_EQ(trayLabel(state, c.warning, c.cleaning), c.expected)
            << c.warning << c.cleaning << c.updates;
    }
}

// An empty state gives no rows at all, not even a lone separator; two available classes give two
// rows plus one separator.
TEST(TrayLabelTest, UpdateRowsOnePerAvailableClassThenASeparator) {
    EXPECT_TRUE(updateRows(UpdateAwarenessState{}).empty());

    // Catalog is passed first, yet the rows start with app.
    const auto rows = updateRows(withAvailable({UpdateClass::catalog, UpdateClass::app}));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].identifier, "update-row-app");  // the state's order, not the call order
    EXPECT_EQ(rows[0].text, "Scourlet 9.9 available");
    // A row's payload is the pane settingsPaneFor gives for its class, checked below.
    EXPECT_EQ(rows[0].payload, std::string(kAdvancedPane));
    EXPECT_EQ(rows[0].command, MenuCommand::showUpdate);
    EXPECT_EQ(rows[1].identifier, "update-row-catalog");
    EXPECT_EQ(rows[1].payload, std::string(kPrivacyRedirectsPane));
    EXPECT_EQ(rows[2].kind, MenuItem::Kind::separator);
}

// App and rules share the advanced pane; only catalog opens the privacy redirects pane.
TEST(TrayLabelTest, SettingsPaneOfEachClass) {
    EXPECT_EQ(settingsPaneFor(UpdateClass::app), kAdvancedPane);
    EXPECT_EQ(settingsPaneFor(UpdateClass::rules), kAdvancedPane);
    EXPECT_EQ(settingsPaneFor(UpdateClass::catalog), kPrivacyRedirectsPane);
}

}  // namespace
}  // namespace scourlet::app
