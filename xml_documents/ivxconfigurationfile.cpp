#include "xml_documents/ivxconfigurationfile.h"

#include <QCoreApplication>
#include <QVariant>

namespace nimbar {
namespace config_toolkit {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

// The application's label as messages quote it. The dynamic property is read
// once; an empty text is replaced by the application name when it is used.
QString quotedApplicationLabel()
{
    static QString label = [] {
        const QCoreApplication* app = QCoreApplication::instance();
        return app ? app->property("unsafeApplicationName").toString() : QString();
    }();
    if (label.isEmpty())
        label = QCoreApplication::applicationName();
    return label;
}

} // namespace

VxError IVxConfigurationFile::checkFileType(const bool& supported, const QString& actualSuffix,
                                            const QString& expectedSuffix)
{
    if (supported)
        return VxError::success();
    QString actual = actualSuffix;
    QString expected = expectedSuffix;
    actual.remove(QLatin1Char('.'));
    expected.remove(QLatin1Char('.'));
    return VxError(tr("Unsupported file type '*.%1'. Expected '*.%2'."), actual, expected);
}

VxError IVxConfigurationFile::checkApplicationLabel(const QString& fileLabel, const QString& expectedLabel)
{
    if (fileLabel.isEmpty() || fileLabel.compare(expectedLabel, Qt::CaseInsensitive) == 0)
        return VxError::success();
    return VxError(tr("The configuration file is not labeled as %1 compatible."), quotedApplicationLabel());
}

VxError IVxConfigurationFile::checkFormatCompatible(const int& fileFormatVersion, const int& supportedFormatVersion,
                                                    const QString& lastSavedWithText, const QString& currentText)
{
    if (supportedFormatVersion >= fileFormatVersion)
        return VxError::success();
    return VxError(tr("The configuration file cannot be loaded because it was last saved with an incompatible "
                      "version of the tools.\n\nLast saved with: %1\nCurrent: %2"),
                   lastSavedWithText, currentText);
}

IVxConfigurationFile::Warning
IVxConfigurationFile::codeGenerationVersionWarning(const QString& lastApplication, const VxVersion& lastVersion,
                                                   const QString& lastSavedWithText, const QString& currentApplication,
                                                   const VxVersion& currentVersion, const QString& currentText)
{
    if (lastApplication == currentApplication && lastVersion == currentVersion)
        return {};
    return {true,
            tr("The file was last saved with a different version of the tools than will be used to perform "
               "code generation on save. Last saved with: %1. Current: %2.")
                .arg(lastSavedWithText, currentText)};
}

IVxConfigurationFile::Warning IVxConfigurationFile::olderFormatWarning(const int& fileFormatVersion,
                                                                       const int& currentFormatVersion,
                                                                       const QString& lastSavedWithText,
                                                                       const QString& currentText)
{
    if (fileFormatVersion >= currentFormatVersion)
        return {};
    return {true,
            tr("An older file format was detected. The file can be safely viewed but saving the file in this "
               "tool will update its format making it no longer open in older tools.\n\nLast saved with: "
               "%1\nCurrent: %2")
                .arg(lastSavedWithText, currentText)};
}

} // namespace config_toolkit
} // namespace nimbar
