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

    // Opens the menu on the event loop's next turn, where a click opens it,
    // and returns at once: a reader's action is answered while it is open.
    void openMenuSoon();
};

}  // namespace scourlet::app
