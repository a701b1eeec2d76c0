#pragma once

#include "environment/packs_and_tools/toolorigin.h"

#include <QDir>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <memory>

class QFileInfo;
class QJsonValue;

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class INimbarraPackDb;
class Logger;
class Program;
class QueryAPIErrorList;
class Tool;
class ToolDb;

// Reads tool description files ("props.json", listed by "nbkprops.json" in
// external-tool folders) into the tool database for the TOOLS load step.
// Every problem goes to the error list and the log; a faulty file discards
// only its own tool. Everything it holds is borrowed from the environment.
// The folder walk is in toolscanner.cpp, the reading of one props file
// (processTool and everything below it) in propsfilereader.cpp.
class ToolScanner
{
public:
    ToolScanner(Logger* logger, QueryAPIErrorList* errors, std::shared_ptr<ToolDb> toolDb);

    // The step's whole scan, in this order: the tools folder (kind 0, with
    // `toolsVersion`), the "tools" folder of every pack (kind 1) and every
    // external-tool folder (kind 2). Every folder is scanned even when an
    // earlier one held a faulty props file, so one broken tool description
    // cannot hide all the others. True when every props file read cleanly;
    // either way the database holds every tool that could be read.
    bool scanInstallation(const QDir& toolsDir, const Version& toolsVersion, const INimbarraPackDb* packDb,
                          const QStringList& externalToolFolders);

    // Scans one folder: for kinds 0 and 1 the "props.json" of every direct
    // sub-folder, for kind 2 the files its "nbkprops.json" lists or else its
    // own "props.json". True when every props file found was read without
    // failure; with `keepPartial` the good tools are added even then.
    bool scanToolsDirectory(const QDir& folder, const ToolOrigin& origin, bool keepPartial, int32_t kind);

    // The absolute paths an "nbkprops.json" lists; empty after a reported problem.
    QStringList readPropFiles(const QString& path);

    // Reads one props file and appends its tool to `found`. True also when
    // the file does not exist (a folder that is not a tool).
    bool processTool(const QString& propsFile, const ToolOrigin& origin, QVector<std::shared_ptr<Tool>>& found);

    // The file's top-level object, or an empty object after a reported problem.
    QJsonObject readPropsFile(const QFileInfo& file);

private:
    std::shared_ptr<Tool> readCore(const QString& path, const QJsonObject& object, const ToolOrigin& origin);
    bool readOptional(const QString& path, const QJsonObject& opt, const std::shared_ptr<Tool>& tool);
    bool readToolSection(const QString& path, const QJsonObject& opt, const std::shared_ptr<Tool>& tool);
    bool readProps(const QString& path, const QJsonObject& opt, const std::shared_ptr<Tool>& tool);
    bool readPrograms(const QString& path, const QJsonObject& opt, const std::shared_ptr<Tool>& tool);
    bool readProgram(const QString& path, const QJsonObject& object, const QString& context,
                     const std::shared_ptr<Tool>& tool);
    bool readCodeGenerators(const QString& path, const QJsonObject& object, const QString& context, Program& program);
    bool readCompat(const QString& path, const QJsonObject& object, const QString& context, Program& program);
    void checkProgramFile(const QString& path, const Tool& tool, const Program& program, const QString& property,
                          const QString& value);

    bool readRequiredString(const QString& path, const QJsonObject& object, const QString& context, const QString& key,
                            QString& out);
    bool readStringArray(const QString& path, const QJsonObject& object, const QString& context, const QString& key,
                         QStringList& out);
    bool readPlatformValue(const QString& path, const QJsonObject& object, const QString& section, const QString& key,
                           QMap<QString, QJsonValue>& out);

    void addTools(const QVector<std::shared_ptr<Tool>>& tools);
    void report(const QString& message, int severity);
    void log(int level, const QString& message);

    Logger* m_logger;
    QueryAPIErrorList* m_errors;
    std::shared_ptr<ToolDb> m_toolDb;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
