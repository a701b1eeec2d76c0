/*
 * Opens document and schema files for reading under a size cap, and looks for entity declarations
 * before a parser sees the text. openXmlFile first tries the open that accepts only regular files,
 * and falls back to Qt's own open only so that a missing or unreadable file gets Qt's error string
 * as its reason. The two refusal functions turn a found declaration into a located message through
 * VxXmlParseException.
 */
#include "xml_documents/validation/xmlinputfile.h"

#include "environment/installation/xmlentities.h"
#include "environment/platform/regularfile.h"
#include "xml_documents/validation/vxxmlparseexception.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace nimbar {
namespace config_toolkit {
namespace xml_utils {

XmlFileOpen openXmlFile(QFile& file, QIODevice::OpenMode mode, QString* reason)
{
    const QString name = file.fileName();
    // A name starting with ':' is a Qt resource path, which is opened directly.
    if (name.startsWith(QLatin1Char(':'))) {
        // Resources are compiled in: no FIFO can hide there.
        if (!file.open(mode | QIODevice::ReadOnly)) {
            *reason = file.errorString();
            return XmlFileOpen::Failed;
        }
    } else if (!tessaro::nbk::nbkqueryapi::openRegularFileForReading(file, mode)) {
        const QFileInfo info(name);
        // A path that exists but is no regular file (a FIFO, a folder, a device) is refused here,
        // before any open is tried.
        if (info.exists() && !info.isFile()) {
            *reason = QCoreApplication::translate("QObject", "The path names no regular file");
            return XmlFileOpen::Failed;
        }
        // Missing or not readable: Qt's own open names the cause.
        if (!file.open(mode | QIODevice::ReadOnly)) {
            *reason = file.errorString();
            return XmlFileOpen::Failed;
        }
    }
    // A file opened from its handle reports no name; located messages take it from here.
    file.setObjectName(name);
    // The file is closed again so that TooLarge leaves nothing open; a file of 67108865 bytes, one
    // more than 64 * 1024 * 1024, is refused.
    if (file.size() > maxXmlFileSize) {
        file.close();
        *reason = fileTooLargeText(name);
        return XmlFileOpen::TooLarge;
    }
    return XmlFileOpen::Opened;
}

QString fileTooLargeText(const QString& name)
{
    return QCoreApplication::translate("QObject", "%1: The file is larger than %2 bytes")
        .arg(name, QString::number(maxXmlFileSize));
}

namespace {

QString located(const tessaro::nbk::nbkqueryapi::EntityDeclaration& declaration, const QString& source)
{
    // Without a found declaration the text is empty, which callers read as no refusal.
    if (!declaration.found)
        return QString();
    return VxXmlParseException(source, declaration.line, declaration.column, declaration.refusal).message();
}

} // namespace

QString entityDeclarationsRefusal(QIODevice& device, const QString& source)
{
    return located(tessaro::nbk::nbkqueryapi::findEntityDeclaration(device, maxXmlFileSize), source);
}

QString entityDeclarationsRefusal(const QByteArray& bytes, const QString& source)
{
    return located(tessaro::nbk::nbkqueryapi::findEntityDeclaration(bytes), source);
}

} // namespace xml_utils
} // namespace config_toolkit
} // namespace nimbar
