/*
 * Formats the "last saved with" record for display, putting translated placeholders where the
 * application or the version's major part is missing.
 */
#include "configurator_core/values/vxlastsavedwithinfo.h"

namespace nimbar {
namespace config_toolkit {

QString VxLastSavedWithInfo::toString() const
{
    const char* const disambiguation = "VxLastSavedWithInfo";
    const QString versionText
        = m_version.major() < 0 ? tr("[Unknown version]", disambiguation) : m_version.toString(true);
    const QString applicationText
        = m_application.isEmpty() ? tr("[Unknown application]", disambiguation) : m_application;
    const QString joined = QStringLiteral("%1 %2").arg(applicationText, versionText);
    if (m_toolsPackage.isEmpty())
        return joined;
    // With package P, application A and version 1.2.3, the text reads "'A 1.2.3' from 'P'".
    return tr("'%1' from '%2'", disambiguation).arg(joined, m_toolsPackage);
}

} // namespace config_toolkit
} // namespace nimbar
