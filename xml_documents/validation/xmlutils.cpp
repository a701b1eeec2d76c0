/*
 * Validates XML files against schemas and reads small facts from XML text: the root's default
 * namespace, a device's name for messages, and boolean attribute values. Both validateXmlFile
 * overloads open the file through openDocument and then validate it. A VxXmlParseException is
 * turned into a VxError, so callers always get a status back and never an exception.
 */
#include "xml_documents/validation/xmlutils.h"

#include "xml_documents/qobjecttr.h"
#include "xml_documents/validation/vxxmlparseexception.h"
#include "xml_documents/validation/vxxmlschemaset.h"
#include "xml_documents/validation/xmlinputfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDevice>
#include <QXmlStreamReader>

namespace nimbar {
namespace config_toolkit {
namespace xml_utils {

namespace {

// Opens the document for validateXmlFile; the message names the path.
VxError openDocument(QFile& file)
{
    QString reason;
    switch (openXmlFile(file, QIODevice::ReadOnly, &reason)) {
    case XmlFileOpen::Opened:
        return VxError::success();
    case XmlFileOpen::TooLarge:
        // The TooLarge reason already names the file through fileTooLargeText, so it is returned
        // as it is.
        return VxError(reason);
    case XmlFileOpen::Failed:
        break;
    }
    // Only the Failed case reaches this line; it prefixes the path, giving "<path>: <reason>".
    return VxError(qobjectTr("%1: %2"), file.fileName(), reason);
}

} // namespace

VxError validateXmlFile(const QString& path, const QString& schemaPath)
{
    QFile file(path);
    const VxError opened = openDocument(file);
    if (opened.isFailure())
        return opened;
    // Its callers expect a status: a schema or a document without a start
    // element is reported, not thrown.
    try {
        // The schema goes into a set that lives only for this call; the overload that takes a set
        // reuses the schemas already added to it.
        VxXmlSchemaSet set;
        set.addSchema(schemaPath);
        return set.validate(file, path, QString());
    } catch (const VxXmlParseException& e) {
        return VxError(e.message());
    }
}

VxError validateXmlFile(const QString& path, const VxXmlSchemaSet& set)
{
    QFile file(path);
    const VxError opened = openDocument(file);
    if (opened.isFailure())
        return opened;
    try {
        return set.validate(file, path, QString());
    } catch (const VxXmlParseException& e) {
        return VxError(e.message());
    }
}

QString documentNamespace(QIODevice& device, const QString& rootName)
{
    struct SeekBack
    {
        QIODevice& device;
        // The guard seeks back to 0 on every exit, also when readRootNamespace throws.
        ~SeekBack() { device.seek(0); }
    } seekBack {device};
    // Reading starts at 0 whatever the device's current position is.
    device.seek(0);
    QXmlStreamReader reader(&device);
    return readRootNamespace(reader, rootName);
}

QString readRootNamespace(QXmlStreamReader& reader, const QString& rootName)
{
    // An empty rootName accepts any first start element. With rootName "config" and a root named
    // "settings", this throws "Expected 'config' element.".
    if (!reader.readNextStartElement() || (!rootName.isEmpty() && reader.name() != rootName))
        throw VxXmlParseException(reader, qobjectTr("Expected '%1' element.").arg(rootName));
    const QXmlStreamNamespaceDeclarations declarations = reader.namespaceDeclarations();
    for (const QXmlStreamNamespaceDeclaration& declaration : declarations) {
        // Prefixed declarations such as xmlns:p are skipped, and the first unprefixed declaration
        // on the root wins.
        if (declaration.prefix().isEmpty())
            return declaration.namespaceUri().toString();
    }
    return QString();
}

QString deviceName(QIODevice* device)
{
    if (!device)
        return QString();
    // A file opened from a handle has an empty fileName, so this falls through to the object name,
    // which openXmlFile sets.
    if (const auto* file = qobject_cast<QFileDevice*>(device)) {
        if (!file->fileName().isEmpty())
            return file->fileName();
    }
    return device->objectName();
}

bool isXmlTrue(const QString& text)
{
    // Only an exact "1" or "0" counts as a digit; "yes" or " true" is neither true nor false, so
    // callers can tell a bad value from false.
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1");
}

bool isXmlFalse(const QString& text)
{
    return text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || text == QLatin1String("0");
}

} // namespace xml_utils
} // namespace config_toolkit
} // namespace nimbar
