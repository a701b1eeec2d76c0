/*
 * Edits one enumerated value through a combo box. createEditor makes an empty combo wired to
 * commitAndClose, and setEditorData fills it once from the index's Qt::UserRole list, selects the
 * entry whose data matches the edit-role value and opens the popup. setModelData writes the chosen
 * item's data back under the edit role. A dynamic property marks the combo as filled, so later
 * refreshes of the open editor leave it untouched.
 */
#include "xml_documents/propertygrid/vxenumdelegate.h"

#include "configurator_core/properties/vxenumitem.h"

#include <QComboBox>

namespace nimbar {
namespace config_toolkit {

namespace {

const char* const filledProperty = "vxFilled";

} // namespace

VxEnumDelegate::VxEnumDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
    VxEnumItem::registerMetaType();
}

VxEnumDelegate::~VxEnumDelegate() = default;

QWidget* VxEnumDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* combo = new QComboBox(parent);
    // Any change of the shown text, including a pick from the popup, commits and closes at once.
    connect(combo, &QComboBox::currentTextChanged, this, &VxEnumDelegate::commitAndClose);
    return combo;
}

void VxEnumDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* combo = qobject_cast<QComboBox*>(editor);
    // A refresh of an open editor (a model that announces every change as a
    // change of everything) neither refills it nor opens its popup again.
    if (!combo || combo->property(filledProperty).toBool())
        return;
    const QVariant current = index.data(Qt::EditRole);
    const QVariantList list = index.data(Qt::UserRole).toList();
    // Without the blocker, clearing and refilling would change the text and commit before the user
    // picks.
    const QSignalBlocker blocker(combo);
    combo->clear();
    for (const QVariant& entry : list) {
        // An entry that does not convert still adds a row, built from a default VxEnumItem.
        VxEnumItem item;
        if (entry.canConvert<VxEnumItem>())
            item = entry.value<VxEnumItem>();
        combo->addItem(item.displayText(), item.value());
    }
    // No match gives index -1, so no entry is shown as current.
    combo->setCurrentIndex(combo->findData(current, Qt::UserRole, Qt::MatchCaseSensitive));
    combo->setProperty(filledProperty, true);
    combo->showPopup();
}

void VxEnumDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* combo = qobject_cast<QComboBox*>(editor))
        model->setData(index, combo->currentData(Qt::UserRole), Qt::EditRole);
}

void VxEnumDelegate::commitAndClose()
{
    auto* editor = qobject_cast<QWidget*>(sender());
    if (!editor)
        return;
    emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
}

} // namespace config_toolkit
} // namespace nimbar
