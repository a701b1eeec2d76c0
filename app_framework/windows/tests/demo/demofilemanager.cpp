/*
 * Reads and writes the demo configuration as compact JSON and writes a C header from its values.
 * serialize first runs the base class check, counts the call, then builds bytes with documentBytes
 * from the live document and this program's saved-with record; clipboardText wraps such bytes in a
 * small XML envelope. deserialize accepts plain JSON or that envelope, checks the bytes with
 * JsonScanner and Qt's parser, requires format 1 and the required members, then writes the values
 * into the document and returns the record found under saved_with. DemoCodeGenerator reads the
 * same document and counts every attempt.
 */
#include "app_framework/windows/tests/demo/demofilemanager.h"

#include "app_framework/utilities/fileutilities.h"
#include "environment/installation/jsonscanner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>

namespace demo {

namespace {

using tessaro::nbk::nbkqueryapi::JsonScanner;

// Only input whose very first bytes are "<?xml" is treated as clipboard text.
const QLatin1String xmlStart("<?xml");

VxError formatError(const QString& what)
{
    // Every format problem shares the code -1; the message names the part that failed.
    return VxError(-1, DemoFileManager::tr("Not a demo document: %1.").arg(what));
}

// The JSON inside <tcfg>...</tcfg>.
VxResult<QByteArray> unwrapClipboardText(const QByteArray& bytes)
{
    // Only the first start element matters: a root other than tcfg fails, otherwise its text
    // content, with entities decoded by the reader, is the JSON.
    QXmlStreamReader reader(bytes);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement) {
            if (reader.name() != QLatin1String("tcfg"))
                return formatError(DemoFileManager::tr("unknown element"));
            return reader.readElementText().toUtf8();
        }
    }
    // Reached when no element starts; the result carries the reader's message, or "no data" when
    // the reader reports no error.
    return formatError(reader.hasError() ? reader.errorString() : DemoFileManager::tr("no data"));
}

} // namespace

DemoFileManager::DemoFileManager(DemoConfiguration* configuration)
    : VxConfigFileManagerBase(configuration)
    , m_document(configuration)
{ }

QString DemoFileManager::fileExtension() const
{
    return QStringLiteral(".tcfg");
}

