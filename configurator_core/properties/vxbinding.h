#pragma once

#include <QList>
#include <QRegularExpression>
#include <QVariant>

class QAbstractButton;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QObject;
class QSpinBox;

namespace nimbar {
namespace config_toolkit {

class VxProperty;

// Bindings between a property and an ordinary Qt widget, in both directions:
// a user edit commits the widget's value into the property, and every change
// of the property (from any source, including the refresh after a load)
// updates the widget. A commit the property refuses or reformats is repaired
// in the widget from the property. A binding is two connections and lives
// as long as the widget; binding a widget twice doubles every reaction.
//
// commitMode: for line edits 1 commits on textChanged, anything else on
// editingFinished; for spin boxes 2 commits on valueChanged, anything else on
// editingFinished; the other binders ignore it.

enum class VxValidationMask : int {
    Hex = 0,
    Decimal = 1,
    HexOrDecimal = 2,
};

// Sets the property from a widget's value. When that changes the value, the
// property emits senderValueChanged with the widget's object name (the
// configuration turns it into a change description). Answers whether the
// property now holds the widget's value in exactly the widget's form.
bool applyWidgetValue(QObject* widget, VxProperty* property, const QVariant& value);

// Shows in every widget bound below root (root included) its property's
// value, as the refresh after a load does: for a form bound after the last
// load. The binders themselves leave the widget as it is until then.
void showBoundValues(QWidget* root);

void bindPropertyToButton(VxProperty* property, QAbstractButton* button, int commitMode);
// The group box is checkable.
void bindPropertyToGroupBox(VxProperty* property, QGroupBox* groupBox, int commitMode);
// Fills the combo box with the property's choice items.
void bindPropertyToComboBox(VxProperty* property, QComboBox* comboBox, int commitMode);
void bindPropertyToLineEdit(VxProperty* property, QLineEdit* lineEdit, int commitMode);
void bindPropertyToLineEditWithValidator(VxProperty* property, QLineEdit* lineEdit,
                                         const QRegularExpression& expression, int commitMode);
void bindPropertyToSpinBox(VxProperty* property, QSpinBox* spinBox, int commitMode);
// Button i stands for choice item i and shows its display text; the property
// must have at least as many items as there are buttons.
void bindPropertyToRadioButtons(VxProperty* property, QList<QAbstractButton*> buttons, int commitMode);
// Button i stands for the number (or enumerator) i of an unsigned or
// enumeration property, whose value stays below the number of buttons.
void bindPropertyToRadioButtonIndexes(VxProperty* property, QList<QAbstractButton*> buttons);

// Complete-input patterns for validators. Throws std::invalid_argument
// ("Unsupported validation mask") for any other mask.
QRegularExpression validationMaskRegex(VxValidationMask mask);

} // namespace config_toolkit
} // namespace nimbar
