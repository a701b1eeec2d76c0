#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

#include <memory>

class QJsonObject;

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class Logger;
class NimbarraPackDb;
class QueryAPIErrorList;

// Reads the pack registry folders for the NBK_PACKS load step. Content packs
// go to the pack database; every other registry file names an external
// tools folder, which is appended to the environment's list. Problems go
// to the error list and the log only: a bad file is skipped, never fatal.
// Everything it holds is borrowed from the environment object.
class PackScanner
{
public:
    PackScanner(Logger* logger, QueryAPIErrorList* errors, std::shared_ptr<NimbarraPackDb> packDb,
                QStringList* externalToolFolders);

    // Scans one registry folder; always true.
    bool scanDirectory(const QDir& folder);

    // The step's scan: the per-user registry folder, then the all-users one.
    // A folder taken from a test override is logged at WARNING first, so a
    // support log shows that the installation was redirected.
    bool scanRegistries();

private:
    void readExternalToolEntry(const QDir& folder, const QString& fileName, const QJsonObject& object);
    void readContentPack(const QDir& folder, const QString& fileName, const QJsonObject& object,
                         const QString& earlyAccess);
    void report(const QString& message, int severity, int logLevel);
    void log(int level, const QString& message);

    Logger* m_logger;
    QueryAPIErrorList* m_errors;
    std::shared_ptr<NimbarraPackDb> m_packDb;
    QStringList* m_externalToolFolders;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
