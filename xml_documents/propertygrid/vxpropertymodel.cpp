/*
 * Presents a VxProperties object as a two-column tree, with its groups at the top level and their
 * visible properties beneath them, names in column 0 and values in column 1. The item tree is
 * rebuilt on each setProperties and owned through m_root. Indexes carry raw item pointers, so they
 * hold only until the next reset. Writes go straight to the VxProperty, and each change is
 * announced as a dataChanged with invalid indexes and no roles, which views and the grid take as a
 * change of everything.
 */
#include "xml_documents/propertygrid/vxpropertymodel.h"

#include "configurator_core/notices/vxicons.h"
#include "configurator_core/properties/vxproperties.h"
#include "xml_documents/propertygrid/vxpropertymodelitem.h"

#include <QColor>
#include <QIcon>

namespace nimbar {
namespace config_toolkit {

namespace {

const QIcon& helpIcon()
{
    // Built once, on first use; the toolkit resources are initialised before the icon is loaded
    // from them.
    static const QIcon icon = [] {
        initToolkitResources();
        return resourceIcon(QStringLiteral(":/images/help"));
    }();
    return icon;
}

const QIcon& lockIcon()
{
    static const QIcon icon = [] {
        initToolkitResources();
        return resourceIcon(QStringLiteral(":/images/lock"));
    }();
    return icon;
}

bool holdsBool(const VxProperty* property)
{
    // Judged by the stored value's type, so a property counts as a bool only while its value is
    // one.
    return property->value().userType() == QMetaType::Bool;
}

} // namespace

VxPropertyModel::VxPropertyModel(QObject* parent)
    : QAbstractItemModel(parent)
{
    // Leaves an empty root, so m_root is never null and itemFor can return it for the invalid
    // index.
    setProperties(nullptr);
}

VxPropertyModel::~VxPropertyModel() = default;

void VxPropertyModel::setProperties(const VxProperties* properties)
{
    // The new tree is built before the reset begins. After the swap, the old tree is destroyed
    // with root at the end of this call, once the views have been told.
    auto root = std::make_unique<VxPropertyModelItem>();
    if (properties) {
        for (VxProperties* group : properties->groups()) {
            auto groupItem = std::make_unique<VxPropertyModelItem>(group->nameProperty());
            for (VxProperty* property : group->properties()) {
                if (property->isVisible())
                    groupItem->appendChild(std::make_unique<VxPropertyModelItem>(property));
            }
            // A group with no visible property is left out.
            if (groupItem->childCount() > 0)
                root->appendChild(std::move(groupItem));
        }
    }
    beginResetModel();
    m_root.swap(root);
    endResetModel();
}

VxPropertyModelItem* VxPropertyModel::itemFor(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<VxPropertyModelItem*>(index.internalPointer()) : m_root.get();
}

QModelIndex VxPropertyModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    VxPropertyModelItem* child = itemFor(parent)->child(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex VxPropertyModel::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return QModelIndex();
    VxPropertyModelItem* parentItem = itemFor(index)->parent();
    // Top-level group rows have the root as parent, which is shown as the invalid index.
    if (!parentItem || parentItem == m_root.get())
        return QModelIndex();
    return createIndex(parentItem->row(), 0, parentItem);
}

int VxPropertyModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    return itemFor(parent)->childCount();
}

int VxPropertyModel::columnCount(const QModelIndex&) const
{
    return 2;
}

QVariant VxPropertyModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    if (section == 0)
        return tr("Name");
    if (section == 1)
        return tr("Value");
    return QVariant();
}

QVariant VxPropertyModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const VxPropertyModelItem* item = itemFor(index);
    const VxProperty* property = item->property();
    if (!property)
        return QVariant();
    const int column = index.column();
    // groupRow takes depth 1 to mean the group items appended directly to the root.
    const bool groupRow = item->depth() == 1;
    switch (role) {
    case Qt::DisplayRole:
        if (column == 0)
            return property->displayName();
        if (column == 1) {
            // An editable bool shows no text, only the check box from CheckStateRole.
            if (property->isEditable())
                return holdsBool(property) ? QVariant() : QVariant(property->valueText());
            return property->readOnlyText().isEmpty() ? property->valueText() : property->readOnlyText();
        }
        break;
    case Qt::DecorationRole:
        if (column == 0 && !property->description().isEmpty())
            return helpIcon();
        // Column 1 of a read-only property row carries a lock; group rows never do.
        if (column == 1 && !groupRow && !property->isEditable())
            return lockIcon();
        break;
    case Qt::EditRole:
        if (column == 1)
            return property->value();
        break;
    case Qt::ToolTipRole:
        if (column == 0 && !property->description().isEmpty())
            return property->description();
        break;
    case Qt::BackgroundRole:
        if (groupRow)
            return QColor(Qt::lightGray);
        break;
    case Qt::ForegroundRole:
        if (!groupRow && !property->isEditable())
            return QColor(Qt::darkGray);
        break;
    case Qt::CheckStateRole:
        if (column == 1 && property->isEditable() && holdsBool(property))
            return int(property->value().toBool() ? Qt::Checked : Qt::Unchecked);
        break;
    default:
        break;
    }
    return QVariant();
}

Qt::ItemFlags VxPropertyModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractItemModel::flags(index);
    if (!index.isValid() || index.column() != 1)
        return flags;
    const VxProperty* property = itemFor(index)->property();
    if (!property)
        return flags;
    // A bool is made checkable even when it is read-only, and it is never given a text editor.
    if (holdsBool(property))
        flags |= Qt::ItemIsUserCheckable;
    else if (property->isEditable())
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool VxPropertyModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || (role != Qt::EditRole && role != Qt::CheckStateRole))
        return false;
    VxProperty* property = itemFor(index)->property();
    if (!property)
        return false;
    // The change is announced even when setValue refuses it, so views redraw whatever value the
    // property kept.
    const bool taken = property->setValue(value);
    announceChange();
    return taken;
}

void VxPropertyModel::announceChange()
{
    // Invalid indexes and an empty role list make this a change of every item and role.
    emit dataChanged(QModelIndex(), QModelIndex(), {});
}

} // namespace config_toolkit
} // namespace nimbar
