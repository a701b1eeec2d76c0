/*
 * Walks the folders that may hold tool descriptions and feeds the tools it finds into the shared
 * ToolDb. scanInstallation visits the tools folder, then each pack's "tools" folder, then each
 * external folder. scanToolsDirectory turns one folder into a list of props-file paths, has
 * processTool read each one, and passes the batch to addTools. ToolDb::addTool keeps the first of
 * equal versions and refuses external replacements of tools-folder tools, so this visiting order
 * decides which tool wins an id. Problems go through report, which writes to the error list and
 * the log; either of them may be null.
 */
#include "environment/packs_and_tools/toolscanner.h"

#include "environment/errors_and_log/logger.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/jsoncomments.h"
#include "environment/installation/jsonscanner.h"
#include "environment/packs_and_tools/inimbarrapackdb.h"
#include "environment/packs_and_tools/nimbarrapack.h"
#include "environment/packs_and_tools/program.h"
#include "environment/packs_and_tools/tool.h"
#include "environment/packs_and_tools/tooldb.h"
#include "environment/platform/regularfile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

const QString kPropsFile = QStringLiteral("props.json");
const QString kPropsListFile = QStringLiteral("nbkprops.json");

// Renders a JSON value for an error message: arrays and objects as compact JSON, null as "null",
// and scalars through QVariant, so true becomes "true" and a string appears without quotes.
QString valueText(const QJsonValue& value)
{
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isNull())
        return QStringLiteral("null");
    return value.toVariant().toString();
}

} // namespace

ToolScanner::ToolScanner(Logger* logger, QueryAPIErrorList* errors, std::shared_ptr<ToolDb> toolDb)
    : m_logger(logger)
    , m_errors(errors)
    , m_toolDb(std::move(toolDb))
{ }

void ToolScanner::log(int level, const QString& message)
{
    // Without a logger, messages are dropped; report still fills the error list.
    if (!m_logger)
        return;
    m_logger->beginMessage(LogMessage(level, 0)) << message;
    m_logger->end(EndMessage);
}

void ToolScanner::report(const QString& message, int severity)
{
    // The severity doubles as the log level, so each problem is both collected and logged.
    if (m_errors)
        m_errors->append(QueryAPIError(severity, message), false);
    log(severity, message);
}

bool ToolScanner::scanInstallation(const QDir& toolsDir, const Version& toolsVersion, const INimbarraPackDb* packDb,
                                   const QStringList& externalToolFolders)
{
    ToolOrigin origin;
    origin.version = toolsVersion;
    origin.kind = ToolOrigin::ToolsFolder;
    // The tools folder goes first, so its tools are in the database before any external tool with
    // the same id arrives and is refused.
    bool result = scanToolsDirectory(toolsDir, origin, true, ToolOrigin::ToolsFolder);

    if (packDb) {
        for (const auto& pack : packDb->packs()) {
            ToolOrigin packOrigin;
            packOrigin.name = pack->title;
            packOrigin.version = pack->version;
            packOrigin.guid = pack->guid;
            packOrigin.kind = ToolOrigin::Pack;
            // The scan is the left operand of &&, so it runs even when result is already false;
            // swapping the operands would skip every folder after the first failure.
            result = scanToolsDirectory(QDir(pack->location.filePath(QStringLiteral("tools"))), packOrigin, true,
                                        ToolOrigin::Pack)
                && result;
        }
    }

    ToolOrigin external;
    external.version = Version(QStringLiteral("0"));
    external.kind = ToolOrigin::External;
    for (const QString& folder : externalToolFolders)
        result = scanToolsDirectory(QDir(folder), external, true, ToolOrigin::External) && result;
    return result;
}

