/*
 * Builds the add-rule dialog and keeps "Add" and the hint line matched to what the fields hold.
 * Each edit of the pattern and each change of category runs updateState. updateState reads the
 * fields back as an AddRuleForm and asks it, against the shared rules engine, whether adding is
 * open and which hint to show. "Add" goes through addRule, which adds through the same form and
 * closes the dialog only when the engine took the rule. setForm restores earlier values and then
 * refreshes the state so the button matches them.
 */
#include "app/settings/AddCustomRuleDialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/settings/PlainLabel.h"

namespace scourlet::app {

AddCustomRuleDialog::AddCustomRuleDialog(std::shared_ptr<RulesEngine> engine, QWidget* parent)
    : QDialog(parent), engine_(std::move(engine)) {
    setObjectName(QStringLiteral("add-rule-dialog"));
    setWindowTitle(QStringLiteral("Add Custom Rule"));
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(400);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    auto* title = plainLabel(QStringLiteral("Add Custom Rule"), this);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    layout->addWidget(title);

    pattern_ = new QLineEdit(this);
    pattern_->setObjectName(QStringLiteral("add-rule-pattern"));
    pattern_->setPlaceholderText(QStringLiteral("Parameter name (e.g., tracking_id)"));
    pattern_->setAccessibleName(QStringLiteral("Parameter name"));
    // Both fields are capped at kMostFieldLength code units, so their UTF-8 text stays within
    // kMostFieldBytes (at most three bytes per unit).
    pattern_->setMaxLength(AddRuleForm::kMostFieldLength);
    layout->addWidget(pattern_);

    displayName_ = new QLineEdit(this);
    displayName_->setObjectName(QStringLiteral("add-rule-display-name"));
    displayName_->setPlaceholderText(QStringLiteral("Display name (optional)"));
    displayName_->setAccessibleName(QStringLiteral("Display name"));
    displayName_->setMaxLength(AddRuleForm::kMostFieldLength);
    layout->addWidget(displayName_);

    auto* categoryRow = new QHBoxLayout;
    auto* categoryLabel = plainLabel(QStringLiteral("Category:"), this);
    categoryLabel->setWordWrap(false);
    category_ = new QComboBox(this);
    category_->setObjectName(QStringLiteral("add-rule-category"));
    // Each item carries its category as an int in its data, which form() casts back; the shown
    // text is the category's raw value.
    for (RuleCategoryType type : allCases<RuleCategoryType>()) {
        category_->addItem(qtext(rawValue(type)), static_cast<int>(type));
    }
    // Custom is chosen by its data rather than by its position, so the order of allCases does not
    // decide the starting category.
    category_->setCurrentIndex(category_->findData(static_cast<int>(RuleCategoryType::custom)));
    categoryLabel->setBuddy(category_);
    categoryRow->addWidget(categoryLabel);
    categoryRow->addWidget(category_, 1);
    layout->addLayout(categoryRow);

    hint_ = plainLabel(QString(), this);
    hint_->setObjectName(QStringLiteral("add-rule-hint"));
    makeCaption(hint_);
    hint_->hide();
    layout->addWidget(hint_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("add-rule-cancel"));
    // Without auto-default, Cancel does not take Return when it has focus, so Return still goes to
    // the default "Add".
    cancel->setAutoDefault(false);
    add_ = new QPushButton(QStringLiteral("Add"), this);
    add_->setObjectName(QStringLiteral("add-rule-add"));
    add_->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(add_);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);  // Escape rejects too
    connect(add_, &QPushButton::clicked, this, &AddCustomRuleDialog::addRule);
    connect(pattern_, &QLineEdit::textChanged, this, &AddCustomRuleDialog::updateState);
    connect(category_, &QComboBox::currentIndexChanged, this, &AddCustomRuleDialog::updateState);
    // At the start the pattern is empty, so "Add" is disabled and the hint is empty and hidden.
    updateState();
}

QSize AddCustomRuleDialog::sizeHint() const {
    return {440, QDialog::sizeHint().height()};
}

AddRuleForm AddCustomRuleDialog::form() const {
    // The text is read untrimmed; trimming the white space at the ends is left to AddRuleForm.
    return {pattern_->text().toStdString(), displayName_->text().toStdString(),
            static_cast<RuleCategoryType>(category_->currentData().toInt())};
}

void AddCustomRuleDialog::setForm(const AddRuleForm& form) {
    pattern_->setText(qtext(form.pattern));
    displayName_->setText(qtext(form.displayName));
    category_->setCurrentIndex(category_->findData(static_cast<int>(form.category)));
    // Called outright so the button and hint match the new values even if no watched signal fired,
    // for example when the values equal those already shown.
    updateState();
}

void AddCustomRuleDialog::updateState() {
    const AddRuleForm current = form();
    add_->setEnabled(current.canAdd(*engine_));
    const std::string hint = current.hint(*engine_);
    hint_->setText(qtext(hint));
    // An empty hint is hidden so it takes no room under the fields.
    hint_->setVisible(!hint.empty());
}

void AddCustomRuleDialog::addRule() {
    // Checked again: the rules may have changed while the dialog was open.
    if (form().add(*engine_)) {
        accept();
    } else {
        // A refused add leaves the dialog open; updateState then disables "Add" and shows the hint
        // for the rules as they now are.
        updateState();
    }
}

}  // namespace scourlet::app
