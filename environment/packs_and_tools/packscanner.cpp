/*
 * Fills a pack database and a list of external tool folders from the JSON files of the pack
 * registry folders. scanRegistries passes the per-user folder, then the all-users one, to
 * scanDirectory. scanDirectory reads each "*.json" file in name order, skips it on a scanner
 * finding or parse failure, and hands its object to readContentPack when "type" is "content-pack",
 * else to readExternalToolEntry. Problems go through report, which fills the shared error list
 * when there is one and logs. Content packs are deduplicated by feature id against the database,
 * so the first folder and the first file name win.
 */
#include "environment/packs_and_tools/packscanner.h"

#include "environment/errors_and_log/logger.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/errorreporting.h"
#include "environment/installation/jsonscanner.h"
#include "environment/installation/wellknownfolders.h"
#include "environment/packs_and_tools/nimbarrapack.h"
#include "environment/packs_and_tools/nimbarrapackdb.h"
#include "environment/packs_and_tools/toolsrootsearch.h"
#include "environment/platform/regularfile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <stdexcept>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// The context name handed to every readRequiredString call below.
const QString kContext = QStringLiteral("PackScanner");

} // namespace

// Only the pointers are stored; logger, error list and tool folder list may each be null, since
// every use checks them. The pack database is used without a check, so it must be non-null once a
// content pack is read.
PackScanner::PackScanner(Logger* logger, QueryAPIErrorList* errors, std::shared_ptr<NimbarraPackDb> packDb,
                         QStringList* externalToolFolders)
    : m_logger(logger)
    , m_errors(errors)
    , m_packDb(std::move(packDb))
    , m_externalToolFolders(externalToolFolders)
{ }

// One beginMessage/end pair per message; with no logger nothing is written.
void PackScanner::log(int level, const QString& message)
{
    if (!m_logger)
        return;
    m_logger->beginMessage(LogMessage(level, 0)) << message;
    m_logger->end(EndMessage);
}

// The list and the log take separate levels: an unreadable file is a warning in the list but an
// error in the log.
void PackScanner::report(const QString& message, int severity, int logLevel)
{
    if (m_errors)
        m_errors->append(QueryAPIError(severity, message), false);
    log(logLevel, QStringLiteral("PackScanner: ") + message);
}

// The user folder comes first, so on a duplicate feature id its pack wins over the all-users one.
bool PackScanner::scanRegistries()
{
    const struct
    {
        QString override;
        const char* variable;
        QDir folder;
    } registries[] = {
        {userPackDirOverride(), "TEST_CVN_USER_DIR", userPackRegistryDir()},
        {allUsersPackDirOverride(), "TEST_CVN_ALL_DIR", allUsersPackRegistryDir()},
    };
    bool result = true;
    for (const auto& registry : registries) {
        // The folder functions already apply the override; here it is only announced, through
        // qWarning as well, so it shows even without a logger.
        if (!registry.override.isEmpty()) {
            const QString text = QStringLiteral("PackScanner: using the %1 override for the pack registry folder '%2'")
                                     .arg(QLatin1String(registry.variable), registry.override);
            log(QueryAPIError::SeverityWarning, text);
            qWarning("%s", qUtf8Printable(text));
        }
        // The scan comes before && so every folder is read even after a false result.
        result = scanDirectory(registry.folder) && result;
    }
    return result;
}

