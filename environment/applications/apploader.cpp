/*
 * Drives one application load. It checks for a make file, creates a fresh AppEnvironment for each
 * load, relays that environment's progress signals and, once the answers arrive, fills the shared
 * AppInfo with one ProjectInfo per answered project. dataReady and errorOccurred are connected
 * directly, so an outcome emitted while environment->load is still running is handled at once.
 * complete() lets only the first outcome of a load through as appLoadComplete.
 */
#include "environment/applications/apploader.h"

#include "environment/applications/appenvironment.h"
#include "environment/applications/appinfo.h"
#include "environment/applications/projectinfo.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/errorreporting.h"

#include <QElapsedTimer>
#include <QFileInfo>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

AppLoader::AppLoader(Logger* logger, QueryAPIErrorList* errors, const QMap<QString, QString>* overrides,
                     int64_t timeoutMs, std::shared_ptr<AppInfo> appInfo, const QDir& toolsDir, QObject* parent)
    : QObject(parent)
    , m_logger(logger)
    , m_errors(errors)
    , m_overrides(overrides)
    , m_appInfo(std::move(appInfo))
    , m_timeoutMs(timeoutMs)
    , m_toolsDir(toolsDir)
{ }

AppLoader::~AppLoader() = default;

bool AppLoader::load(const QDir& folder, bool cancellable, NbkCancelToken::ptr_t token)
{
    // Either spelling of the make file is accepted.
    if (!QFileInfo::exists(folder.filePath(QStringLiteral("Makefile")))
        && !QFileInfo::exists(folder.filePath(QStringLiteral("makefile")))) {
        reportError(m_errors, m_logger,
                    tr("the directory '%1' does not contain the file 'Makefile'").arg(folder.absolutePath()),
                    QueryAPIError::SeverityError, QueryAPIError::SeverityError);
        return false;
    }
    // Cleared so that a new load can report its outcome again after an earlier one completed.
    m_completed = false;
    // Assigning here destroys any environment from an earlier load, and its signal connections go
    // with it.
    m_environment = std::make_unique<AppEnvironment>(m_logger, m_errors, m_timeoutMs, cancellable, std::move(token),
                                                     m_toolsDir);
    AppEnvironment* environment = m_environment.get();
    // Direct connections make buildApplicationInfo or complete run inside environment->load when
    // the answers come from a cache or from overrides.
    connect(environment, &AppEnvironment::dataReady, this, &AppLoader::buildApplicationInfo, Qt::DirectConnection);
    connect(
        environment, &AppEnvironment::errorOccurred, this, [this] { complete(false); }, Qt::DirectConnection);
    connect(environment, &AppEnvironment::startStep, this, &AppLoader::startStep);
    connect(environment, &AppEnvironment::finishStep, this, &AppLoader::finishStep);
    connect(environment, &AppEnvironment::verboseOutput, this, &AppLoader::verboseOutput);
    // A null overrides pointer means the load runs with no overrides.
    const QMap<QString, QString> overrides = m_overrides ? *m_overrides : QMap<QString, QString>();
    if (!environment->load(folder, overrides))
        return false;
    // buildApplicationInfo may already have set this during the call; both take it from the same
    // environment.
    m_appInfo->appDir() = environment->appDir();
    return true;
}

int32_t AppLoader::makeTimeMs() const
{
    // Zero before the first load.
    return m_environment ? m_environment->totalMakeMs() : 0;
}

void AppLoader::complete(bool success)
{
    // One load, one outcome, however many problems its answers had.
    if (m_completed)
        return;
    m_completed = true;
    emit appLoadComplete(success);
}

void AppLoader::buildApplicationInfo()
{
    QElapsedTimer clock;
    clock.start();
    emit startStep(1, tr("creating application information from 'get_app_info' data"));
    AppEnvironment& environment = *m_environment;
    QString toolsDir;
    // Every project must be there and scanned for the build to succeed; a
    // missing one is reported and the others are still built.
    bool success = environment.commonToolsDir(toolsDir);
    if (success) {
        m_appInfo->buildSupport() = environment.buildSupport();
        m_appInfo->setDataVersion(environment.dataVersion());
        m_appInfo->setFlowVersion(environment.flowVersion());
        m_appInfo->setToolsDir(toolsDir);
        m_appInfo->appDir() = environment.appDir();
        const auto& sets = environment.projectSets();
        for (auto it = sets.constBegin(); it != sets.constEnd(); ++it) {
            const QString type = it.value().value(QStringLiteral("NBK_TYPE"));
            // Data version 1 or a COMBINED answer puts the project in the application folder
            // itself. Otherwise the project's key names a subfolder: key "lib" under "/w/app"
            // gives "/w/app/lib".
            const bool combined = m_appInfo->dataVersion() == 1 || type == QLatin1String("COMBINED");
            const QDir folder(combined ? m_appInfo->appDir().absolutePath()
                                       : m_appInfo->appDir().absoluteFilePath(it.key()));
            // A missing folder is reported and skipped; the load fails, but the remaining projects
            // are still built.
            if (!folder.exists()) {
                reportError(m_errors, m_logger,
                            tr("the project directory '%1' does not exist").arg(folder.absolutePath()),
                            QueryAPIError::SeverityError, QueryAPIError::SeverityError);
                success = false;
                continue;
            }
            // The project is added before it is filled, so it stays listed even when its fill or
            // asset scan fails.
            auto project = std::make_shared<ProjectInfo>(m_appInfo, folder, environment.dataVersion(), combined);
            m_appInfo->addProject(project);
            if (!environment.fillProjectInfo(project))
                success = false;
        }
    }
    emit finishStep(1,
                    tr("finished creating application information from 'get_app_info' data (%1 ms)")
                        .arg(clock.elapsed()),
                    success);
    // Recorded before complete() so that a handler of appLoadComplete already sees the result
    // through loaded().
    m_loaded = success;
    complete(success);
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
