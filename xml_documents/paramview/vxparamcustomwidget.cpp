/*
 * Wraps one VxEditButton as the editor of a custom-tool parameter. A press runs
 * raiseLaunchCustomTool, which emits userInteractionDetected, sets launch and then emits
 * editingFinished, so a listener on editingFinished reads launch as true. Focus on the button also
 * emits userInteractionDetected. Nothing sets launch back to false.
 */
#include "xml_documents/paramview/vxparamcustomwidget.h"

#include "xml_documents/paramview/vxeditbutton.h"

#include <QEvent>
#include <QHBoxLayout>

namespace nimbar {
namespace config_toolkit {
namespace paramview {

VxParamCustomWidget::VxParamCustomWidget(const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_editButton(new VxEditButton(text, this))
{
    m_editButton->setObjectName(QStringLiteral("TEST_CUSTOM_BUTTON"));
    m_editButton->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    // The filter routes the button's FocusIn events to eventFilter.
    m_editButton->installEventFilter(this);
    connect(m_editButton, &QPushButton::pressed, this, &VxParamCustomWidget::raiseLaunchCustomTool);
    auto* layout = new QHBoxLayout(this);
    layout->setAlignment(Qt::AlignRight);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_editButton);
}

VxParamCustomWidget::~VxParamCustomWidget() = default;

void VxParamCustomWidget::raiseLaunchCustomTool()
{
    emit userInteractionDetected();
    // Set before editingFinished, which may read the USER property launch.
    m_launch = true;
    emit editingFinished();
}

bool VxParamCustomWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn)
        emit userInteractionDetected();
    return QWidget::eventFilter(watched, event);
}

} // namespace paramview
} // namespace config_toolkit
} // namespace nimbar
