#pragma once

#include "environment/applications/appprojectdataset.h"
#include "environment/installation/nbkcanceltoken.h"
#include "environment/programs/runner.h"

#include <QDir>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class Logger;
class ProjectInfo;
class QueryAPIErrorList;

// Asks an application's make files what the application is: runs
// "make get_app_info" through the installation's bash in the application
// folder and then in each project folder (or reuses a fresh ".nbkqueryapi"
// cache there), checks each answer and keeps it per project. The outcome of
// one load is either dataReady or one errorOccurred; every problem is also
// in the error list. Afterwards commonToolsDir and fillProjectInfo turn the
// answers into the application's tools folder and its ProjectInfo records.
//
// Make runs bounded: by the time-out given at construction and by 16 MiB of
// output per channel; either limit ends it with its whole process group.
class AppEnvironment : public QObject
{
    Q_OBJECT

public:
    // Output make may write on one channel before it is stopped.
    static constexpr qint64 kOutputLimitBytes = 16 * 1024 * 1024;

    // `cancelToken` may be null (a token of its own is made).
    AppEnvironment(Logger* logger, QueryAPIErrorList* errors, int64_t timeoutMs, bool cancellable,
                   NbkCancelToken::ptr_t cancelToken, const QDir& toolsDir);
    ~AppEnvironment() override;

    // Starts the query of the application in `folder`; false when it could
    // not start (no signal then). The outcome may arrive before this returns
    // (cached answers, answers given as overrides): connect queued to wait.
    bool load(const QDir& folder, const QMap<QString, QString>& overrides);

    // The tools folder named by every project's answer; false when a project
    // names none or two disagree.
    bool commonToolsDir(QString& toolsDir);
    // Fills `project` from its answer and runs its asset scan.
    bool fillProjectInfo(const std::shared_ptr<ProjectInfo>& project);

    const QMap<QString, AppProjectDataSet>& projectSets() const { return m_projectSets; }
    int32_t dataVersion() const { return m_dataVersion; }
    int32_t flowVersion() const { return m_flowVersion; }
    const QDir& appDir() const { return m_appDir; }
    const QString& buildSupport() const { return m_buildSupport; }
    int32_t totalMakeMs() const { return m_totalMakeMs; }
    QString projectValue(const QString& project, const QString& name) const;
    bool projectHasValue(const QString& project, const QString& name) const;

    static bool isApplicationData(const QMap<QString, QString>& answer);
    static bool hasBlankTargetDevice(const QMap<QString, QString>& answer);
    static QString newestToolsFolder(const QStringList& names);

    // The make files the cache file `cacheFile` depends on: the folder's
    // makefile and Makefile, its BSPs' bsp.mk, and what they include, in
    // the order found, each file once.
    static QStringList makefileDependencies(const QString& cacheFile);
    static QStringList includedMakefiles(const QString& makefile);
    static QStringList bspMakefiles(const QString& folder);
    static bool isCacheFresh(const QString& cacheFile, const QStringList& makefiles);
    static bool isCacheUsable(const AppProjectDataSet& set, const QMap<QString, QString>& overrides);
    static bool onlyMakeOverrides(const QMap<QString, QString>& overrides);

signals:
    void dataReady();
    void errorOccurred();
    void startStep(int level, QString msg);
    void finishStep(int level, QString msg, bool success);
    void verboseOutput(int level, QString msg);

private:
    using Completion = std::function<void(bool, const QMap<QString, QString>&)>;

    bool startQuery(const QDir& folder, const Completion& completion, const QMap<QString, QString>& overrides);
    void runMake(const QStringList& arguments, const QDir& folder);
    void onMakeFinished(bool success);
    void onMakeData(bool success, const QMap<QString, QString>& answer);
    void processData(const QDir& folder, const QMap<QString, QString>& answer);
    void handleApplicationData(const QDir& folder, const AppProjectDataSet& set);
    bool handleProjectData(const QDir& folder, const AppProjectDataSet& set);
    void reportIncomplete(const QString& where, const QStringList& names);
    void processNextProject();
    // Reports `message` as an ERROR to the list and the log.
    void reportError(const QString& message, int logLevel);
    // One load, one outcome: errorOccurred at most once.
    void fail();
    QString projectFolderOf(const QString& name) const;

    Logger* m_logger;
    QueryAPIErrorList* m_errors;
    QMap<QString, AppProjectDataSet> m_projectSets;
    int32_t m_dataVersion = 0;
    int32_t m_flowVersion = 1;
    int64_t m_timeoutMs;
    Completion m_completion;
    QStringList m_pendingProjects;
    QDir m_appDir;
    QDir m_runDir;
    Runner m_runner;
    int32_t m_totalMakeMs = 0;
    int64_t m_runStartNs = 0;
    QMap<QString, QString> m_overrides;
    QString m_buildSupport;
    bool m_cancellable;
    NbkCancelToken::ptr_t m_cancelToken;
    QDir m_toolsDir;
    bool m_failed = false;
    bool m_ready = false;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
