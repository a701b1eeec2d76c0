/*
 * Shows a plain-text message, a filter box, the list of a parameter's choices and OK and Cancel
 * buttons. The opener fills the list with setChoices for a single pick or setCheckableChoices for
 * ticks, then reads the result back with currentId or checkedIds. Each item keeps its choice id
 * under Qt::UserRole and shows the choice's display name. Each change of the filter text runs
 * setFilter, which hides items by their text but keeps ticked ones visible.
 */
#include "xml_documents/paramview/vxparamchoicedialog.h"

#include "app_framework/widgets/vxfilterbox.h"
#include "configurator_core/notices/vxicons.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace nimbar {
namespace config_toolkit {
namespace paramview {

VxParamChoiceDialog::VxListWidget::VxListWidget(QWidget* parent)
    : QListWidget(parent)
{
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    // The object name lets code find the list with findChild.
    setObjectName(QStringLiteral("TEST_LIST"));
}

QSize VxParamChoiceDialog::VxListWidget::sizeHint() const
{
    QSize size = QAbstractScrollArea::sizeHint();
    // The widest item in column 0 plus whatever the widget adds around its viewport (frame and a
    // shown scroll bar); for example 180 px of text and 4 px of frame give 184.
    size.setWidth(sizeHintForColumn(0) + (width() - viewport()->width()));
    return size;
}

VxParamChoiceDialog::VxParamChoiceDialog(QWidget* parent)
    : QDialog(parent)
    , m_label(new QLabel)
    , m_filterBox(new VxFilterBox)
    , m_list(new VxListWidget)
{
    // The message names a parameter: shown as written, never laid out as markup.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(m_filterBox, &VxFilterBox::filterTextChanged, this, &VxParamChoiceDialog::setFilter);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout;
    layout->addWidget(m_label);
    layout->addWidget(m_filterBox);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    setLayout(layout);
}

VxParamChoiceDialog::~VxParamChoiceDialog() = default;

void VxParamChoiceDialog::setLabelText(const QString& text)
{
    m_label->setText(text);
}

void VxParamChoiceDialog::setChoices(const std::vector<VxParamChoice>& choices, const QString& currentId)
{
    m_list->clear();
    for (const VxParamChoice& choice : choices) {
        const QString id = QString::fromStdString(choice.id);
        // Choices with an empty id or marked not visible get no item.
        if (id.isEmpty() || !choice.visible)
            continue;
        auto* item = new QListWidgetItem(QString::fromStdString(choice.displayName), m_list);
        item->setData(Qt::UserRole, id);
        // When no item has currentId, the list has no current item and currentId() returns an
        // empty string.
        if (id == currentId)
            m_list->setCurrentItem(item);
    }
}

void VxParamChoiceDialog::setCheckableChoices(const std::vector<VxParamChoice>& choices, const QStringList& checkedIds)
{
    m_list->clear();
    for (const VxParamChoice& choice : choices) {
        const QString id = QString::fromStdString(choice.id);
        if (id.isEmpty() || !choice.visible)
            continue;
        auto* item = new QListWidgetItem(guidanceIcon(choice), QString::fromStdString(choice.displayName));
        item->setData(Qt::UserRole, id);
        item->setCheckState(checkedIds.contains(id) ? Qt::Checked : Qt::Unchecked);
        m_list->addItem(item);
    }
    // No item starts current, so currentId() stays empty until the user picks a row.
    m_list->setCurrentItem(nullptr);
}

QString VxParamChoiceDialog::currentId() const
{
    const QListWidgetItem* item = m_list->currentItem();
    return item ? item->data(Qt::UserRole).toString() : QString();
}

QStringList VxParamChoiceDialog::checkedIds() const
{
    QStringList ids;
    for (int row = 0; row < m_list->count(); ++row) {
        const QListWidgetItem* item = m_list->item(row);
        if (item->checkState() == Qt::Checked)
            ids << item->data(Qt::UserRole).toString();
    }
    return ids;
}

void VxParamChoiceDialog::setFilter(const QString&)
{
    // Reads the line edit's text directly; the signal's argument is not used.
    const QString filter = m_filterBox->lineEdit()->text();
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem* item = m_list->item(row);
        const bool matches = filter.isEmpty() || item->text().contains(filter, Qt::CaseInsensitive);
        // For example, with filter "tx", "UART TX" stays shown and "SPI CLK" is hidden unless it
        // is ticked; an empty filter shows every item.
        item->setHidden(!matches && item->checkState() != Qt::Checked);
    }
}

} // namespace paramview
} // namespace config_toolkit
} // namespace nimbar
