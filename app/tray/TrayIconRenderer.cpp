/*
 * Draws a shipped symbol through drawSymbol, painting an optional badge on top in the drawing
 * callback. It then gathers pixmaps for six sizes at ratios 1 and 2 into one QIcon. Any size that
 * fails to render is left out.
 */
#include "app/tray/TrayIconRenderer.h"

#include <algorithm>

#include <QPainter>
#include <QSvgRenderer>

#include "app/shell/SymbolImage.h"

namespace scourlet::app {

QPixmap renderTraySymbol(std::string_view symbolName, std::optional<std::string_view> badgeName,
                         int size, qreal devicePixelRatio) {
    return drawSymbol(symbolName, size, devicePixelRatio, [badgeName](QPainter& painter, int pixels) {
        if (!badgeName) {
            return;
        }
        QSvgRenderer badge(symbolResource(*badgeName));
        // An unknown badge name gives an invalid renderer, and the symbol is then drawn without a
        // badge.
        if (badge.isValid()) {
            // 9 points on a 22-point icon, in the bottom-right corner.
            const qreal badgeSize = std::max<qreal>(pixels * 9.0 / 22.0, 6.0);
            badge.render(&painter,
                         QRectF(pixels - badgeSize, pixels - badgeSize, badgeSize, badgeSize));
        }
    });
}

QIcon renderTrayIcon(std::string_view symbolName, std::optional<std::string_view> badgeName) {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64}) {
        for (qreal ratio : {1.0, 2.0}) {
            QPixmap pixmap = renderTraySymbol(symbolName, badgeName, size, ratio);
            // If every pixmap is null (an unknown symbol), the returned QIcon is null.
            // TrayIcon::refresh then applies again even when the label is unchanged.
            if (!pixmap.isNull()) {
                icon.addPixmap(pixmap);
            }
        }
    }
    return icon;
}

}  // namespace scourlet::app
