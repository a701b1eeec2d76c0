/*
 * Names the marker files of a device support library and reads the library's display name from its
 * devicesupport.xml. deviceSupportLibraryName returns the folder's own name on each failure path:
 * a missing or empty file, one that does not open, one above kMaxDeviceSupportFileBytes, one
 * holding an entity declaration, or one without a DeviceSupportLibrary element that carries
 * displayName. Each failure is logged at debug level only and never reaches the caller.
 * describeSupportLibrary joins an entry's name and version for display.
 */
#include "app_framework/utilities/supportlibrary.h"

#include "configurator_core/log/vxlogcategory.h"
#include "environment/installation/xmlentities.h"
#include "environment/platform/regularfile.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <exception>

namespace nimbar {
namespace config_toolkit {

QString deviceSupportFileName()
{
    return QStringLiteral("devicesupport.xml");
}

QString propsFileName()
{
    return QStringLiteral("props.json");
}

const QStringList& supportLibraryMarkerFiles()
{
    // Built on the first call. The returned reference stays valid for the rest of the program.
    static const QStringList files {deviceSupportFileName(), propsFileName()};
    return files;
}

QString deviceSupportLibraryName(const QDir& folder)
{
    const QString fallback = folder.dirName();
    const QString path = folder.filePath(deviceSupportFileName());
    QFile file(path);
    // QFile::size works on an unopened file. A missing or empty file reports 0 and gets the folder
    // name without an attempt to open it.
    if (file.size() == 0)
        return fallback;
    if (!tessaro::nbk::nbkqueryapi::openRegularFileForReading(file)) {
        qCDebug(lcLocal).noquote() << QStringLiteral("Failed to parse ") + path + QStringLiteral("Failed to open.");
        return fallback;
    }
    // Files above 4 MiB (4 * 1024 * 1024 bytes) are never handed to the XML reader.
    if (file.size() > kMaxDeviceSupportFileBytes) {
        qCDebug(lcLocal).noquote() << QStringLiteral("Failed to parse ") + path
                + QStringLiteral("File larger than %1 bytes.").arg(kMaxDeviceSupportFileBytes);
        return fallback;
    }
    // Refused before the reader expands a DTD's parameter entities.
    const tessaro::nbk::nbkqueryapi::EntityDeclaration refused
        = tessaro::nbk::nbkqueryapi::findEntityDeclaration(file, kMaxDeviceSupportFileBytes);
    if (refused.found) {
        qCDebug(lcLocal).noquote() << QStringLiteral("Failed to parse ") + path + refused.refusal;
        return fallback;
    }
    QString name;
    bool found = false;
    // Any std::exception raised while parsing is logged and leads to the fallback name.
    try {
        QXmlStreamReader reader(&file);
        while (!reader.atEnd()) {
            reader.readNext();
            if (tessaro::nbk::nbkqueryapi::refuseEntityDeclarations(reader))
                break;
            // A DeviceSupportLibrary element without displayName does not end the search, so a
            // later one can still supply the name.
            if (!reader.isStartElement() || reader.name() != QLatin1String("DeviceSupportLibrary"))
                continue;
            if (reader.attributes().hasAttribute(QLatin1String("displayName"))) {
                name = reader.attributes().value(QLatin1String("displayName")).toString();
                found = true;
                break;
            }
        }
        // QXmlStreamReader::atEnd turns true on an error, so the loop has already stopped. found
        // stays false unless a name came first.
        if (reader.hasError())
            qCDebug(lcLocal).noquote() << QStringLiteral("Failed to parse ") + path + reader.errorString();
    } catch (const std::exception& e) {
        qCDebug(lcLocal).noquote() << QStringLiteral("Failed to parse ") + path + QString::fromUtf8(e.what());
    }
    return found ? name : fallback;
}

QString describeSupportLibrary(const SupportLibraryEntry& entry)
{
    return QStringLiteral("%1 %2").arg(entry.libraryName, entry.libraryVersion.toString(true));
}

} // namespace config_toolkit
} // namespace nimbar
