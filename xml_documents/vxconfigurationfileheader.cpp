/*
 * Formats a configuration header for messages and compares two headers field by field.
 */
#include "xml_documents/vxconfigurationfileheader.h"

#include <QCoreApplication>

namespace nimbar {
namespace config_toolkit {

QString VxConfigurationFileHeader::toString() const
{
    // The version (0, 0, -1, -1) marks an unknown version, so lastSavedWith "Tool" gives "Tool
    // [Unknown Version]". Otherwise the name is followed by the version's toString(true).
    const QString base = lastSavedWithVersion == VxVersion(0, 0, -1, -1)
        ? QCoreApplication::translate("QObject", "%1 [Unknown Version]").arg(lastSavedWith)
        : QCoreApplication::translate("QObject", "%1 %2").arg(lastSavedWith, lastSavedWithVersion.toString(true));
    if (toolsPackage.isEmpty())
        return base;
    // A tools package wraps the whole text, as in "'<base>' from 'Pkg'".
    return QCoreApplication::translate("QObject", "'%1' from '%2'").arg(base, toolsPackage);
}

bool VxConfigurationFileHeader::operator==(const VxConfigurationFileHeader& other) const
{
    // All seven fields must match, including namespaceUri, suffix and applicationLabel.
    return toolsPackage == other.toolsPackage && lastSavedWith == other.lastSavedWith
        && lastSavedWithVersion == other.lastSavedWithVersion && formatVersion == other.formatVersion
        && namespaceUri == other.namespaceUri && suffix == other.suffix && applicationLabel == other.applicationLabel;
}

} // namespace config_toolkit
} // namespace nimbar
