// Where a project's device-support library and device database are.

#include "environment/applications/projectinfo.h"

#include "environment/applications/jsonobjectfile.h"
#include "manifests/assetinstance.h"
#include "manifests/assetversions.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

const QString kDeviceSupportFile = QStringLiteral("devicesupport.xml");

bool isTrue(const QJsonValue& value)
{
    return value.isBool() && value.toBool();
}

} // namespace

int32_t ProjectInfo::deviceSupportDirs(QVector<QDir>& folders) const
{
    bool found = false;
    for (const auto& instance : m_assetInstances) {
        if (isTrue(instance->properties().value(QStringLiteral("configurator_support")))) {
            folders.append(instance->directory());
            found = true;
        }
    }
    if (found)
        return 0;
    for (const auto& instance : m_assetInstances) {
        if (QFileInfo::exists(instance->directory().filePath(kDeviceSupportFile))) {
            folders.append(instance->directory());
            found = true;
        }
    }
    if (found)
        return 1;
    const QString searchPath
        = m_dataSet ? m_dataSet->value(QStringLiteral("NBK_DEVICESUPPORT_SEARCH_PATH")) : QString();
    if (!searchPath.isEmpty()) {
        const QFileInfo resolved(m_projectDir.absoluteFilePath(searchPath));
        if (resolved.exists()) {
            folders.append(resolved.absoluteDir());
            return 1;
        }
    }
    return 2;
}

QString ProjectInfo::deviceDbDir() const
{
    for (const auto& instance : m_assetInstances) {
        if (isTrue(instance->properties().value(QStringLiteral("devicedb"))))
            return instance->directory().absolutePath();
    }
    const QString asset = QStringLiteral("device-db");
    const QVector<VersionRef> versions = localAssetVersions(m_globalDir, asset);
    if (versions.isEmpty())
        return QString();
    return assetVersionDirectory(m_globalDir, asset, versions.last().text).absolutePath();
}

int32_t deviceSupportKind(const QDir& folder)
{
    const QString props = folder.filePath(QStringLiteral("props.json"));
    QJsonObject object;
    QString error;
    if (QFileInfo::exists(props) && readJsonObjectFile(props, object, error) && !object.isEmpty()
        && isTrue(object.value(QStringLiteral("configurator_support"))))
        return 0;
    return QFileInfo::exists(folder.filePath(kDeviceSupportFile)) ? 1 : 2;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
