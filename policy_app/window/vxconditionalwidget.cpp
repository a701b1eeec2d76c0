/*
 * Shows either a framed, word-wrapped rich-text label or a content widget, both held in a stacked
 * layout that is also this widget's layout. The label is the page shown first, and links clicked
 * in it only emit linkActivated; the owner switches pages through setCurrentIndex.
 */
#include "policy_app/window/vxconditionalwidget.h"

#include <QFrame>
#include <QLabel>
#include <QStackedLayout>

namespace nimbar {
namespace config_toolkit {

VxConditionalWidgetBase::VxConditionalWidgetBase(QWidget* content, const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_label(new QLabel(text, this))
    , m_stackedLayout(new QStackedLayout(this))
{
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_label->setFrameStyle(QFrame::StyledPanel);
    // Rich text makes links clickable, and because external links are not opened, linkActivated is
    // their only effect.
    m_label->setTextFormat(Qt::RichText);
    // The owner decides what a link does.
    m_label->setOpenExternalLinks(false);
    connect(m_label, &QLabel::linkActivated, this, &VxConditionalWidgetBase::linkActivated);

    // The label is inserted first, at index 0, so the content lands at index 1 to match
    // startPageIndex and contentIndex; the layout reparents the content to this widget.
    m_stackedLayout->insertWidget(startPageIndex, m_label);
    m_stackedLayout->insertWidget(contentIndex, content);
    m_stackedLayout->setCurrentIndex(startPageIndex);
}

int VxConditionalWidgetBase::currentIndex() const
{
    return m_stackedLayout->currentIndex();
}

void VxConditionalWidgetBase::setCurrentIndex(int index)
{
    m_stackedLayout->setCurrentIndex(index);
}

} // namespace config_toolkit
} // namespace nimbar