QByteArray DemoFileManager::documentBytes(const DemoConfiguration& document, const VxLastSavedWithInfo& record)
{
    QJsonObject savedWith;
    savedWith.insert(QLatin1String("tools"), record.toolsPackage());
    savedWith.insert(QLatin1String("application"), record.application());
    savedWith.insert(QLatin1String("version"), record.version().toString(true));
    savedWith.insert(QLatin1String("format"), record.formatVersion());

    QJsonObject targetObject;
    // The address is stored as text from valueToText, such as "0x1000", and read back through
    // address.setValue in deserialize.
    targetObject.insert(QLatin1String("address"), document.address.valueToText(document.address.typedValue()));
    targetObject.insert(QLatin1String("port"), document.port.typedValue());
    targetObject.insert(QLatin1String("enabled"), document.enabled.typedValue());
    QJsonObject miscObject;
    miscObject.insert(QLatin1String("comment"), document.comment.typedValue());
    // The unsigned count is converted to int to be stored as a JSON number.
    miscObject.insert(QLatin1String("retries"), int(document.retries.typedValue()));

    QJsonObject root;
    // deserialize rejects any document whose format is not exactly 1.
    root.insert(QLatin1String("format"), 1);
    root.insert(QLatin1String("saved_with"), savedWith);
    root.insert(QLatin1String("keys"), QJsonArray::fromStringList(document.keyList.typedValue()));
    root.insert(QLatin1String("target"), targetObject);
    root.insert(QLatin1String("misc"), miscObject);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

QString DemoFileManager::clipboardText(const QByteArray& json)
{
    // toHtmlEscaped turns &, <, > and quotes into entities, so a '<' in a comment cannot end the
    // element early; readElementText decodes them back.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tcfg>%1</tcfg>\n")
        .arg(QString::fromUtf8(json).toHtmlEscaped());
}

VxResult<QByteArray> DemoFileManager::serialize()
{
    // A failed base check is returned unchanged, and serializations is not counted.
    const VxResult<QByteArray> base = VxConfigFileManagerBase::serialize();
    if (!base.isSuccess())
        return base;
    ++serializations;
    return documentBytes(*m_document, currentSavedWithInfo());
}

VxResult<VxLastSavedWithInfo> DemoFileManager::deserialize(const QByteArray& input)
{
    QByteArray bytes = input;
    if (bytes.startsWith(xmlStart.latin1())) {
        const VxResult<QByteArray> unwrapped = unwrapClipboardText(bytes);
        if (!unwrapped.isSuccess())
            return unwrapped.error();
        bytes = unwrapped.value();
    }
    // A problem reported by JsonScanner rejects the input with its description before Qt's parser
    // runs.
    const JsonScanner::Finding finding = JsonScanner::scan(bytes);
    if (finding.problem != JsonScanner::Problem::None)
        return formatError(JsonScanner::describe(finding));
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return formatError(parseError.errorString());
    if (!json.isObject())
        return formatError(tr("no object"));
    const QJsonObject root = json.object();
    // toInt(-1) gives -1 for a missing or non-integer value, so both are rejected, as is
    // "format":2.
    if (root.value(QLatin1String("format")).toInt(-1) != 1)
        return formatError(tr("format"));

    const QJsonValue keysValue = root.value(QLatin1String("keys"));
    // toObject on a missing member gives an empty object, so a missing target fails only through
    // the address check below.
    const QJsonObject targetObject = root.value(QLatin1String("target")).toObject();
    const QJsonObject miscObject = root.value(QLatin1String("misc")).toObject();
    const QJsonValue addressValue = targetObject.value(QLatin1String("address"));
    // Only the keys array and the address string are required; the other members fall back to
    // defaults below.
    if (!keysValue.isArray() || !addressValue.isString())
        return formatError(tr("members"));
    QStringList keyNames;
    const QJsonArray keyArray = keysValue.toArray();
    // One non-string entry rejects the whole list; all checks up to here run before any value is
    // written.
    for (const QJsonValue& key : keyArray) {
        if (!key.isString())
            return formatError(tr("keys"));
        keyNames << key.toString();
    }

    m_document->keyList.setValue(keyNames);
    // A false result from address.setValue ends with the "address" error.
    if (!m_document->address.setValue(QVariant(addressValue.toString())))
        return formatError(tr("address"));
    // Missing values fall back to port "uart", enabled true, an empty comment and 3 retries.
    m_document->port.setValue(targetObject.value(QLatin1String("port")).toString(QStringLiteral("uart")));
    m_document->enabled.setValue(targetObject.value(QLatin1String("enabled")).toBool(true));
    m_document->comment.setValue(miscObject.value(QLatin1String("comment")).toString());
    // Negative counts are clamped to 0: -5 gives 0, and a missing value gives 3.
    m_document->retries.setValue(quint32(qMax(0, miscObject.value(QLatin1String("retries")).toInt(3))));

    const QJsonObject savedWith = root.value(QLatin1String("saved_with")).toObject();
    // A version that fails to parse becomes a default VxVersion, and a missing record format
    // becomes 1.
    const VxResult<VxVersion> version = VxVersion::fromString(savedWith.value(QLatin1String("version")).toString());
    return VxLastSavedWithInfo(
        savedWith.value(QLatin1String("tools")).toString(), savedWith.value(QLatin1String("application")).toString(),
        version.isSuccess() ? version.value() : VxVersion(), savedWith.value(QLatin1String("format")).toInt(1));
}

VxError DemoCodeGenerator::generateCode(const QDir& outputFolder)
{
    // runs counts every call, including those that fail.
    ++runs;
    // While failure holds text, that text is the error and nothing is written.
    if (!failure.isEmpty())
        return VxError(-1, failure);
    // Values are written in decimal with a u suffix: address 0x1000 and 3 retries give
    // "DEMO_ADDRESS 4096u" and "DEMO_RETRIES 3u".
    const QString text = QStringLiteral("#pragma once\n#define DEMO_ADDRESS %1u\n#define DEMO_RETRIES %2u\n")
                             .arg(m_document->address.typedValue())
                             .arg(m_document->retries.typedValue());
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(outputFolder.absolutePath()))
        return VxError(-1, QStringLiteral("Cannot create %1.").arg(outputFolder.absolutePath()));
    // Only the error part of the result is returned; its bool value is dropped.
    const VxResult<bool> written = writeTextFileIfChanged(outputFolder.filePath(QStringLiteral("demo_config.h")), text);
    return written.error();
}

} // namespace demo
