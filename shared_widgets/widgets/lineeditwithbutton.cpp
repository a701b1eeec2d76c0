#include "shared_widgets/widgets/lineeditwithbutton.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

LineEditWithButton::LineEditWithButton(QWidget* parent)
    : QFrame(parent)
    , m_lineEdit(new QLineEdit)
    , m_button(new QToolButton)
{
    m_lineEdit->setFrame(false);
    m_button->setAutoRaise(true);

    // Setting the layout on the frame makes both its children.
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_lineEdit);
    layout->addWidget(m_button);
    setLayout(layout);

    // The frame draws the entry's border and background around both.
    setFrameStyle(QFrame::StyledPanel);
    setBackgroundRole(m_lineEdit->backgroundRole());
    setAutoFillBackground(true);
}

LineEditWithButton::~LineEditWithButton() = default;

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
