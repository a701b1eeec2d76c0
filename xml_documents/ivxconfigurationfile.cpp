/*
 * Loads and saves a configuration XML file. Its root element carries a header (application label,
 * format version, the tool and version it was last saved with, tools package, default namespace)
 * and contains named sections. Loading refuses entity declarations, then reads the header and
 * checks suffix, label and format version against the current header. It may also validate the
 * document. Each known section then reads its element, and the sections are converted when the
 * formats differ. Saving writes the current header and every section, and skips the write when the
 * file already holds the same bytes.
 */
#include "xml_documents/ivxconfigurationfile.h"

#include "app_framework/utilities/fileutilities.h"
#include "environment/platform/regularfile.h"
#include "xml_documents/qobjecttr.h"
#include "xml_documents/validation/vxxmlparseexception.h"
#include "xml_documents/validation/xmlinputfile.h"
#include "xml_documents/validation/xmlutils.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QSet>
#include <QVariant>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace nimbar {
namespace config_toolkit {

namespace {

// The application's label as messages quote it. The dynamic property is read
// once; an empty text is replaced by the application name when it is used.
QString quotedApplicationLabel()
{
    // The lambda runs once per process, so a property set after the first call is never seen. The
    // applicationName fallback is stored in the same static and kept.
    static QString label = [] {
        const QCoreApplication* app = QCoreApplication::instance();
        return app ? app->property("unsafeApplicationName").toString() : QString();
    }();
    if (label.isEmpty())
        label = QCoreApplication::applicationName();
    return label;
}

// A located error at the reader's position.
VxError located(QXmlStreamReader& reader, const QString& message)
{
    // The parse exception is only built to get a message that carries the reader's position; it is
    // not thrown.
    return VxError(xml_utils::VxXmlParseException(reader, message).message());
}

// The attribute of the reader's current element; located "Attribute not found" when it has none.
VxResult<QString> requiredAttribute(QXmlStreamReader& reader, const QString& name)
{
    const QXmlStreamAttributes attributes = reader.attributes();
    if (!attributes.hasAttribute(name))
        return located(reader, qobjectTr("Attribute not found: '%1'.").arg(name));
    return attributes.value(name).toString();
}

// Whether the regular file at path holds exactly these bytes.
bool fileHolds(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A file that fails to open counts as not holding the bytes; comparing sizes first avoids
    // reading a file of a different length.
    return tessaro::nbk::nbkqueryapi::openRegularFileForReading(file) && file.size() == bytes.size()
        && file.readAll() == bytes;
}

const QString defaultRootElementName = QStringLiteral("Configuration");

} // namespace

VxError IVxConfigurationFile::checkFileType(const bool& supported, const QString& actualSuffix,
                                            const QString& expectedSuffix)
{
    if (supported)
        return VxError::success();
    QString actual = actualSuffix;
    QString expected = expectedSuffix;
    // Dots are stripped so that ".xml" and "xml" both show as '*.xml'.
    actual.remove(QLatin1Char('.'));
    expected.remove(QLatin1Char('.'));
    return VxError(qobjectTr("Unsupported file type '*.%1'. Expected '*.%2'."), actual, expected);
}

VxError IVxConfigurationFile::checkApplicationLabel(const QString& fileLabel, const QString& expectedLabel)
{
    // An empty label in the file passes, as does one that differs only in case. The message names
    // the running application, not the file's label.
    if (fileLabel.isEmpty() || fileLabel.compare(expectedLabel, Qt::CaseInsensitive) == 0)
        return VxError::success();
    return VxError(qobjectTr("The configuration file is not labeled as %1 compatible."), quotedApplicationLabel());
}

VxError IVxConfigurationFile::checkFormatCompatible(const int& fileFormatVersion, const int& supportedFormatVersion,
                                                    const QString& lastSavedWithText, const QString& currentText)
{
    // Only a newer file format fails, e.g. file 3 with supported 2; an equal or older format
    // loads.
    if (supportedFormatVersion >= fileFormatVersion)
        return VxError::success();
    return VxError(qobjectTr("The configuration file cannot be loaded because it was last saved with an incompatible "
                             "version of the tools.\n\nLast saved with: %1\nCurrent: %2"),
                   lastSavedWithText, currentText);
}

IVxConfigurationFile::Warning
IVxConfigurationFile::codeGenerationVersionWarning(const QString& lastApplication, const VxVersion& lastVersion,
                                                   const QString& lastSavedWithText, const QString& currentApplication,
                                                   const VxVersion& currentVersion, const QString& currentText)
{
    // Any difference in tool name or version warns; the default Warning does not warn.
    if (lastApplication == currentApplication && lastVersion == currentVersion)
        return {};
    return {true,
            qobjectTr("The file was last saved with a different version of the tools than will be used to perform "
                      "code generation on save. Last saved with: %1. Current: %2.")
                .arg(lastSavedWithText, currentText)};
}

IVxConfigurationFile::Warning IVxConfigurationFile::olderFormatWarning(const int& fileFormatVersion,
                                                                       const int& currentFormatVersion,
                                                                       const QString& lastSavedWithText,
                                                                       const QString& currentText)
{
    // Warns only when the file's format is below the current one, e.g. file 2 with current 3.
    if (fileFormatVersion >= currentFormatVersion)
        return {};
    return {true,
            qobjectTr("An older file format was detected. The file can be safely viewed but saving the file in this "
                      "tool will update its format making it no longer open in older tools.\n\nLast saved with: "
                      "%1\nCurrent: %2")
                .arg(lastSavedWithText, currentText)};
}

IVxConfigurationFile::IVxConfigurationFile(const QFileInfo& file,
                                           const std::vector<VxConfigurationFileSectionPtr>& sections,
                                           const VxConfigurationFileHeader& current)
    : m_currentHeader(current)
    , m_sections(sections)
    , m_file(file)
{ }

IVxConfigurationFile::~IVxConfigurationFile() = default;

VxError IVxConfigurationFile::load(bool validate)
{
    const QString path = m_file.absoluteFilePath();
    QFile file(path);
    QString reason;
    // TooLarge reports the reason given by openXmlFile; Failed gives a message with the path.
    switch (xml_utils::openXmlFile(file, QIODevice::ReadOnly | QIODevice::Text, &reason)) {
    case xml_utils::XmlFileOpen::Opened:
        break;
    case xml_utils::XmlFileOpen::TooLarge:
        return VxError(reason);
    case xml_utils::XmlFileOpen::Failed:
        return VxError(qobjectTr("Could not open file: %1"), path);
    }
    // Refused before the reader sees the DTD, which it expands as it reads it.
    const QString refusal = xml_utils::entityDeclarationsRefusal(file, xml_utils::deviceName(&file));
    if (!refusal.isEmpty())
        return VxError(refusal);
    QXmlStreamReader reader(&file);
    return read(reader, validate);
}

VxError IVxConfigurationFile::loadFromData(const QByteArray& data)
{
    // In-memory data has no device name to report, and it is always read without validation.
    const QString refusal = xml_utils::entityDeclarationsRefusal(data, QString());
    if (!refusal.isEmpty())
        return VxError(refusal);
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QXmlStreamReader reader(&buffer);
    return read(reader, false);
}

VxError IVxConfigurationFile::save()
{
    const QString path = m_file.absoluteFilePath();
    const QByteArray xml = toXml();
    // Equal bytes are equal text: the common unchanged save needs no decoding.
    if (fileHolds(path, xml))
        return VxError::success();
    const VxResult<bool> written = writeTextFileIfChanged(path, QString::fromUtf8(xml));
    // The file header becomes the current one only when bytes were actually written. After that
    // write, both version warnings compare equal headers.
    if (written.isSuccess() && written.value())
        m_fileHeader = m_currentHeader;
    return written.error();
}

VxError IVxConfigurationFile::saveAs(const QFileInfo& file)
{
    const QFileInfo previous = m_file;
    // save reads m_file, so the new target is set first and the old one is put back only on
    // failure.
    m_file = file;
    const VxError saved = save();
    if (saved.isFailure())
        m_file = previous;
    return saved;
}

QByteArray IVxConfigurationFile::toXml()
{
    QByteArray data;
    QXmlStreamWriter writer(&data);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    // The root name depends on the current format version. Attributes and the namespace go out
    // while the root start tag is still open, before any section.
    writer.writeStartElement(rootElementName(m_currentHeader.formatVersion));
    writeHeaderAttributes(writer);
    writer.writeDefaultNamespace(m_currentHeader.namespaceUri);
    // Sections are written in the order names() returns them.
    for (const QString& name : m_sections.names())
        m_sections.section(name)->write(writer);
    writer.writeEndElement();
    writer.writeEndDocument();
    return data;
}

VxError IVxConfigurationFile::checkCompatibility(const VxConfigurationFileHeader& file,
                                                 const VxConfigurationFileHeader& current, bool suffixAccepted)
{
    // Suffix, label and format are checked in that order, and the first failure is returned.
    VxError status = checkFileType(suffixAccepted, file.suffix, current.suffix);
    if (status.isFailure())
        return status;
    status = checkApplicationLabel(file.applicationLabel, current.applicationLabel);
    if (status.isFailure())
        return status;
    return checkFormatCompatible(file.formatVersion, current.formatVersion, file.toString(), current.toString());
}

bool IVxConfigurationFile::codeGenerationVersionWarning(QString& text) const
{
    const Warning warning = codeGenerationVersionWarning(
        m_fileHeader.lastSavedWith, m_fileHeader.lastSavedWithVersion, m_fileHeader.toString(),
        m_currentHeader.lastSavedWith, m_currentHeader.lastSavedWithVersion, m_currentHeader.toString());
    text = warning.text;
    return warning.warn;
}

bool IVxConfigurationFile::olderFormatWarning(QString& text) const
{
    const Warning warning = olderFormatWarning(m_fileHeader.formatVersion, m_currentHeader.formatVersion,
                                               m_fileHeader.toString(), m_currentHeader.toString());
    text = warning.text;
    return warning.warn;
}

QString IVxConfigurationFile::rootElementName(int)
{
    // The format version is ignored here.
    return defaultRootElementName;
}

bool IVxConfigurationFile::isSuffixAccepted(const QString& suffix)
{
    // An empty suffix is accepted, so a file without an extension passes the type check.
    return suffix.isEmpty() || suffix.compare(m_currentHeader.suffix, Qt::CaseInsensitive) == 0;
}

bool IVxConfigurationFile::isFormatConversionNeeded(const VxConfigurationFileHeader& file,
                                                    const VxConfigurationFileHeader& current)
{
    return file.formatVersion != current.formatVersion;
}

VxConfigurationFileSectionTable IVxConfigurationFile::convertSections(int,
                                                                      const VxConfigurationFileSectionTable& sections)
{
    return sections;
}

void IVxConfigurationFile::writeHeaderAttributes(QXmlStreamWriter& writer)
{
    const VxVersion& version = m_currentHeader.lastSavedWithVersion;
    writer.writeAttribute(QStringLiteral("app"), m_currentHeader.applicationLabel);
    writer.writeAttribute(QStringLiteral("formatVersion"), QString::number(m_currentHeader.formatVersion));
    writer.writeAttribute(QStringLiteral("lastSavedWith"), m_currentHeader.lastSavedWith);
    // Only the major, minor and patch parts of the version are carried into the written value.
    writer.writeAttribute(QStringLiteral("lastSavedWithVersion"),
                          VxVersion(version.major(), version.minor(), version.patch(), -1).toString(true));
    // toolsPackage is written only when set. On reading, the required-attribute lookup then fails
    // and the header leaves the field empty.
    if (!m_currentHeader.toolsPackage.isEmpty())
        writer.writeAttribute(QStringLiteral("toolsPackage"), m_currentHeader.toolsPackage);
}

VxResult<int> IVxConfigurationFile::readFormatVersion(QXmlStreamReader& reader)
{
    // The attribute is parsed as a full version and only its major part is kept, so "3.1" reads as
    // format 3. A missing attribute gives empty text, which must parse for the load to go on.
    const QString text = reader.attributes().value(QLatin1String("formatVersion")).toString();
    const VxResult<VxVersion> version = VxVersion::fromString(text);
    if (!version.isSuccess())
        return located(reader, qobjectTr("Unable to parse '%1' as a version. %3").arg(text, version.error().message()));
    return version.value().major();
}

VxResult<QString> IVxConfigurationFile::readApplicationLabel(int, const QXmlStreamAttributes& attributes)
{
    return attributes.value(QLatin1String("app")).toString();
}

VxResult<QString> IVxConfigurationFile::readLastSavedWith(int, QXmlStreamReader& reader)
{
    return requiredAttribute(reader, QStringLiteral("lastSavedWith"));
}

VxResult<VxVersion> IVxConfigurationFile::readLastSavedWithVersion(int, QXmlStreamReader& reader)
{
    const VxResult<QString> text = requiredAttribute(reader, QStringLiteral("lastSavedWithVersion"));
    if (!text.isSuccess())
        return text.error();
    return VxVersion::fromString(text.value());
}

VxResult<QString> IVxConfigurationFile::readToolsPackage(int, QXmlStreamReader& reader)
{
    return requiredAttribute(reader, QStringLiteral("toolsPackage"));
}

void IVxConfigurationFile::readRootAttributes(int, const QXmlStreamAttributes&)
{ }

VxError IVxConfigurationFile::read(QXmlStreamReader& reader, bool validate)
{
    // The header is read first, and any failure returns before the sections are replaced.
    const VxResult<VxConfigurationFileHeader> header = readHeader(reader, validate);
    if (!header.isSuccess())
        return header.error();
    m_fileHeader = header.value();
    const int formatVersion = m_fileHeader.formatVersion;
    try {
        readRootAttributes(formatVersion, reader.attributes());
        // The section table is rebuilt for the file's format before reading, so sections of an
        // earlier load do not carry over.
        m_sections = VxConfigurationFileSectionTable(sections(formatVersion));
        readSections(reader, formatVersion);
    } catch (const xml_utils::VxXmlParseException& e) {
        // Parse errors from root attributes or sections become an error, but m_fileHeader already
        // holds the new header.
        return VxError(e.message());
    }
    // Conversion runs after all sections are read, and only when the format versions differ.
    if (isFormatConversionNeeded(m_fileHeader, m_currentHeader))
        m_sections = convertSections(formatVersion, m_sections);
    return VxError::success();
}

void IVxConfigurationFile::readSections(QXmlStreamReader& reader, int formatVersion)
{
    QSet<QString> seen;
    while (reader.readNextStartElement()) {
        const QString name = reader.name().toString();
        const VxConfigurationFileSectionPtr section = m_sections.section(name);
        // An element with no matching section is skipped together with its subtree.
        if (!section) {
            reader.skipCurrentElement();
            continue;
        }
        // A second element with a known section name throws instead of reading the section again.
        if (seen.contains(name))
            throw xml_utils::VxXmlParseException(
                reader, qobjectTr("Duplicate configuration file section found '%1'").arg(name));
        seen.insert(name);
        section->read(reader, formatVersion);
    }
    // readNextStartElement also stops on a reader error, so the error is checked here after the
    // loop.
    if (reader.hasError())
        throw xml_utils::VxXmlParseException(reader, reader.errorString());
}

VxResult<VxConfigurationFileHeader> IVxConfigurationFile::readHeader(QXmlStreamReader& reader, bool validate)
{
    if (!reader.readNextStartElement())
        return located(reader, qobjectTr("Failed to read XML start element."));

    // The version is read before the root name is checked, because the expected name is derived
    // from it.
    const VxResult<int> formatVersion = readFormatVersion(reader);
    if (!formatVersion.isSuccess())
        return formatVersion.error();
    const QString rootName = rootElementName(formatVersion.value());
    if (reader.name() != rootName)
        return located(reader, qobjectTr("Expected '%1' element").arg(rootName));

    VxConfigurationFileHeader header;
    header.suffix = m_file.suffix();
    const VxResult<QString> label = readApplicationLabel(formatVersion.value(), reader.attributes());
    if (label.isSuccess())
        header.applicationLabel = label.value();
    const VxResult<QString> lastSavedWith = readLastSavedWith(formatVersion.value(), reader);
    // A hook given the reader may move it off the root, so the position is restored before the
    // next hook. A failed hook leaves its field at the default.
    resetReaderToRoot(reader, rootName);
    if (lastSavedWith.isSuccess())
        header.lastSavedWith = lastSavedWith.value();
    const VxResult<VxVersion> version = readLastSavedWithVersion(formatVersion.value(), reader);
    resetReaderToRoot(reader, rootName);
    if (version.isSuccess())
        header.lastSavedWithVersion = version.value();
    const VxResult<QString> toolsPackage = readToolsPackage(formatVersion.value(), reader);
    resetReaderToRoot(reader, rootName);
    if (toolsPackage.isSuccess())
        header.toolsPackage = toolsPackage.value();
    header.formatVersion = formatVersion.value();
    // The first declaration on the root without a prefix gives the default namespace; without one
    // it stays empty.
    const QXmlStreamNamespaceDeclarations declarations = reader.namespaceDeclarations();
    for (const QXmlStreamNamespaceDeclaration& declaration : declarations) {
        if (declaration.prefix().isEmpty()) {
            header.namespaceUri = declaration.namespaceUri().toString();
            break;
        }
    }

    // The suffix passes when it is empty or matches the current header's suffix.
    const VxError compatible = checkCompatibility(header, m_currentHeader, isSuffixAccepted(header.suffix));
    if (compatible.isFailure())
        return compatible;
    if (validate) {
        const VxError valid = validateDocument(header.formatVersion, header.namespaceUri);
        if (valid.isFailure()) {
            // A validation failure is followed by both headers' texts so the user sees which tools
            // wrote the file.
            return VxError(qobjectTr("%1\n\nLast saved with: %2\nCurrent: %3")
                               .arg(valid.message(), header.toString(), m_currentHeader.toString()));
        }
    }
    return header;
}

void IVxConfigurationFile::resetReaderToRoot(QXmlStreamReader& reader, const QString& rootName)
{
    QIODevice* device = reader.device();
    // Nothing is done while the reader is still on the root or has no device.
    if (reader.name() == rootName || !device)
        return;
    // Otherwise the device is rewound to byte 0 and the reader is restarted on it. It then stops
    // at the first start element, which is the root again.
    device->seek(0);
    reader.setDevice(device);
    reader.readNextStartElement();
}

} // namespace config_toolkit
} // namespace nimbar
