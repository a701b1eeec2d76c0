#pragma once

#include "configurator_core/values/vxerror.h"
#include "configurator_core/values/vxversion.h"

#include <QString>

namespace nimbar {
namespace config_toolkit {

// Base of the toolkit's configuration documents. The static checks decide
// whether a configuration file may be opened by the running tools and what
// the user is told about it; the configuration-file manager applies them to
// every configurator's files.
class IVxConfigurationFile
{
public:
    // An informational result: text is empty unless warn is set.
    struct Warning
    {
        bool warn = false;
        QString text;
    };

    // Success when supported; otherwise "Unsupported file type ..." with every
    // "." removed from both suffixes.
    static VxError checkFileType(const bool& supported, const QString& actualSuffix, const QString& expectedSuffix);
    // Success for an empty file label or one equal to the expected label ignoring case.
    static VxError checkApplicationLabel(const QString& fileLabel, const QString& expectedLabel);
    // Fails when the file's format is newer than the supported one.
    static VxError checkFormatCompatible(const int& fileFormatVersion, const int& supportedFormatVersion,
                                         const QString& lastSavedWithText, const QString& currentText);
    // Warns when the application names (case-sensitive) or the versions differ.
    static Warning codeGenerationVersionWarning(const QString& lastApplication, const VxVersion& lastVersion,
                                                const QString& lastSavedWithText, const QString& currentApplication,
                                                const VxVersion& currentVersion, const QString& currentText);
    // Warns when the file's format is older than the current one.
    static Warning olderFormatWarning(const int& fileFormatVersion, const int& currentFormatVersion,
                                      const QString& lastSavedWithText, const QString& currentText);
};

} // namespace config_toolkit
} // namespace nimbar
