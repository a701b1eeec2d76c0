#pragma once

#include "configurator_core/values/vxerror.h"
#include "configurator_core/values/vxresult.h"
#include "configurator_core/values/vxversion.h"
#include "xml_documents/vxconfigurationfileheader.h"
#include "xml_documents/vxconfigurationfilesectiontable.h"

#include <QByteArray>
#include <QFileInfo>
#include <QString>

#include <memory>
#include <vector>

class QXmlStreamAttributes;
class QXmlStreamReader;
class QXmlStreamWriter;

namespace nimbar {
namespace config_toolkit {

// Base of the toolkit's configuration documents. The static checks decide
// whether a configuration file may be opened by the running tools and what
// the user is told about it; the configuration-file manager applies them to
// every configurator's files.
//
// An XML configuration document is a root element with the attributes of the
// tools that last saved it, and child elements that are sections, read and
// written by the section objects the concrete class supplies. The base class
// checks the root against the running tools, hands each child to its section
// by name, lets the concrete class convert sections of another format, and
// writes the document back, touching the file only when its content changes.
// Not a QObject; used on one thread.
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

    // The sections are added in order; one whose name is taken is dropped.
    IVxConfigurationFile(const QFileInfo& file, const std::vector<VxConfigurationFileSectionPtr>& sections,
                         const VxConfigurationFileHeader& current);
    virtual ~IVxConfigurationFile();

    IVxConfigurationFile(const IVxConfigurationFile&) = delete;
    IVxConfigurationFile& operator=(const IVxConfigurationFile&) = delete;

    // Reads the document file (a regular file of at most 64 MiB), with
    // validateDocument when validate is set. A document that declares
    // entities is refused before it is read ("<file>(<line>,<column>): entity
    // declarations are not accepted"); the documents written here never do.
    VxError load(bool validate);
    // Reads the document from memory, without validateDocument; entity
    // declarations are refused as by load.
    VxError loadFromData(const QByteArray& data);
    // Writes toXml to the file unless it already holds it; the file is
    // replaced whole or left as it was. When written, the file header becomes
    // the current header.
    VxError save();
    // save under another file; on failure the previous file is kept.
    VxError saveAs(const QFileInfo& file);
    // The document as written by the running tools.
    QByteArray toXml();

    // The file-type, label and format checks, stopping at the first failure.
    static VxError checkCompatibility(const VxConfigurationFileHeader& file, const VxConfigurationFileHeader& current,
                                      bool suffixAccepted);
    // The static checks on the file header against the current header; text
    // is always assigned and the result says whether it holds a warning.
    bool codeGenerationVersionWarning(QString& text) const;
    bool olderFormatWarning(QString& text) const;

    const VxConfigurationFileHeader& fileHeader() const { return m_fileHeader; }
    const VxConfigurationFileHeader& currentHeader() const { return m_currentHeader; }
    const QFileInfo& fileInfo() const { return m_file; }
    // The section of that name, or null.
    VxConfigurationFileSectionPtr section(const QString& name) const { return m_sections.section(name); }

    // The sections expected in a file of that format.
    virtual std::vector<VxConfigurationFileSectionPtr> sections(int formatVersion) = 0;
    // Checks the document file (for instance against its schema).
    virtual VxError validateDocument(int formatVersion, const QString& namespaceUri) = 0;
    // "Configuration".
    virtual QString rootElementName(int formatVersion);
    // Empty, or the current header's suffix ignoring case.
    virtual bool isSuffixAccepted(const QString& suffix);
    // When the format versions differ.
    virtual bool isFormatConversionNeeded(const VxConfigurationFileHeader& file,
                                          const VxConfigurationFileHeader& current);
    // Called after all sections of a file that needs conversion were read.
    virtual VxConfigurationFileSectionTable convertSections(int fileFormatVersion,
                                                            const VxConfigurationFileSectionTable& sections);
    // "app", "formatVersion", "lastSavedWith", "lastSavedWithVersion" (without
    // build part) and, when not empty, "toolsPackage" of the current header.
    virtual void writeHeaderAttributes(QXmlStreamWriter& writer);
    // The major part of the version in "formatVersion".
    virtual VxResult<int> readFormatVersion(QXmlStreamReader& reader);
    virtual VxResult<QString> readApplicationLabel(int formatVersion, const QXmlStreamAttributes& attributes);
    // These three may move the reader; it is put back on the root afterwards.
    virtual VxResult<QString> readLastSavedWith(int formatVersion, QXmlStreamReader& reader);
    virtual VxResult<VxVersion> readLastSavedWithVersion(int formatVersion, QXmlStreamReader& reader);
    virtual VxResult<QString> readToolsPackage(int formatVersion, QXmlStreamReader& reader);
    virtual void readRootAttributes(int formatVersion, const QXmlStreamAttributes& attributes);

protected:
    VxError read(QXmlStreamReader& reader, bool validate);
    VxResult<VxConfigurationFileHeader> readHeader(QXmlStreamReader& reader, bool validate);
    // Puts a reader that left the root element back on it (through its device).
    static void resetReaderToRoot(QXmlStreamReader& reader, const QString& rootName);

private:
    void readSections(QXmlStreamReader& reader, int formatVersion);

    VxConfigurationFileHeader m_fileHeader;
    VxConfigurationFileHeader m_currentHeader;
    VxConfigurationFileSectionTable m_sections;
    QFileInfo m_file;
};

} // namespace config_toolkit
} // namespace nimbar
