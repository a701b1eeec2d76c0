/*
 * Edits a choice parameter with a combo box. setValue disconnects updateValue, rebuilds the combo
 * from the visible choices and then reconnects, so the rebuild reports nothing. After that, a
 * change of current index, or a finished edit in an editable combo's line edit, runs updateValue.
 * updateValue stores the chosen id or the typed text and emits valueChanged, then editingFinished.
 * Focus on the combo, its popup opening and an item's activation each emit
 * userInteractionDetected.
 */
#include "xml_documents/paramview/vxparamchoicewidget.h"

#include "app_framework/widgets/vxcombobox.h"
#include "configurator_core/notices/vxicons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace nimbar {
namespace config_toolkit {
namespace paramview {

VxParamChoiceWidget::VxParamChoiceWidget(QWidget* parent)
    : QWidget(parent)
    , m_combo(new VxComboBox(nullptr))
    , m_layout(new QHBoxLayout)
{
    m_combo->wheelDisabled = true;
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_combo->setObjectName(QStringLiteral("TEST_COMBO"));
    m_combo->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    // The filter routes the combo's FocusIn events to eventFilter.
    m_combo->installEventFilter(this);
    connect(m_combo, &VxComboBox::showingPopup, this, &VxParamChoiceWidget::userInteractionDetected);
    connect(m_combo, &QComboBox::textActivated, this, &VxParamChoiceWidget::userInteractionDetected);

    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_combo, 100, Qt::AlignVCenter);
    setLayout(m_layout);
}

VxParamChoiceWidget::~VxParamChoiceWidget()
{
    // The children outlive this part of the editor: the line edit of an
    // editable combo reports the focus it loses as they go.
    for (QObject* child : findChildren<QObject*>())
        disconnect(child, nullptr, this, nullptr);
}

void VxParamChoiceWidget::setValue(const QString& value, const std::vector<VxParamChoice>& choices)
{
    if (QLineEdit* edit = m_combo->lineEdit())
        disconnect(edit, &QLineEdit::editingFinished, this, &VxParamChoiceWidget::updateValue);
    // Both connections go before clear, addItem and setCurrentIndex, each of which could otherwise
    // run updateValue and emit a change that the user did not make.
    disconnect(m_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &VxParamChoiceWidget::updateValue);

    m_value = value;
    m_combo->clear();

    int current = -1;
    bool showsGuidance = false;
    // Set when the value matches a hidden choice, whose display name then labels the extra item.
    bool hiddenChoiceNamed = false;
    QString hiddenText;
    for (const VxParamChoice& choice : choices) {
        const QString id = QString::fromStdString(choice.id);
        if (choice.visible) {
            m_combo->addItem(QString::fromStdString(choice.displayName), id);
            const QIcon icon = guidanceIcon(choice);
            m_combo->setItemIcon(m_combo->count() - 1, icon);
            if (!icon.isNull())
                showsGuidance = true;
            if (id == value)
                current = m_combo->count() - 1;
        } else if (id == value) {
            hiddenChoiceNamed = true;
            hiddenText = QString::fromStdString(choice.displayName);
        }
    }
    // The value is not among the visible choices, so it becomes item 0 with the value as its data.
    // For example, with choices A (visible) and B (hidden) and value "B", item 0 shows B's display
    // name, A moves to row 1, and row 0 is current.
    if (current < 0) {
        const QString text = hiddenChoiceNamed ? hiddenText : textForUnlistedValue(value);
        m_combo->insertItem(0, text, value);
        // The extra item gets an icon only when some visible choice has a guidance icon.
        if (showsGuidance)
            m_combo->setItemIcon(0, constrainedIcon());
        current = 0;
    }
    m_combo->setCurrentIndex(current);

    if (QLineEdit* edit = m_combo->lineEdit())
        connect(edit, &QLineEdit::editingFinished, this, &VxParamChoiceWidget::updateValue);
    connect(m_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &VxParamChoiceWidget::updateValue);

    // The minimum width fits the current text and icon as the style sizes the box.
    m_combo->setMinimumWidth(
        comboBoxSizeFor(m_combo, m_combo->currentText(), m_combo->itemIcon(m_combo->currentIndex())).width());
}

QString VxParamChoiceWidget::textForUnlistedValue(const QString& value)
{
    return value;
}

void VxParamChoiceWidget::updateValue()
{
    const QString text = m_combo->currentText();
    // When the text equals an item's display text, the current item's id is stored; any other
    // typed text is stored as it is.
    if (m_combo->findData(text, Qt::DisplayRole, Qt::MatchCaseSensitive) >= 0)
        m_value = m_combo->currentData(Qt::UserRole).toString();
    else
        m_value = text;
    emit valueChanged(m_value);
    emit editingFinished();
}

bool VxParamChoiceWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn)
        emit userInteractionDetected();
    // The event is passed on, never consumed.
    return QWidget::eventFilter(watched, event);
}

QSize VxParamChoiceWidget::comboBoxSizeFor(QComboBox* combo, const QString& text, const QIcon& icon)
{
    const QFontMetrics metrics(combo->font());
    // The contents are the text's advance by one line height; an icon adds its width and may raise
    // the height, and the style then adds the frame and arrow.
    QSize size(metrics.horizontalAdvance(text), metrics.height());
    if (!icon.isNull()) {
        size.rwidth() += combo->iconSize().width();
        size.setHeight(std::max(size.height(), combo->iconSize().height()));
    }
    QStyleOptionComboBox option;
    option.initFrom(combo);
    return combo->style()->sizeFromContents(QStyle::CT_ComboBox, &option, size, combo);
}

} // namespace paramview
} // namespace config_toolkit
} // namespace nimbar
