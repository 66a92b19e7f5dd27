// A button that opens a menu ("More rule actions" on the Rules pane): a
// click, Space, and a reader's Press and ShowMenu actions all open it. The
// menu's arrow sits beside the label, never over it. Assistive technology
// reads it by its accessible name, as a button with a menu.
//
//   auto* more = new MenuButton(QStringLiteral("\u2026"), this);
//   more->setAccessibleName(QStringLiteral("More rule actions"));
//   more->setMenu(menu);
//
// Main thread only.
#pragma once

#include <QPushButton>

namespace scourlet::app {

class MenuButton final : public QPushButton {
    Q_OBJECT
public:
    explicit MenuButton(const QString& text, QWidget* parent = nullptr);

    // Opens the menu under the button and returns at once (a reader's action
    // must be answered while the menu is open).
    void popUpMenu();
};

}  // namespace scourlet::app