bool PackScanner::scanDirectory(const QDir& folder)
{
    log(QueryAPIError::SeverityDebug,
        QStringLiteral("PackScanner: scanning directory '") + folder.absolutePath() + QStringLiteral("'"));
    // A missing folder is no failure: it is reported at debug level and the scan goes on.
    if (!folder.exists()) {
        report(QStringLiteral("directory '%1' does not exist").arg(folder.absolutePath()), QueryAPIError::SeverityDebug,
               QueryAPIError::SeverityDebug);
        return true;
    }
    // An unset variable gives an empty text, which matches only an empty feature id, so early
    // access packs are then dropped.
    const QString earlyAccess = qEnvironmentVariable("NBK_ENABLE_EARLY_ACCESS");

    // Sorted by name so that which of two duplicates wins does not depend on
    // the file system's listing order. System entries (FIFOs, devices, broken
    // links) are listed too, so that each is reported as a registry file that
    // cannot be read instead of vanishing without a word.
    const QStringList files = folder.entryList(QStringList {QStringLiteral("*.json")}, QDir::Files | QDir::System,
                                               QDir::Name | QDir::IgnoreCase);
    for (const QString& fileName : files) {
        QFile file(folder.filePath(fileName));
        // A file that will not open is reported and skipped; the rest of the folder is still read.
        if (!openRegularFileForReading(file)) {
            report(QStringLiteral("cannot open registry file '%1' for reading").arg(fileName),
                   QueryAPIError::SeverityWarning, QueryAPIError::SeverityError);
            continue;
        }
        log(QueryAPIError::SeverityDebug,
            QStringLiteral("PackScanner: loading json file '") + fileName + QStringLiteral("'"));
        const QByteArray bytes = file.readAll();
        // Refused before the parser sees them: a repeated member would keep
        // only one of its values (and leak the other).
        const JsonScanner::Finding finding = JsonScanner::scan(bytes);
        if (finding.problem != JsonScanner::Problem::None) {
            report(QStringLiteral("error parsing file '%1' - %2").arg(fileName, JsonScanner::describe(finding)),
                   QueryAPIError::SeverityWarning, QueryAPIError::SeverityError);
            continue;
        }
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
        // A null document means the parse failed; an empty one (an object or array with no
        // members) is refused as well.
        if (document.isNull() || document.isEmpty()) {
            report(QStringLiteral("error parsing file '%1' - %2").arg(fileName, parseError.errorString()),
                   QueryAPIError::SeverityWarning, QueryAPIError::SeverityError);
            continue;
        }
        // A top-level array parses but cannot describe a pack or a tool.
        if (!document.isObject()) {
            report(QStringLiteral("error parsing file '%1' - file does not contain a JSON object").arg(fileName),
                   QueryAPIError::SeverityWarning, QueryAPIError::SeverityError);
            continue;
        }
        const QJsonObject object = document.object();
        // Optional, but a "type" that is not a string is reported like any
        // other bad member; the file is then an external-tool entry.
        QString type;
        // Not required: a file without "type" leaves it empty and goes to readExternalToolEntry.
        readRequiredString(fileName, object, QStringLiteral("type"), type, false, m_errors, m_logger, kContext);
        // The match is exact and case-sensitive; any other value, or none, makes the file an
        // external-tool entry.
        if (type == QLatin1String("content-pack"))
            readContentPack(folder, fileName, object, earlyAccess);
        else
            readExternalToolEntry(folder, fileName, object);
    }
    return true;
}

void PackScanner::readExternalToolEntry(const QDir& folder, const QString& fileName, const QJsonObject& object)
{
    log(QueryAPIError::SeverityDebug,
        QStringLiteral("PackScanner: ") + fileName
            + QStringLiteral(" is not a content pack. It is either missing the 'type' property or it ")
            + QStringLiteral("is not equal to content_pack. Adding to the external tools list."));

    // Relative values are taken from the registry folder: "bin/tool.exe" in "/reg" gives
    // "/reg/bin/tool.exe"; an absolute value stays as it is.
    QStringList startingPoints;
    for (const QString& key : {QStringLiteral("path"), QStringLiteral("exePath")}) {
        QString value;
        if (readRequiredString(fileName, object, key, value, false, m_errors, m_logger, kContext) && !value.isEmpty()) {
            startingPoints.append(folder.absoluteFilePath(value));
        }
    }

    // An "attributes" member that is missing or not an object gives an empty object here, so
    // "tools-root" then cannot be read.
    const QJsonObject attributes = object.value(QStringLiteral("attributes")).toObject();
    QString toolsFolder;
    QString toolsRoot;
    // When "tools-root" is read, it decides alone: an empty value adds no folder and starts no
    // search. Otherwise findToolsRoot looks from the starting points.
    if (readRequiredString(fileName, attributes, QStringLiteral("tools-root"), toolsRoot, false, m_errors, m_logger,
                           kContext)) {
        if (!toolsRoot.isEmpty())
            toolsFolder = QDir::cleanPath(folder.absoluteFilePath(toolsRoot));
    } else {
        toolsFolder = findToolsRoot(startingPoints);
    }

    // Folders are appended as found; the same folder named by two files appears twice.
    if (!toolsFolder.isEmpty() && m_externalToolFolders) {
        m_externalToolFolders->append(toolsFolder);
        log(QueryAPIError::SeverityDebug, QStringLiteral("PackScanner: tool directory: ") + toolsFolder);
    }
}

