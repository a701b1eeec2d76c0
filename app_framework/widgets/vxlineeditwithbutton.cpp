/*
 * Builds one entry out of two widgets: a frameless line edit and an auto-raised tool button sit
 * edge to edge in a zero-margin row. The surrounding frame draws the only border and fills with
 * the line edit's background role, so the pair reads as a single field.
 */
#include "app_framework/widgets/vxlineeditwithbutton.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace nimbar {
namespace config_toolkit {

VxLineEditWithButton::VxLineEditWithButton(QWidget* parent)
    : QFrame(parent)
    , m_lineEdit(new QLineEdit(this))
    , m_button(new QToolButton(this))
{
    // With both children frameless, the outer StyledPanel is the only border drawn, and the
    // auto-raised button shows no bevel until the pointer is over it.
    m_lineEdit->setFrame(false);
    m_button->setAutoRaise(true);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_lineEdit);
    layout->addWidget(m_button);

    // The frame draws the entry's border and background around both children.
    setFrameStyle(QFrame::StyledPanel);
    setBackgroundRole(m_lineEdit->backgroundRole());
    setAutoFillBackground(true);
}

VxLineEditWithButton::~VxLineEditWithButton() = default;

} // namespace config_toolkit
} // namespace nimbar
