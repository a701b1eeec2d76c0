/*
 * Builds the Keys table from the configuration's key collection, one row per key id with id,
 * description, path cell and, for user keys, a browse button. Each path property and its cell are
 * kept in step both ways: the property's valueChanged rewrites the cell, and cellChanged on the
 * path column writes the cell text back to the property. m_pathItems maps each path property's
 * name to its cell, and gotoLocation and showNotices find their cell through it. Files chosen by
 * browsing are stored relative to the policy folder and announced through configurationChanged.
 */
#include "policy_app/views/vxkeypairview.h"

#include "app_framework/windows/vxdialogs.h"
#include "policy_app/views/vxviewsupport.h"
#include "policy_model/vxconfigmanager.h"
#include "policy_model/vxconfiguration.h"
#include "policy_model/vxpolicytexts.h"
#include "ui_vxkeypairview.h"

#include <QHeaderView>
#include <QMimeDatabase>
#include <QToolButton>

namespace nimbar {
namespace security {

using config_toolkit::VxDialogs;
using config_toolkit::VxProperty;

namespace {

// The columns are 0 id, 1 description, 2 path and 3 browse button.
const int pathColumn = 2;
// These are the flags of a read-only cell, which lacks ItemIsEditable.
const Qt::ItemFlags readOnlyFlags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;

// The name filters a file dialog shows for MIME types, in their order.
QString mimeTypeFilters(const QStringList& mimeTypes)
{
    // Names unknown to the database are skipped. Qt's default type, application/octet-stream, has
    // no filter string of its own, so it becomes "All files (*)". The two types used below give
    // the JSON filter, then "All files (*)", joined by ";;".
    const QMimeDatabase database;
    QStringList filters;
    for (const QString& name : mimeTypes) {
        const QMimeType type = database.mimeTypeForName(name);
        if (!type.isValid())
            continue;
        filters << (type.isDefault() ? VxKeyPairView::tr("All files (*)") : type.filterString());
    }
    return filters.join(QStringLiteral(";;"));
}

} // namespace

VxKeyPairView::VxKeyPairView(VxConfigManager* manager, QWidget* parent)
    : VxViewWrapper(manager->policyConfiguration(), viewTitle(KeyPairView), parent)
    , m_form(std::make_unique<Ui::VxKeyPairView>())
    , m_manager(manager)
    , m_tabWidget(parent)
{
    m_form->setupUi(this);
    QTableWidget* keys = m_form->tKeys;
    QHeaderView* header = keys->horizontalHeader();
    // The headers cannot be clicked, so the rows stay in key id order; every column fits its
    // contents except the path column, which takes the remaining width.
    header->setSectionsClickable(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(pathColumn, QHeaderView::Stretch);

    const VxKeyCollection& collection = configuration()->keys;
    // addKeyRow inserts at row keyId - 1, so key 1 is row 0; each id must be at most one more than
    // the number of rows already inserted.
    for (int id : collection.keyIds())
        addKeyRow(id, collection.keyDescription(id), collection.keyProperty(id), collection.isUserKey(id));
    // Connected after the rows are filled, so that building them writes nothing.
    connect(keys, &QTableWidget::cellChanged, this, &VxKeyPairView::onCellChanged);
}

VxKeyPairView::~VxKeyPairView() = default;

QTableWidget* VxKeyPairView::table() const
{
    return m_form->tKeys;
}

void VxKeyPairView::addKeyRow(int keyId, const QString& description, VxProperty* property, bool userKey)
{
    QTableWidget* keys = m_form->tKeys;
    const int row = keyId - 1;
    keys->insertRow(row);

    auto* idItem = new QTableWidgetItem;
    // The id is stored as an int under EditRole, so onCellChanged can read it back with toInt().
    idItem->setData(Qt::EditRole, keyId);
    idItem->setFlags(readOnlyFlags);
    keys->setItem(row, 0, idItem);
    auto* descriptionItem = new QTableWidgetItem(description);
    descriptionItem->setFlags(readOnlyFlags);
    keys->setItem(row, 1, descriptionItem);

    // A property recorded before keeps its cell item.
    if (!m_pathItems.contains(property->name())) {
        auto* pathItem = new QTableWidgetItem(property->valueText());
        if (!userKey)
            pathItem->setFlags(readOnlyFlags);
        // The table owns the item once it is set, and the map only keeps its pointer.
        m_pathItems.insert(property->name(), pathItem);
    }
    QTableWidgetItem* recorded = m_pathItems.value(property->name());
    keys->setItem(row, pathColumn, recorded);
    // The cell shows the property's value after every change, loads and undo included.
    connect(property, &VxProperty::valueChanged, this,
            [recorded, property]() { recorded->setData(Qt::EditRole, property->valueText()); });

    if (userKey) {
        auto* browse = new QToolButton;
        // The text is a single ellipsis character.
        browse->setText(QStringLiteral("\u2026"));
        keys->setCellWidget(row, 3, browse);
        connect(browse, &QToolButton::clicked, this, [this, keyId]() { browseKeyPath(keyId); });
    } else {
        auto* empty = new QTableWidgetItem;
        empty->setFlags(readOnlyFlags);
        keys->setItem(row, 3, empty);
    }
}

void VxKeyPairView::onCellChanged(int row, int column)
{
    // Only the path column maps to a property, so edits elsewhere are ignored.
    if (column != pathColumn)
        return;
    QTableWidget* keys = m_form->tKeys;
    const QTableWidgetItem* idItem = keys->item(row, 0);
    const QTableWidgetItem* pathItem = keys->item(row, pathColumn);
    // When either item is missing, or the key's property is not a string property, the typed text
    // is not stored.
    if (!idItem || !pathItem)
        return;
    auto* property = dynamic_cast<config_toolkit::VxPropertyString*>(
        configuration()->keys.keyProperty(idItem->data(Qt::EditRole).toInt()));
    if (!property)
        return;
    // Typed text is stored as it stands, without conversion to a relative path and without a
    // configurationChanged message.
    property->setValue(pathItem->text());
}

void VxKeyPairView::browseKeyPath(int keyId)
{
    auto* property = dynamic_cast<config_toolkit::VxPropertyString*>(configuration()->keys.keyProperty(keyId));
    // Only string properties can take a chosen path, so for any other kind the dialog never opens.
    if (!property)
        return;
    // A key file may be created by the tool later, so a name that does not
    // exist yet is accepted; nothing is overwritten by choosing it.
    const QString chosen = VxDialogs::instance().openNewFileName(
        this, QString(), keysOrPolicyFolder(m_manager),
        mimeTypeFilters({QStringLiteral("application/json"), QStringLiteral("application/octet-stream")}));
    // An empty name means the dialog was cancelled.
    if (chosen.isEmpty())
        return;
    // For a policy at /p/policy/a.json, choosing /p/keys/k.bin stores "../keys/k.bin".
    property->setValue(pathRelativeToPolicy(m_manager, chosen));
    emit configuration()->configurationChanged(
        tr("%1 path: \"%2\".").arg(configuration()->keys.keyDescription(keyId), property->typedValue()), 0);
}

QString VxKeyPairView::keyPropertyName(const config_toolkit::VxLocation& location) const
{
    const QString first = firstPathElement(location);
    const QString group = configuration()->keys.name();
    // With a group named K, "K|P" gives "P", the name used as a key of m_pathItems.
    if (!first.startsWith(group))
        return QString();
    return QString(first).remove(group + QLatin1Char('|'));
}

void VxKeyPairView::gotoLocation(const config_toolkit::VxLocation& location)
{
    if (!firstPathElement(location).startsWith(configuration()->keys.name()))
        return;
    // The Keys tab becomes current even when no cell is found below.
    showInTabWidget(m_tabWidget);
    // A location that names no key path (the bare group, say) selects nothing.
    QTableWidgetItem* pathItem = m_pathItems.value(keyPropertyName(location), nullptr);
    if (!pathItem)
        return;
    m_form->tKeys->setCurrentItem(pathItem);
    // Focus makes the current cell visible as the place the location names.
    m_form->tKeys->setFocus(Qt::OtherFocusReason);
}

void VxKeyPairView::showNotices(const config_toolkit::VxNotices& notices)
{
    // All marks are cleared first, so a key whose notices have gone loses its icon.
    for (QTableWidgetItem* pathItem : qAsConst(m_pathItems))
        pathItem->setIcon(QIcon());
    for (const config_toolkit::VxNotice& notice : notices) {
        // A notice without a location marks nothing, and several notices on one key mark it once.
        if (!notice.location())
            continue;
        if (QTableWidgetItem* pathItem = m_pathItems.value(keyPropertyName(*notice.location()), nullptr))
            pathItem->setIcon(fieldErrorIcon());
    }
}

} // namespace security
} // namespace nimbar
