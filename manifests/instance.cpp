/*
 * Fills an Instance from a folder on disk. load records the folder, reads the version from a
 * version file when one exists, then reads props.json and takes its core.version only when no
 * version file was found. Each problem is appended to the caller's list when one is given, and
 * only problems with props.json make load return false.
 */
#include "manifests/instance.h"

#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/jsonscanner.h"
#include "environment/platform/regularfile.h"
#include "environment/versions/versionfiles.h"
#include "projects/boundedread.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

void appendError(QueryAPIErrorList* errors, int severity, const QString& text)
{
    // A null list or an empty message is dropped, so callers pass either without checking.
    if (errors && !text.isEmpty())
        errors->append(QueryAPIError(severity, text), false);
}

} // namespace

Instance::Instance() = default;

QVariant Instance::emptyValue() const
{
    return QVariant();
}

Instance::~Instance() = default;

void Instance::copyFrom(const Instance& other)
{
    m_directoryPath = other.m_directoryPath;
    m_version = other.m_version;
    m_properties = other.m_properties;
}

bool Instance::load(QueryAPIErrorList* errors, const QDir& directory)
{
    m_directoryPath = directory.path();
    const bool versionFile = QFileInfo(directory.filePath(QStringLiteral("version.xml"))).isFile()
        || QFileInfo(directory.filePath(QStringLiteral("version.txt"))).isFile();
    if (versionFile)
        readInstanceVersion(errors, directory);
    // props.json supplies the version only when no version file exists; a version file that exists
    // but cannot be read still blocks it.
    return readMiddlewareProperties(errors, directory, !versionFile);
}

void Instance::readInstanceVersion(QueryAPIErrorList* errors, const QDir& directory)
{
    QString error;
    const QString xml = directory.filePath(QStringLiteral("version.xml"));
    // version.xml wins: when it exists, version.txt is never read, even if the XML fails. An XML
    // failure is only a warning, while a text failure is an error.
    if (QFileInfo(xml).isFile()) {
        if (!readVersionFromXmlFile(xml, m_version, error))
            appendError(errors, QueryAPIError::SeverityWarning, error);
        return;
    }
    const QString text = directory.filePath(QStringLiteral("version.txt"));
    if (QFileInfo(text).isFile() && !readVersionFromTextFile(text, m_version, error))
        appendError(errors, QueryAPIError::SeverityError, error);
}

bool Instance::readMiddlewareProperties(QueryAPIErrorList* errors, const QDir& directory, bool takeVersion)
{
    const QString path = directory.absoluteFilePath(QStringLiteral("props.json"));
    const QFileInfo info(path);
    // A dangling link fails exists() but isSymLink() still holds, so opening it is still tried and
    // reported; only a file that is absent in both senses counts as no properties.
    if (!info.exists() && !info.isSymLink())
        return true;

    QString message;
    QFile file(path);
    QByteArray bytes;
    if (!openRegularFileForReading(file)) {
        message = QStringLiteral("cannot open middleware property file '%1'").arg(path);
    } else if (!readBoundedBytes(file, kMaxPropsJsonBytes, bytes)) {
        // A file of any size (a sparse one costs nothing on disk) is not read whole.
        message = QStringLiteral("File %1 is larger than %2 bytes.").arg(path).arg(kMaxPropsJsonBytes);
    } else {
        const QString prefix = QStringLiteral("cannot parse middleware property file '%1' - ").arg(path);
        // Refused before Qt's parser, which keeps one of two values of a
        // repeated member and leaks the other.
        const JsonScanner::Finding finding = JsonScanner::scan(bytes);
        QJsonParseError parseError;
        // The parser runs only when the scanner finds nothing, so parseError is read only after it
        // has been filled.
        const QJsonDocument document = finding.problem == JsonScanner::Problem::None
            ? QJsonDocument::fromJson(bytes, &parseError)
            : QJsonDocument();
        if (finding.problem != JsonScanner::Problem::None) {
            message = prefix + JsonScanner::describe(finding);
        } else if (document.isNull() || document.isEmpty()) {
            message = prefix + parseError.errorString();
        } else if (!document.isObject()) {
            message = prefix + QStringLiteral("file does not contain a JSON object");
        } else {
            const QJsonObject object = document.object();
            // Every top-level member is kept, "core" included; existing keys are overwritten, so a
            // second load merges into the first.
            for (auto it = object.begin(); it != object.end(); ++it)
                m_properties.insert(it.key(), it.value());
            const QJsonValue core = object.value(QStringLiteral("core"));
            const QJsonValue version = core.toObject().value(QStringLiteral("version"));
            // Other shapes of core are ignored silently. A Version constructor that throws becomes
            // a parse error and leaves m_version unchanged.
            if (takeVersion && core.isObject() && version.isString()) {
                try {
                    m_version = Version(version.toString());
                } catch (const std::exception&) {
                    message = prefix
                        + QStringLiteral("property 'core.version' is not valid - '%1'").arg(version.toString());
                }
            }
        }
    }
    // Properties already stored are kept even when the version fails, although load then returns
    // false.
    if (message.isEmpty())
        return true;
    appendError(errors, QueryAPIError::SeverityError, message);
    return false;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
