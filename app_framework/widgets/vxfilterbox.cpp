/*
 * Sets up the line edit and button of VxLineEditWithButton as a filter entry: the entry's
 * textChanged is forwarded as filterTextChanged, and the button's click clears the text, which
 * signals through the same path.
 */
#include "app_framework/widgets/vxfilterbox.h"

#include "configurator_core/notices/vxicons.h"

#include <QIcon>
#include <QLineEdit>
#include <QToolButton>

namespace nimbar {
namespace config_toolkit {

namespace {

const QIcon& clearIcon()
{
    // The comma operator registers the toolkit resources before the icon is loaded; the static
    // does both only once.
    static const QIcon icon = (initToolkitResources(), resourceIcon(QStringLiteral(":/images/clear")));
    return icon;
}

} // namespace

VxFilterBox::VxFilterBox(QWidget* parent)
    : VxLineEditWithButton(parent)
{
    lineEdit()->setObjectName(QStringLiteral("TEST_FILTER"));
    lineEdit()->setPlaceholderText(tr("Enter filter text..."));
    connect(lineEdit(), &QLineEdit::textChanged, this, &VxFilterBox::filterTextChanged);

    button()->setIcon(clearIcon());
    button()->setObjectName(QStringLiteral("TEST_CLEAR_BUTTON"));
    button()->setToolTip(tr("Clear filter"));
    button()->setStatusTip(tr("Clear filter text."));
    connect(button(), &QToolButton::clicked, this, &VxFilterBox::clearFilter);
}

VxFilterBox::~VxFilterBox() = default;

void VxFilterBox::setFilterText(const QString& filterText)
{
    lineEdit()->setText(filterText);
}

void VxFilterBox::clearFilter()
{
    // Signals only if the text was not already empty, since textChanged fires only on a change.
    lineEdit()->setText(QString());
}

} // namespace config_toolkit
} // namespace nimbar
