#include "policy_app/views/vxviewsupport.h"

#include "configurator_core/notices/vxicons.h"
#include "policy_model/vxconfigmanager.h"

#include <QDir>
#include <QFileInfo>

namespace nimbar {
namespace security {

QString policyFolder(const VxConfigManager* manager)
{
    return QFileInfo(manager->absoluteFilePath()).absolutePath();
}

QString keysOrPolicyFolder(const VxConfigManager* manager)
{
    const QString folder = policyFolder(manager);
    const QString keys = QDir::cleanPath(QDir(folder).filePath(QStringLiteral("../keys")));
    return QFileInfo(keys).isDir() ? keys : folder;
}

QString pathRelativeToPolicy(const VxConfigManager* manager, const QString& filePath)
{
    return QDir(policyFolder(manager)).relativeFilePath(filePath);
}

const QIcon& fieldErrorIcon()
{
    static const QIcon icon = (config_toolkit::initToolkitResources(),
                               QIcon::fromTheme(QStringLiteral("dialog-error"),
                                                config_toolkit::resourceIcon(QStringLiteral(":/images/error"))));
    return icon;
}

} // namespace security
} // namespace nimbar
