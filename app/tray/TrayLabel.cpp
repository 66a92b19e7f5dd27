/*
 * Maps the update-awareness state and the monitor's two flags to the tray's symbol, badge and
 * tooltip. It also builds the update rows for the menu, each row carrying the settings pane for
 * its class as its payload.
 */
#include "app/tray/TrayLabel.h"

#include "ScourletCore/platform/RawValueEnum.h"
#include "app/menu/MenuText.h"
#include "app/shell/WindowIds.h"

namespace scourlet::app {

TrayLabel trayLabel(const UpdateAwarenessState& state, bool commandWarning, bool cleaningEnabled) {
    TrayLabel label;
    const std::string_view indicator = state.indicator(commandWarning, cleaningEnabled);
    // Only the "warning" indicator picks the warning symbol. Any other indicator falls back to the
    // cleaning on or off symbol.
    if (indicator == "warning") {
        label.symbolName = kWarningSymbol;
    } else {
        label.symbolName = cleaningEnabled ? kCleaningOnSymbol : kCleaningOffSymbol;
    }
    // The badge is decided from commandWarning and the update list alone, whichever symbol was
    // chosen above.
    if (!commandWarning && !state.available().empty()) {
        label.badgeSymbolName = std::string(kUpdateBadgeSymbol);
    }
    label.accessibilityLabel =
        std::string(state.indicatorAccessibilityLabel(commandWarning, cleaningEnabled));
    return label;
}

std::string_view settingsPaneFor(UpdateClass updateClass) {
    // Catalog updates lead to the privacy redirects pane; every other class leads to the advanced
    // pane.
    return updateClass == UpdateClass::catalog ? kPrivacyRedirectsPane : kAdvancedPane;
}

std::vector<MenuItem> updateRows(const UpdateAwarenessState& state) {
    std::vector<MenuItem> rows;
    for (UpdateClass updateClass : state.available()) {
        MenuItem row;
        row.command = MenuCommand::showUpdate;
        row.identifier = "update-row-" + std::string(rawValue(updateClass));
        row.text = visibleText(state.label(updateClass));
        // The pane name rides on the row as its payload for the showUpdate command.
        row.payload = std::string(settingsPaneFor(updateClass));
        rows.push_back(std::move(row));
    }
    // With no available updates the vector stays empty, with no separator.
    if (!rows.empty()) {
        MenuItem separator;
        separator.kind = MenuItem::Kind::separator;
        separator.identifier = "update-rows-separator";
        rows.push_back(std::move(separator));
    }
    return rows;
}

}  // namespace scourlet::app
