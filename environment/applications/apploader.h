#pragma once

#include "environment/installation/nbkcanceltoken.h"

#include <QDir>
#include <QMap>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class AppEnvironment;
class AppInfo;
class Logger;
class QueryAPIErrorList;

// The application step of the environment's load: lets an AppEnvironment
// ask the application's make files, then fills the AppInfo and makes one
// ProjectInfo per project, each scanned for its assets. Ends with exactly
// one appLoadComplete per started load.
class AppLoader : public QObject
{
    Q_OBJECT

public:
    AppLoader(Logger* logger, QueryAPIErrorList* errors, const QMap<QString, QString>* overrides, int64_t timeoutMs,
              std::shared_ptr<AppInfo> appInfo, const QDir& toolsDir, QObject* parent = nullptr);
    ~AppLoader() override;

    // False, without a signal, when the folder has no make file or the
    // query could not start; the outcome may arrive during the call.
    bool load(const QDir& folder, bool cancellable, NbkCancelToken::ptr_t token);
    // Milliseconds make ran in the current load so far.
    int32_t makeTimeMs() const;
    // Whether the last completed build succeeded.
    bool loaded() const { return m_loaded; }
    // The application this loader fills.
    const std::shared_ptr<AppInfo>& appInfo() const { return m_appInfo; }

signals:
    void appLoadComplete(bool success);
    void startStep(int level, QString msg);
    void finishStep(int level, QString msg, bool success);
    void verboseOutput(int level, QString msg);

private:
    void buildApplicationInfo();
    void complete(bool success);

    Logger* m_logger;
    QueryAPIErrorList* m_errors;
    const QMap<QString, QString>* m_overrides;
    std::unique_ptr<AppEnvironment> m_environment;
    std::shared_ptr<AppInfo> m_appInfo;
    int64_t m_timeoutMs;
    QDir m_toolsDir;
    bool m_loaded = false;
    bool m_completed = false;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
