/*
 * Holds a two-page stack, a hint label and a tree over a VxPropertyModel, and switches between the
 * two pages as properties are set or cleared. The model's dataChanged, which it emits after
 * writes, is forwarded as propertyValueChanged.
 */
#include "xml_documents/propertygrid/vxpropertygrid.h"

#include "app_framework/widgets/vxbasedelegate.h"
#include "configurator_core/properties/vxenumitem.h"
#include "xml_documents/propertygrid/vxpropertydelegate.h"
#include "xml_documents/propertygrid/vxpropertymodel.h"

#include <QHeaderView>
#include <QLabel>
#include <QStackedLayout>
#include <QTreeView>
#include <QVBoxLayout>

namespace nimbar {
namespace config_toolkit {

VxPropertyGrid::VxPropertyGrid(QWidget* parent)
    : QWidget(parent)
{
    VxEnumItem::registerMetaType();
    m_tree = new QTreeView(this);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setSortingEnabled(false);
    // Both delegates are parented to the grid, not to the tree.
    m_tree->setItemDelegateForColumn(0, new VxBaseDelegate(this));
    m_tree->setItemDelegateForColumn(1, new VxPropertyDelegate(this));
    // Editing starts whenever the current cell changes, so moving through the grid opens editors
    // and combo popups at once; this is why VxPropertyDelegate writes only values the user
    // changed.
    m_tree->setEditTriggers(QAbstractItemView::CurrentChanged);

    m_model = new VxPropertyModel(this);
    m_tree->setModel(m_model);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_tree->header()->setSectionResizeMode(1, QHeaderView::Stretch);

    auto* page = new QWidget(this);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setSpacing(0);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(m_tree);

    m_hint = new QLabel(tr("Select a widget or electrode from the tree."), this);
    m_hint->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_hint->setFrameStyle(QFrame::StyledPanel);

    m_stack = new QStackedLayout(this);
    m_stack->addWidget(m_hint);
    m_stack->addWidget(page);
    // The hint stays shown until setProperties is given an object.
    m_stack->setCurrentIndex(0);

    connect(m_model, &QAbstractItemModel::dataChanged, this, &VxPropertyGrid::propertyValueChanged);
}

VxPropertyGrid::~VxPropertyGrid()
{
    // An editor closing with the tree commits into the model, whose change
    // must not reach the half-destroyed grid.
    disconnect(m_model, nullptr, this, nullptr);
}

void VxPropertyGrid::setProperties(const VxProperties* properties)
{
    m_model->setProperties(properties);
    // The model is reset in both cases, so a null also empties the tree behind the hint.
    if (!properties) {
        m_stack->setCurrentIndex(0);
        return;
    }
    m_stack->setCurrentIndex(1);
    // A model reset collapses the tree, so expanding must come after it.
    m_tree->expandAll();
}

int VxPropertyGrid::currentPage() const
{
    return m_stack->currentIndex();
}

void VxPropertyGrid::collapseAll()
{
    m_tree->collapseAll();
}

void VxPropertyGrid::expandAll()
{
    m_tree->expandAll();
}

} // namespace config_toolkit
} // namespace nimbar
