#include "app/settings/MenuButton.h"

#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QMenu>

#include "app/settings/AccessibleFactory.h"

namespace scourlet::app {

namespace {

// Qt's interface for a tool button that pops its menu up at once offers no
// action that opens it; for a push button with a menu, it opens the menu
// with a call that returns only once the menu closes, so the reader that
// asked hears nothing back meanwhile. This one answers at once.
class MenuButtonAccessible final : public QAccessibleWidget {
public:
    explicit MenuButtonAccessible(MenuButton* button)
        : QAccessibleWidget(button, QAccessible::ButtonMenu) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.hasPopup = true;
        state.pressed = button()->isDown();
        return state;
    }

    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        if (name == showMenuAction() || name == pressAction()) {
            if (button()->isEnabled()) {
                button()->openMenuSoon();
            }
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    MenuButton* button() const { return static_cast<MenuButton*>(widget()); }
};

}  // namespace

MenuButton::MenuButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    installAccessibleInterface<MenuButton, MenuButtonAccessible>();
}

void MenuButton::openMenuSoon() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (menu() != nullptr && !menu()->isVisible() && isEnabled()) {
                showMenu();
            }
        },
        Qt::QueuedConnection);
}

}  // namespace scourlet::app