void PackScanner::readContentPack(const QDir& folder, const QString& fileName, const QJsonObject& object,
                                  const QString& earlyAccess)
{
    // The feature id is read first because the early access filter below needs it.
    NimbarraPack pack;
    bool ok = readRequiredString(fileName, object, QStringLiteral("featureId"), pack.featureId, true, m_errors,
                                 m_logger, kContext);

    const QJsonValue packType
        = object.value(QStringLiteral("attributes")).toObject().value(QStringLiteral("pack-type"));
    // An early access pack is kept only when its feature id equals NBK_ENABLE_EARLY_ACCESS, letter
    // case ignored: "Alpha" passes with "alpha". Others leave with a debug line before any further
    // member is read, so their other problems go unreported.
    if (packType.toString() == QLatin1String("early-access-pack")
        && pack.featureId.compare(earlyAccess, Qt::CaseInsensitive) != 0) {
        log(QueryAPIError::SeverityDebug,
            QStringLiteral("PackScanner: ") + fileName + QStringLiteral(": early access pack '") + pack.featureId
                + QStringLiteral("' does not match ") + QStringLiteral("NBK_ENABLE_EARLY_ACCESS"));
        return;
    }

    // Every member is read even after a failure, so one pass lists all of a file's problems.
    auto readString = [&](const char* key, QString& out) {
        // The read comes first in the && so a false `ok` cannot skip it.
        ok = readRequiredString(fileName, object, QLatin1String(key), out, true, m_errors, m_logger, kContext) && ok;
    };
    QString versionText;
    QString path;
    readString("guid", pack.guid);
    readString("title", pack.title);
    readString("version", versionText);

    const QJsonValue versionNumeric = object.value(QStringLiteral("versionNumeric"));
    if (versionNumeric.isUndefined()) {
        report(QStringLiteral("error parsing file '%1' - missing required property '%2'")
                   .arg(fileName, QStringLiteral("versionNumeric")),
               QueryAPIError::SeverityWarning, QueryAPIError::SeverityError);
        ok = false;
    } else if (!versionNumeric.isDouble()) {
        report(QStringLiteral("error parsing file '%1' - required property '%2' is not an integer")
                   .arg(fileName, QStringLiteral("versionNumeric")),
               QueryAPIError::SeverityWarning, QueryAPIError::SeverityError);
        ok = false;
    } else {
        pack.versionNumeric = versionNumeric.toInt(0);
    }

    readString("path", path);
    readString("tags", pack.tags);
    readString("description", pack.description);
    readString("exePath", pack.exePath);
    readString("toolImage", pack.toolImage);
    readString("uninstallPath", pack.uninstallPath);
    readString("help", pack.help);
    readString("licenses", pack.licenses);
    readString("release", pack.release);

    // Optional, but one present that is not an object fails the pack.
    const auto attributes = object.constFind(QStringLiteral("attributes"));
    if (attributes != object.constEnd()) {
        if (attributes.value().isObject()) {
            pack.attributes = attributes.value().toObject();
        } else {
            report(QStringLiteral("error parsing file '%1' - required property '%2' is not a JSON value")
                       .arg(fileName, QStringLiteral("attributes")),
                   QueryAPIError::SeverityWarning, QueryAPIError::SeverityError);
            ok = false;
        }
    }
    // The version and path checks run only for a pack whose members all read well.
    if (!ok)
        return;

    // A text the Version type rejects throws; the pack is reported and dropped.
    try {
        pack.version = Version(versionText);
    } catch (const std::runtime_error& e) {
        report(QStringLiteral(
                   "error parsing file '%1' - the version property value '%2' is not a valid version value - %3")
                   .arg(fileName, versionText, QString::fromUtf8(e.what())),
               QueryAPIError::SeverityWarning, QueryAPIError::SeverityError);
        return;
    }

    // Resolved and cleaned against the registry folder: "/reg" with "../packs/a/" gives
    // "/packs/a".
    const QString location = QDir::cleanPath(folder.absoluteFilePath(path));
    // The location must be an existing folder; a plain file or a missing path drops the pack.
    if (!QFileInfo(location).isDir()) {
        report(QStringLiteral("error parsing file '%1': the path '%2' does not exist").arg(fileName, location),
               QueryAPIError::SeverityWarning, QueryAPIError::SeverityError);
        return;
    }
    pack.location = QDir(location);

    // Feature ids compare exactly, so two differing only in letter case are both kept; the later
    // of two equal ones is reported at info level and dropped.
    if (const auto previous = m_packDb->packByFeatureId(pack.featureId)) {
        report(
            QStringLiteral("found pack guid='%1' featureid '%2' in two locations, pack ignored, previous location '%3'")
                .arg(pack.guid, pack.featureId, previous->location.absolutePath()),
            QueryAPIError::SeverityInfo, QueryAPIError::SeverityError);
        return;
    }
    // The database keeps its own copy; `pack` goes out of scope here.
    m_packDb->addPack(pack);
    log(QueryAPIError::SeverityInfo,
        QStringLiteral("PackScanner: ") + fileName + QStringLiteral(": added pack '") + pack.title
            + QStringLiteral("' at location ") + location);
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