bool ToolScanner::scanToolsDirectory(const QDir& folder, const ToolOrigin& origin, bool keepPartial, int32_t kind)
{
    log(QueryAPIError::SeverityInfo,
        QStringLiteral("ToolScanner: scanning tools directory '") + folder.absolutePath() + QStringLiteral("'"));

    QStringList propsFiles;
    // The kind argument, not origin.kind, picks the layout; every caller here passes the same
    // value for both.
    if (kind == ToolOrigin::External) {
        const QString list = folder.absoluteFilePath(kPropsListFile);
        // Anything of that name but a folder is the list, so that a list that
        // cannot be read (a FIFO, a device) is reported, not passed over.
        const QFileInfo listInfo(list);
        if (listInfo.exists() && !listInfo.isDir())
            propsFiles = readPropFiles(list);
        else
            propsFiles.append(folder.absolutePath() + QLatin1Char('/') + kPropsFile);
    } else {
        // Sorted by name so that which of two equal versions wins does not
        // depend on the file system's listing order.
        const QStringList subFolders
            = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
        for (const QString& name : subFolders)
            propsFiles.append(folder.absoluteFilePath(name) + QLatin1Char('/') + kPropsFile);
    }

    QVector<std::shared_ptr<Tool>> found;
    bool result = true;
    // Every path is processed even after a failure, because the call stays on the left of &&.
    for (const QString& path : qAsConst(propsFiles))
        result = processTool(path, origin, found) && result;

    // With keepPartial false, one failing props file keeps the whole folder's tools out of the
    // database; scanInstallation always passes true.
    if (result || keepPartial)
        addTools(found);
    return result;
}

void ToolScanner::addTools(const QVector<std::shared_ptr<Tool>>& tools)
{
    for (const auto& tool : tools) {
        // This is looked up before adding, because on Refused the database keeps this tools-folder
        // tool, and the warning reports its version and folder.
        const std::shared_ptr<const Tool> kept = m_toolDb->toolById(tool->id());
        // Added, Replaced and Dropped pass silently; only a refused external tool is reported.
        if (m_toolDb->addTool(tool) != ToolDb::AddResult::Refused)
            continue;
        report(QStringLiteral("ToolsScanner: tool '%1' version %2 in the external tools folder '%3' does not "
                              "replace version %4 in the tools folder '%5'; the external tool is ignored")
                   .arg(tool->id(), tool->version().text(true), tool->directory().absolutePath(),
                        kept->version().text(true), kept->directory().absolutePath()),
               QueryAPIError::SeverityWarning);
    }
}

QStringList ToolScanner::readPropFiles(const QString& path)
{
    QFile file(path);
    // Each failure below is reported and returns an empty list, so the folder contributes no props
    // files.
    if (!openRegularFileForReading(file)) {
        report(QStringLiteral("ToolsScanner: cannot open nbkprops file '%1' for reading. The exeternal directory "
                              "is being skipped.")
                   .arg(path),
               QueryAPIError::SeverityError);
        return QStringList();
    }
    // Line comments are stripped first, so both the JsonScanner check and Qt's parser see the same
    // comment-free bytes.
    const QByteArray bytes = stripLineComments(file.readAll());
    const JsonScanner::Finding finding = JsonScanner::scan(bytes);
    if (finding.problem != JsonScanner::Problem::None) {
        report(
            QStringLiteral("ToolsScanner: cannot parse props file '%1' - %2, tool/configurator not added to database")
                .arg(path, JsonScanner::describe(finding)),
            QueryAPIError::SeverityError);
        return QStringList();
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (document.isNull() || document.isEmpty()) {
        report(
            QStringLiteral("ToolsScanner: cannot parse props file '%1' - %2, tool/configurator not added to database")
                .arg(path, parseError.errorString()),
            QueryAPIError::SeverityError);
        return QStringList();
    }
    // A top-level array parses but has no prop_files to read.
    if (!document.isObject()) {
        report(QStringLiteral("ToolsScanner: props file '%1' contains a JSON array and not a JSON object, "
                              "tool/configurator not added to database")
                   .arg(path),
               QueryAPIError::SeverityError);
        return QStringList();
    }
    const QJsonValue files = document.object().value(QStringLiteral("prop_files"));
    if (!files.isArray()) {
        report(QStringLiteral("ToolsScanner: the props file '%1' either does not contain a prop_files property or "
                              "that property is not an array. No tools from this file will be added to the database.")
                   .arg(path),
               QueryAPIError::SeverityError);
        return QStringList();
    }
    const QDir base = QFileInfo(path).absoluteDir();
    QStringList result;
    for (const QJsonValue& entry : files.toArray()) {
        // A non-string entry is reported and skipped; the other entries are still returned.
        if (!entry.isString()) {
            report(QStringLiteral("ToolsScanner: the props file '%1' contains a non-string value '%2' in the "
                                  "prop_files property")
                       .arg(path, valueText(entry)),
                   QueryAPIError::SeverityError);
            continue;
        }
        // Entries are resolved against the list file's folder and cleaned: with the list at
        // /x/ext/nbkprops.json, "../a/props.json" becomes /x/a/props.json.
        result.append(QDir::cleanPath(base.absoluteFilePath(entry.toString())));
    }
    return result;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
