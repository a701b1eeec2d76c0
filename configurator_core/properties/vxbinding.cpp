/*
 * Binds properties to form widgets in both directions. Each bind function connects a widget's
 * change signal to applyWidgetValue. That function writes the value, announces any real text
 * change through senderValueChanged, and reports whether the property kept the widget's text; if
 * it did not, the widget is reset to the property's value. The property's valueChanged pushes
 * values back into widgets. Each of these reactions is also kept per widget in a static registry,
 * so showBoundValues can replay them over a form, and an entry is removed when its widget is
 * destroyed.
 */
#include "configurator_core/properties/vxbinding.h"

#include "configurator_core/properties/vxproperty.h"
#include "configurator_core/properties/vxpropertyuint.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QIcon>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QSpinBox>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace nimbar {
namespace config_toolkit {

namespace {

// Conversions of a property's generic value; a failed conversion gives false,
// 0 or the empty text.
QString textOf(const QVariant& value)
{
    return value.toString();
}

QString valueTextOf(const VxProperty* property)
{
    return textOf(property->value());
}

bool valueBoolOf(const VxProperty* property)
{
    return property->value().toBool();
}

int valueIntOf(const VxProperty* property)
{
    return property->value().toInt();
}

// Selects the entry whose user data exactly equals the value; if there is no match, findData gives
// -1 and no entry is selected.
void selectEntryOfValue(QComboBox* comboBox, const VxProperty* property)
{
    comboBox->setCurrentIndex(
        comboBox->findData(property->value(), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

// The typed setter, so that a change is announced: setIntValue of an unsigned
// property is silent, that of an enumeration property is not.
void setIndexValue(VxProperty* property, int index)
{
    if (auto* unsignedProperty = dynamic_cast<VxPropertyUInt*>(property))
        unsignedProperty->setValue(static_cast<quint32>(index));
    else
        property->setIntValue(static_cast<quint32>(index));
}

// What a bound widget does when its property announces its value, kept per
// widget so that a form bound after the last load can show the values as the
// refresh after a load does (showBoundValues).
using ShowValue = std::function<void()>;

// A function-local static, so the registry exists on first use; its keys are widget pointers.
QHash<const QObject*, QVector<ShowValue>>& shownValueReactions()
{
    static QHash<const QObject*, QVector<ShowValue>> reactions;
    return reactions;
}

// The first registration for a widget also connects its destroyed signal to remove its entry, so
// later registrations only append.
void keepShownValue(QWidget* widget, const ShowValue& show)
{
    auto& reactions = shownValueReactions();
    auto found = reactions.find(widget);
    if (found == reactions.end()) {
        QObject::connect(widget, &QObject::destroyed, [widget] { shownValueReactions().remove(widget); });
        found = reactions.insert(widget, {});
    }
    found->append(show);
}

// Connects the property's announcements to show and keeps show for widget.
void connectShownValue(VxProperty* property, QWidget* widget, const ShowValue& show)
{
    // The widget is the connection's context, so the connection ends when the widget is destroyed.
    QObject::connect(property, &VxProperty::valueChanged, widget, show);
    keepShownValue(widget, show);
}

template <typename Checkable> void bindCheckable(VxProperty* property, Checkable* widget)
{
    // A direct connection, so the property is updated before toggled returns. If the value is
    // rejected, the widget is set back to the property's own value.
    QObject::connect(
        widget, &Checkable::toggled, widget,
        [widget, property](bool) {
            if (!applyWidgetValue(widget, property, widget->isChecked()))
                widget->setChecked(valueBoolOf(property));
        },
        Qt::DirectConnection);
    connectShownValue(property, widget, [widget, property]() { widget->setChecked(valueBoolOf(property)); });
}

} // namespace

// Compares values as text: the old and new texts detect a change, and the result compares the
// stored value's text with the widget's. For example, if the property stores "7" when given "07",
// the texts differ, false is returned and the caller resets the widget. A null widget gives an
// empty sender name.
bool applyWidgetValue(QObject* widget, VxProperty* property, const QVariant& value)
{
    const QString oldText = valueTextOf(property);
    property->setValue(value);
    const QString newText = valueTextOf(property);
    const QString widgetText = textOf(value);
    if (oldText != newText)
        emit property->senderValueChanged(widget ? widget->objectName() : QString(), property->displayName(),
                                          widgetText, oldText, newText);
    return valueTextOf(property) == widgetText;
}

void bindPropertyToButton(VxProperty* property, QAbstractButton* button, int)
{
    bindCheckable(property, button);
}

void bindPropertyToGroupBox(VxProperty* property, QGroupBox* groupBox, int)
{
    bindCheckable(property, groupBox);
}

void bindPropertyToComboBox(VxProperty* property, QComboBox* comboBox, int)
{
    // Each entry carries its item's value as user data, which the commit and selectEntryOfValue
    // read.
    comboBox->clear();
    for (const VxEnumItem& item : property->items())
        comboBox->addItem(QIcon(), item.displayText(), item.value());
    comboBox->setCurrentIndex(-1);

    QObject::connect(
        comboBox, &QComboBox::currentTextChanged, comboBox,
        [comboBox, property](const QString&) {
            // No entry selected means the property holds a value without a
            // choice; committing the empty selection would overwrite it.
            if (comboBox->currentIndex() < 0)
                return;
            if (!applyWidgetValue(comboBox, property, comboBox->currentData(Qt::UserRole)))
                selectEntryOfValue(comboBox, property);
        },
        Qt::DirectConnection);
    connectShownValue(property, comboBox, [comboBox, property]() { selectEntryOfValue(comboBox, property); });
}

void bindPropertyToLineEdit(VxProperty* property, QLineEdit* lineEdit, int commitMode)
{
    // The cursor is put back where the user left it, even when the text is reset.
    auto commit = [lineEdit, property]() {
        const int cursor = lineEdit->cursorPosition();
        if (!applyWidgetValue(lineEdit, property, lineEdit->text()))
            lineEdit->setText(valueTextOf(property));
        lineEdit->setCursorPosition(cursor);
    };
    // Mode 1 commits on every edit; any other mode commits when editing finishes.
    if (commitMode == 1)
        QObject::connect(lineEdit, &QLineEdit::textChanged, lineEdit, commit, Qt::DirectConnection);
    else
        QObject::connect(lineEdit, &QLineEdit::editingFinished, lineEdit, commit, Qt::DirectConnection);
    connectShownValue(property, lineEdit, [lineEdit, property]() { lineEdit->setText(valueTextOf(property)); });
}

void bindPropertyToLineEditWithValidator(VxProperty* property, QLineEdit* lineEdit,
                                         const QRegularExpression& expression, int commitMode)
{
    bindPropertyToLineEdit(property, lineEdit, commitMode);
    // The line edit owns the validator.
    lineEdit->setValidator(new QRegularExpressionValidator(expression, lineEdit));
}

void bindPropertyToSpinBox(VxProperty* property, QSpinBox* spinBox, int commitMode)
{
    // Passes the spin box's text, including any prefix or suffix, rather than its int value.
    auto commit = [spinBox, property]() {
        if (!applyWidgetValue(spinBox, property, spinBox->text()))
            spinBox->setValue(valueIntOf(property));
    };
    // Mode 2 commits on every value change; any other mode commits when editing finishes.
    if (commitMode == 2)
        QObject::connect(spinBox, QOverload<int>::of(&QSpinBox::valueChanged), spinBox, commit, Qt::DirectConnection);
    else
        QObject::connect(spinBox, &QAbstractSpinBox::editingFinished, spinBox, commit, Qt::DirectConnection);
    connectShownValue(property, spinBox, [spinBox, property]() { spinBox->setValue(valueIntOf(property)); });
}

void bindPropertyToRadioButtons(VxProperty* property, QList<QAbstractButton*> buttons, int)
{
    // Buttons beyond the choice items are left unbound rather than read past the list.
    const int count = std::min(buttons.size(), property->items().size());
    QList<QPointer<QAbstractButton>> guarded;
    for (int i = 0; i < count; ++i) {
        QAbstractButton* button = buttons.at(i);
        guarded.append(button);
        button->setText(property->items().at(i).displayText());
        QObject::connect(
            button, &QAbstractButton::toggled, button,
            [button, property, i](bool) {
                // Checked again because the property's items may change after binding.
                if (i >= property->items().size())
                    return;
                const QVariant itemValue = property->items().at(i).value();
                // Only a button that becomes checked with a value the property doesn't already
                // hold commits; the button being unchecked at the same time does nothing.
                if (itemValue == property->value() || !button->isChecked())
                    return;
                if (!applyWidgetValue(button, property, itemValue))
                    button->setChecked(itemValue == property->value());
            },
            Qt::DirectConnection);
    }
    // The buttons may die before the property: reach them through guarded pointers.
    const ShowValue show = [guarded, property]() {
        for (int i = 0; i < guarded.size() && i < property->items().size(); ++i) {
            QAbstractButton* button = guarded.at(i);
            if (button && property->items().at(i).value() == property->value() && !button->isChecked())
                button->setChecked(true);
        }
    };
    // The property is the context, so the reaction does not depend on any single button. It only
    // checks the matching button and never unchecks others.
    QObject::connect(property, &VxProperty::valueChanged, property, show, Qt::DirectConnection);
    // Every bound button registers the same reaction, so showBoundValues over a form may run it
    // once per button.
    for (QAbstractButton* button : buttons.mid(0, count))
        keepShownValue(button, show);
}

// Checking button i stores i as the property's value; the buttons' texts are left unchanged.
void bindPropertyToRadioButtonIndexes(VxProperty* property, QList<QAbstractButton*> buttons)
{
    QList<QPointer<QAbstractButton>> guarded;
    for (int i = 0; i < buttons.size(); ++i) {
        QAbstractButton* button = buttons.at(i);
        guarded.append(button);
        QObject::connect(
            button, &QAbstractButton::toggled, button,
            [button, property, i](bool) {
                if (button->isChecked())
                    setIndexValue(property, i);
            },
            Qt::DirectConnection);
    }
    const ShowValue show = [guarded, property]() {
        const quint32 index = property->intValue();
        // An index at or beyond the button count, or a destroyed button, checks nothing.
        if (index < static_cast<quint32>(guarded.size()) && guarded.at(static_cast<int>(index)))
            guarded.at(static_cast<int>(index))->setChecked(true);
    };
    QObject::connect(property, &VxProperty::valueChanged, property, show, Qt::DirectConnection);
    for (QAbstractButton* button : buttons)
        keepShownValue(button, show);
}

// Runs the kept reactions of root and then of all its descendants, pushing each bound property's
// current value into its widgets without waiting for valueChanged.
void showBoundValues(QWidget* root)
{
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : qAsConst(widgets)) {
        // A copy: showing a value may bind or destroy widgets.
        const QVector<ShowValue> reactions = shownValueReactions().value(widget);
        for (const ShowValue& show : reactions)
            show();
    }
}

// Hex requires a 0x or 0X prefix followed by any hex digits, decimal accepts any run of digits
// including none, and the combined pattern accepts either. The patterns are built once.
QRegularExpression validationMaskRegex(VxValidationMask mask)
{
    static const QRegularExpression hex(QStringLiteral("(0[xX])[a-fA-F0-9]*"));
    static const QRegularExpression decimal(QStringLiteral("\\d*"));
    static const QRegularExpression hexOrDecimal(QStringLiteral("(%1)|(%2)").arg(hex.pattern(), decimal.pattern()));
    switch (mask) {
    case VxValidationMask::Hex:
        return hex;
    case VxValidationMask::Decimal:
        return decimal;
    case VxValidationMask::HexOrDecimal:
        return hexOrDecimal;
    }
    // Reached only for a value outside the three handled cases.
    throw std::invalid_argument("Unsupported validation mask");
}

} // namespace config_toolkit
} // namespace nimbar
