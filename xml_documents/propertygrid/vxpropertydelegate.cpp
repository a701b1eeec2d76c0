/*
 * Chooses, fills and reads back the value editor for each property row by looking at the property
 * behind the index: a combo when it has enumerated items, a spin box or line edit for an unsigned
 * property, a double spin box for a double property, and Qt's default otherwise. The three
 * overrides test these cases in the same order, so each editor is read by the branch that made it.
 * Number editors record the value they opened with, so an unchanged value is never written.
 * Enumeration combos write straight into the property and let the model announce the change only
 * after the editor has closed.
 */
#include "xml_documents/propertygrid/vxpropertydelegate.h"

#include "app_framework/widgets/nbkspinboxbaseswitcher.h"
#include "app_framework/widgets/nbkspinboxupper.h"
#include "configurator_core/properties/vxpropertydouble.h"
#include "configurator_core/properties/vxpropertyuint.h"
#include "xml_documents/propertygrid/vxpropertymodel.h"
#include "xml_documents/propertygrid/vxpropertymodelitem.h"
#include "xml_documents/propertygrid/vxuintvalidator.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTimer>

#include <climits>

namespace nimbar {
namespace config_toolkit {

namespace {

// The value an editor opened with, to tell a user's change from a move
// through the grid; and whether an enumeration combo was filled.
const char* const openedProperty = "vxOpenedValue";
const char* const filledProperty = "vxFilled";

// Valid only for indexes whose internal pointer is a VxPropertyModelItem. An invalid index gives
// null, and each override then falls back to the base delegate.
VxProperty* propertyOf(const QModelIndex& index)
{
    if (!index.isValid())
        return nullptr;
    return static_cast<VxPropertyModelItem*>(index.internalPointer())->property();
}

// A property with a non-empty selection is edited as check boxes and stored as comma-separated
// texts.
bool isMultipleChoice(const VxProperty* property)
{
    return !property->selection().isEmpty();
}

// Values above this do not fit a spin box, whose range is an int.
bool fitsSpinBox(const VxPropertyUInt* property)
{
    // Example: 2147483647 still fits a spin box, while 2147483648 opens in a line edit.
    return property->intValue() <= quint32(INT_MAX);
}

} // namespace

VxPropertyDelegate::VxPropertyDelegate(QObject* parent)
    : VxBaseDelegate(parent)
{ }

VxPropertyDelegate::~VxPropertyDelegate() = default;

QWidget* VxPropertyDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const
{
    VxProperty* property = propertyOf(index);
    if (!property)
        return QStyledItemDelegate::createEditor(parent, option, index);
    // Items are tested before the number types, so an enumerated unsigned property gets a combo.
    if (!property->items().isEmpty()) {
        auto* combo = new QComboBox(parent);
        if (isMultipleChoice(property)) {
            combo->setStyleSheet(QStringLiteral("QComboBox {combobox-popup : 0; }"));
            for (const VxEnumItem& item : property->items())
                combo->addItem(item.displayText());
            // Rows can be checked but not selected, and no commit is wired here: the checks are
            // read when the grid closes the editor.
            auto* items = qobject_cast<QStandardItemModel*>(combo->model());
            for (int row = 0; items && row < items->rowCount(); ++row)
                items->item(row)->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        } else {
            for (const VxEnumItem& item : property->items())
                combo->addItem(item.displayText(), item.value());
            // A single choice commits and closes as soon as the shown text changes.
            connect(combo, &QComboBox::currentTextChanged, this, &VxPropertyDelegate::commitAndClose);
        }
        return combo;
    }
    if (auto* uintProperty = dynamic_cast<VxPropertyUInt*>(property)) {
        const VxRangePropOptions& options = uintProperty->options();
        if (!fitsSpinBox(uintProperty)) {
            auto* edit = new QLineEdit(parent);
            edit->setFrame(false);
            // The validator carries the display base, so setEditorData prints the value and
            // setModelData parses it in that same base.
            edit->setValidator(new VxUIntValidator(options.displayIntegerBase, edit));
            return edit;
        }
        auto* spin = new NbkSpinBoxUpper(parent);
        spin->setFrame(false);
        spin->setAccelerated(true);
        spin->setRange(options.minimum, options.maximum);
        spin->setSingleStep(options.singleStep);
        spin->setStepType(QAbstractSpinBox::StepType(options.stepType));
        spin->setSpecialValueText(options.specialValueText);
        spin->setPrefix(options.prefix);
        spin->setSuffix(options.suffix);
        spin->setDisplayIntegerBase(options.displayIntegerBase);
        new NbkSpinBoxBaseSwitcher(spin, true);
        return spin;
    }
    if (auto* doubleProperty = dynamic_cast<VxPropertyDouble*>(property)) {
        auto* spin = new QDoubleSpinBox(parent);
        spin->setFrame(false);
        spin->setAccelerated(true);
        spin->setRange(doubleProperty->minimum(), doubleProperty->maximum());
        spin->setSingleStep(doubleProperty->singleStep());
        spin->setStepType(QAbstractSpinBox::StepType(doubleProperty->stepType()));
        spin->setSpecialValueText(doubleProperty->specialValueText());
        spin->setPrefix(doubleProperty->prefix());
        spin->setSuffix(doubleProperty->suffix());
        return spin;
    }
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void VxPropertyDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    VxProperty* property = propertyOf(index);
    if (!property) {
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    if (!property->items().isEmpty()) {
        auto* combo = qobject_cast<QComboBox*>(editor);
        // A refresh of the open combo neither refills it nor opens its popup again.
        if (!combo || combo->property(filledProperty).toBool())
            return;
        const QString text = property->valueText();
        if (isMultipleChoice(property)) {
            auto* items = qobject_cast<QStandardItemModel*>(combo->model());
            for (int row = 0; items && row < items->rowCount(); ++row) {
                QStandardItem* item = items->item(row);
                // Rows are matched by display text, not by item value.
                item->setData(property->selection().contains(item->text()) ? Qt::Checked : Qt::Unchecked,
                              Qt::CheckStateRole);
            }
            combo->setCurrentIndex(-1);
        } else {
            // A value that is not among the items is inserted at the top, so it is shown rather
            // than replaced by the first item.
            int current = combo->findData(text, Qt::DisplayRole, Qt::MatchExactly);
            if (current < 0) {
                combo->insertItem(0, text, text);
                current = 0;
            }
            combo->setCurrentIndex(current);
        }
        combo->setProperty(filledProperty, true);
        combo->showPopup();
        return;
    }
    if (auto* uintProperty = dynamic_cast<VxPropertyUInt*>(property)) {
        if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
            spin->setValue(int(uintProperty->intValue()));
            // The opened value is read back after the spin box has clamped it, so setModelData
            // compares against what the editor really showed.
            spin->setProperty(openedProperty, spin->value());
        } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            const auto* validator = qobject_cast<const VxUIntValidator*>(edit->validator());
            edit->setText(validator ? validator->text(uintProperty->intValue())
                                    : QString::number(uintProperty->intValue()));
            // Cleared so that setModelData writes only after the user types.
            edit->setModified(false);
        }
        return;
    }
    if (auto* doubleProperty = dynamic_cast<VxPropertyDouble*>(property)) {
        if (auto* spin = qobject_cast<QDoubleSpinBox*>(editor)) {
            spin->setValue(doubleProperty->typedValue());
            spin->setProperty(openedProperty, spin->value());
        }
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void VxPropertyDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    VxProperty* property = propertyOf(index);
    if (!property) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    if (!property->items().isEmpty()) {
        auto* combo = qobject_cast<QComboBox*>(editor);
        if (!combo)
            return;
        if (isMultipleChoice(property)) {
            QStringList chosen;
            for (int row = 0; row < combo->count(); ++row) {
                // Example: items A, B and C with A and C checked store "A,C".
                if (combo->itemData(row, Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked)
                    chosen << combo->itemText(row);
            }
            property->setValue(chosen.join(QLatin1Char(',')));
        } else {
            // This writes into the property directly, not through model->setData, so the model
            // emits nothing by itself.
            property->setValue(combo->currentData(Qt::UserRole));
        }
        combo->close();
        // Refreshing every open editor now would reach this combo while it
        // closes and open its popup again: the views hear of the change once
        // the editor is gone.
        if (auto* propertyModel = qobject_cast<VxPropertyModel*>(model))
            QTimer::singleShot(0, propertyModel, [propertyModel] { propertyModel->announceChange(); });
        else
            emit model->dataChanged(QModelIndex(), QModelIndex(), {});
        return;
    }
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(editor)) {
        // Moving through the grid closes the editor with a commit; only a
        // value the user changed is written.
        const QVariant opened = spin->property(openedProperty);
        // Reading through the value property lets one path serve both spin box types. When no
        // opened value was recorded, it is invalid and the write goes ahead.
        const QVariant now = spin->property("value");
        if (opened.isValid() && opened == now)
            return;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        if (const auto* validator = qobject_cast<const VxUIntValidator*>(edit->validator())) {
            quint32 value = 0;
            // Nothing is written when the text was not typed in or does not parse in the
            // validator's base.
            if (edit->isModified() && validator->parse(edit->text(), &value))
                model->setData(index, QVariant::fromValue(value), Qt::EditRole);
            return;
        }
    }
    // A changed spin box value reaches the model here, through the editor's user property.
    QStyledItemDelegate::setModelData(editor, model, index);
}

void VxPropertyDelegate::commitAndClose()
{
    // sender() is the combo whose text changed. A direct call has no sender and does nothing.
    auto* editor = qobject_cast<QWidget*>(sender());
    if (!editor)
        return;
    emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
}

} // namespace config_toolkit
} // namespace nimbar
