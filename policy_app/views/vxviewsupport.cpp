/*
 * Helpers shared by the policy views. Folders where file dialogs start and the relative form of
 * stored paths both derive from the folder of the manager's absolute file path. fieldErrorIcon
 * builds one icon in a function-local static, and keepTextVisible ties a line edit's minimum width
 * to its current text.
 */
#include "policy_app/views/vxviewsupport.h"

#include "configurator_core/notices/vxicons.h"
#include "policy_model/vxconfigmanager.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>

namespace nimbar {
namespace security {

QString policyFolder(const VxConfigManager* manager)
{
    return QFileInfo(manager->absoluteFilePath()).absolutePath();
}

QString keysOrPolicyFolder(const VxConfigManager* manager)
{
    const QString folder = policyFolder(manager);
    // For a policy at /p/policy/a.json this gives /p/keys, and cleanPath removes the ".." step; if
    // that is not an existing directory, the policy folder is used.
    const QString keys = QDir::cleanPath(QDir(folder).filePath(QStringLiteral("../keys")));
    return QFileInfo(keys).isDir() ? keys : folder;
}

QString pathRelativeToPolicy(const VxConfigManager* manager, const QString& filePath)
{
    return QDir(policyFolder(manager)).relativeFilePath(filePath);
}

const QIcon& fieldErrorIcon()
{
    // The comma operator runs initToolkitResources before resourceIcon reads the resource, and the
    // static is initialized only once.
    static const QIcon icon = (config_toolkit::initToolkitResources(),
                               QIcon::fromTheme(QStringLiteral("dialog-error"),
                                                config_toolkit::resourceIcon(QStringLiteral(":/images/error"))));
    return icon;
}

void keepTextVisible(QLineEdit* field)
{
    // The width at the time of the call is captured, so the field never shrinks below it.
    const int base = field->minimumWidth();
    const auto fit = [field, base] {
        // The text, the field's text margins (2 each side) and its frame.
        const int frame = 2 * (field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field) + 2);
        const int needed = field->fontMetrics().horizontalAdvance(field->text()) + frame;
        const QScreen* screen = field->screen() ? field->screen() : QGuiApplication::primaryScreen();
        // The cap is 4/5 of the screen's available width, so 1920 gives 1536; with no screen at
        // all, the needed width is used uncapped.
        const int limit = screen ? screen->availableGeometry().width() * 4 / 5 : needed;
        field->setMinimumWidth(qMax(base, qMin(needed, limit)));
    };
    QObject::connect(field, &QLineEdit::textChanged, field, fit);
    // The width is applied once now, for the text the field already holds.
    fit();
}

} // namespace security
} // namespace nimbar
