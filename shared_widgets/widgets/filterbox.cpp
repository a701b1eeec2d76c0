/*
 * Adds a filter-specific setup to the line edit and button of LineEditWithButton. The line edit's
 * textChanged is passed on as filterTextChanged. The clear button empties the text, which also
 * ends up as a filterTextChanged. showPatternTooCostly keeps one flag so repeated calls with the
 * same state change nothing.
 */
#include "shared_widgets/widgets/filterbox.h"

#include "shared_widgets/widgets/sharedwidgetresources.h"

#include <QApplication>
#include <QLineEdit>
#include <QToolButton>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

FilterBox::FilterBox(QWidget* parent)
    : LineEditWithButton(parent)
{
    lineEdit()->setObjectName(QStringLiteral("TEST_FILTER"));
    lineEdit()->setPlaceholderText(tr("Enter filter text..."));
    connect(lineEdit(), &QLineEdit::textChanged, this, &FilterBox::filterTextChanged);

    // Static, so the icon is loaded once and shared by every box.
    static const QIcon clearIcon = sharedWidgetIcon(QStringLiteral("clear"));
    button()->setIcon(clearIcon);
    button()->setObjectName(QStringLiteral("TEST_CLEAR_BUTTON"));
    button()->setToolTip(tr("Clear filter"));
    button()->setStatusTip(tr("Clear filter text."));
    connect(button(), &QToolButton::clicked, this, &FilterBox::clearFilter);
}

FilterBox::~FilterBox() = default;

void FilterBox::setFilterText(const QString& text)
{
    lineEdit()->setText(text);
}

void FilterBox::showPatternTooCostly(bool tooCostly)
{
    // m_tooCostly starts false, so a first call with false leaves the palette and tool tip
    // untouched.
    if (tooCostly == m_tooCostly)
        return;
    m_tooCostly = tooCostly;
    QLineEdit* edit = lineEdit();
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text,
                     tooCostly ? QColor(Qt::red).darker(120) : QApplication::palette(edit).color(QPalette::Text));
    edit->setPalette(palette);
    edit->setToolTip(tooCostly ? tr("This filter pattern takes too long on some texts; they count as not matching.")
                               : QString());
}

void FilterBox::clearFilter()
{
    // Clearing goes through setText, so textChanged fires and listeners get filterTextChanged with
    // an empty string.
    lineEdit()->setText(QString());
}

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
