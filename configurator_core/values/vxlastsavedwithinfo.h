#pragma once

#include "configurator_core/values/vxversion.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QString>

namespace nimbar {
namespace config_toolkit {

// The "last saved with" record of a configuration document: which tools
// distribution and application (and its version) wrote it, in which format.
class VxLastSavedWithInfo
{
    Q_DECLARE_TR_FUNCTIONS(VxLastSavedWithInfo)

public:
    VxLastSavedWithInfo() = default;
    VxLastSavedWithInfo(const QString& toolsPackage, const QString& application, const VxVersion& version,
                        int formatVersion)
        : m_toolsPackage(toolsPackage)
        , m_application(application)
        , m_version(version)
        , m_formatVersion(formatVersion)
    { }

    const QString& toolsPackage() const { return m_toolsPackage; }
    const QString& application() const { return m_application; }
    const VxVersion& version() const { return m_version; }
    int formatVersion() const { return m_formatVersion; }

    // "application version", or "'application version' from 'toolsPackage'";
    // "[Unknown application]" / "[Unknown version]" stand in for missing parts.
    QString toString() const;

private:
    QString m_toolsPackage;
    QString m_application;
    VxVersion m_version;
    int m_formatVersion = 0;
};

} // namespace config_toolkit
} // namespace nimbar

Q_DECLARE_METATYPE(nimbar::config_toolkit::VxLastSavedWithInfo)
