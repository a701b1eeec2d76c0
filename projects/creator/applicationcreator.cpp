/*
 * Creates a new application folder from a template source and a BSP source, then brings each of
 * its projects up to date through a change manager. A createApplication overload checks the start
 * and builds both sources, and startCreation acquires the template. After that, appAcquired
 * reloads the environment's application info, appLoaded queues the project names, and
 * processNextProject and commitDone take them one at a time until finishCreation emits
 * applicationCreated exactly once. Because these steps run from signals, they share their progress
 * through mState, mPendingProjects, mProjectChangeMgr and the two saved data-load connections. In
 * synchronous mode startCreation waits in a local event loop for that signal, while
 * loadAppStructure is a separate path that reports appStructureReady.
 */
#include "projects/creator/applicationcreator.h"

#include "assets/assetmgr.h"
#include "assets/assetrequest.h"
#include "assets/sources/appsourcefolder.h"
#include "assets/sources/appsourcegit.h"
#include "assets/sources/bspsourcefolder.h"
#include "assets/sources/bspsourcegit.h"
#include "environment/applications/appenvironment.h"
#include "environment/applications/appinfo.h"
#include "environment/applications/projectinfo.h"
#include "environment/errors_and_log/logger.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/contentfolders.h"
#include "environment/installation/foldertrees.h"
#include "environment/installation/inimbarraenv.h"
#include "environment/platform/rawentries.h"
#include "projects/changes/projectchangemgr.h"
#include "projects/relativepaths.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// The environment's application information, null when it holds none (it
// may be flushed while a creation waits between its projects).
std::shared_ptr<const AppInfo> loadedAppInfo(const INimbarraEnv* env)
{
    // Any exception counts as "no info", so callers fall back to an empty project list or to
    // mAppDir instead of failing.
    try {
        return env->appInfo();
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace

// A missing cancel token is replaced by a fresh one, so later isCanceled() and acquire calls never
// see null; mState starts as Idle from its default initializer.
ApplicationCreator::ApplicationCreator(Logger* logger, QueryAPIErrorList* errors, INimbarraEnv* env,
                                       std::shared_ptr<GitJobMgr> gitJobMgr, bool synchronous,
                                       NbkCancelToken::ptr_t cancelToken, int verbosity, const QDir& lcsDir)
    : mErrors(errors)
    , mLogger(logger)
    , mAppDir(QString())
    , mEnv(env)
    , mGitJobMgr(std::move(gitJobMgr))
    , mSynchronous(synchronous)
    , mCancelToken(cancelToken ? std::move(cancelToken) : std::make_shared<NbkCancelToken>())
    , mVerbosity(verbosity)
    , mLcsDir(lcsDir)
{ }

ApplicationCreator::~ApplicationCreator() = default;

// Errors go only into the list. With no list they are recorded nowhere, and finishCreation then
// counts zero errors.
void ApplicationCreator::reportError(const QString& text)
{
    if (mErrors)
        mErrors->append(QueryAPIError(QueryAPIError::SeverityError, text), false);
}

bool ApplicationCreator::checkStart(const QDir& targetDir, const QString& appName)
{
    // Creating is set by startCreation and only finishCreation changes it, so a call made in
    // between is refused before any folder or source is touched.
    if (mState == Creating) {
        reportError(QStringLiteral("Unable to create application because an application is already being created"));
        return false;
    }
    // The name becomes one folder below the target folder, nothing else.
    if (!isPlainName(appName)) {
        reportError(QStringLiteral("'%1' cannot be used as the name of an application folder.").arg(appName));
        return false;
    }
    // The template is copied over what is there and the creation then
    // empties folders of it (libs, launch configurations): only a new or
    // empty folder takes an application, and a name no QDir listing shows
    // keeps a folder from being empty.
    const QString path = targetDir.absoluteFilePath(appName);
    const QFileInfo folder(path);
    // QFileInfo::exists follows links, so a dangling link would look absent; the isSymLink test
    // keeps such a name from passing as a free folder.
    if ((folder.exists() || folder.isSymLink())
        && !isEmptyFolder(QFile::encodeName(path), QDir::AllEntries | QDir::Hidden | QDir::System)) {
        reportError(QStringLiteral("The application folder %1 already exists and is not empty.").arg(path));
        return false;
    }
    return true;
}

std::shared_ptr<AppSource> ApplicationCreator::makeTemplateSource(const QDir& folder)
{
    return std::make_shared<AppSourceFolder>(mErrors, folder);
}

// Builds a git-backed template source around an asset manager that shares mGitJobMgr and the
// creator's error list; a null result means the reason is already in the list.
std::shared_ptr<AppSource> ApplicationCreator::makeTemplateSource(const std::shared_ptr<ManifestItem>& item)
{
    std::shared_ptr<ManifestDb> db;
    // An exception from manifestDb is reported and yields a null source, which create turns into
    // false before anything starts.
    try {
        // The asset classes take the database as it is; none of them changes it.
        db = std::const_pointer_cast<ManifestDb>(mEnv->manifestDb());
    } catch (const std::exception& error) {
        reportError(QString::fromUtf8(error.what()));
        return nullptr;
    }
    auto assetMgr = std::make_shared<AssetMgr>(mLogger, mErrors, db, mGitJobMgr, QString(), QString(), QString(),
                                               mLcsDir.path(), offlineContentDir(), globalContentDir());
    // The mode is set before the git source is made, so every fetch the source runs uses the
    // environment's operating mode.
    assetMgr->setOperatingMode(mEnv->operatingMode());
    return std::make_shared<AppSourceGit>(mErrors, item, assetMgr);
}

namespace {

// Whether the environment holds the manifests that an item of them needs.
bool hasManifests(INimbarraEnv* env, QueryAPIErrorList* errors)
{
    try {
        env->manifestDb();
        return true;
    } catch (const std::exception& error) {
        if (errors)
            errors->append(QueryAPIError(QueryAPIError::SeverityError, QString::fromUtf8(error.what())), false);
        return false;
    }
}

} // namespace

// Through &&, checkStart runs first; the sources are built and the creation starts only when it
// passes.
bool ApplicationCreator::createApplication(QDir templateFolder, QDir bspFolder, QDir targetDir, QString appName,
                                           QString bspName)
{
    return checkStart(targetDir, appName)
        && create(makeTemplateSource(templateFolder), std::make_shared<BspSourceFolder>(mErrors, bspFolder, bspName),
                  targetDir, appName);
}

bool ApplicationCreator::createApplication(std::shared_ptr<ManifestItem> templateItem, QDir bspFolder,
                                           QDir targetDir, QString appName, QString bspName)
{
    return checkStart(targetDir, appName)
        && create(makeTemplateSource(templateItem), std::make_shared<BspSourceFolder>(mErrors, bspFolder, bspName),
                  targetDir, appName);
}

bool ApplicationCreator::createApplication(QDir templateFolder, std::shared_ptr<ManifestItem> bspItem,
                                           QDir targetDir, QString appName, QString bspName)
{
    // A git BSP needs the manifests, and a folder template does not check them, so they are tested
    // before anything starts.
    return checkStart(targetDir, appName) && hasManifests(mEnv, mErrors)
        && create(makeTemplateSource(templateFolder), std::make_shared<BspSourceGit>(mErrors, bspItem, bspName),
                  targetDir, appName);
}

bool ApplicationCreator::createApplication(std::shared_ptr<ManifestItem> templateItem,
                                           std::shared_ptr<ManifestItem> bspItem, QDir targetDir, QString appName,
                                           QString bspName)
{
    // No separate manifest check is made here: the template item's source is already null without
    // manifests, and create then stops.
    return checkStart(targetDir, appName)
        && create(makeTemplateSource(templateItem), std::make_shared<BspSourceGit>(mErrors, bspItem, bspName),
                  targetDir, appName);
}

bool ApplicationCreator::create(std::shared_ptr<AppSource> appSource, std::shared_ptr<BspSource> bspSource,
                                const QDir& targetDir, const QString& appName)
{
    // A template source that could not be made has said why.
    if (!appSource)
        return false;
    // Both sources are kept as members because acquisition and the project steps run after this
    // call returns.
    mAppSource = std::move(appSource);
    mBspSource = std::move(bspSource);
    return startCreation(targetDir, appName);
}

bool ApplicationCreator::startCreation(const QDir& targetDir, const QString& appName)
{
    mAppName = appName;
    const QString path = targetDir.absoluteFilePath(appName);
    // For example, target /work and name demo give mAppDir /work/demo, the folder every later step
    // works in.
    mAppDir = QDir(path);
    logStartStep(0, tr("Starting application creation for '%1'.").arg(path));
    logMessage(mLogger, QueryAPIError::SeverityDebug, 0,
               QStringLiteral("ApplicationCreator: creating application\n"
                              "                  : BSP '%1'\n"
                              "                  : application template '%2'\n"
                              "                  : appName '%3'\n"
                              "                  : targetDir %4\n")
                   .arg(mBspSource->displayText(), mAppSource->displayText(), appName, targetDir.absolutePath()));
    logStartStep(1, tr("Acquiring the application source '%1'.").arg(mAppSource->displayText()));
    // Held here too: a folder source ends the creation, which releases
    // mAppSource, before its acquire returns.
    const std::shared_ptr<AppSource> source = mAppSource;
    connect(source.get(), &AppSource::appAcquired, this, &ApplicationCreator::appAcquired);
    connect(source.get(), &AppSource::streamStdout, this, &IApplicationCreator::streamStdout);
    connect(source.get(), &AppSource::streamStderr, this, &IApplicationCreator::streamStderr);
    // The state is set before acquire because a folder source can finish synchronously, and
    // finishCreation then overwrites it.
    mState = Creating;
    QEventLoop loop;
    // Queued, so the quit arrives on the loop's next pass after the signal. A creation that ends
    // before exec is caught by the state check below instead.
    connect(this, &IApplicationCreator::applicationCreated, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    const bool ok = source->acquire(mAppDir, mCancelToken);
    // If the source already ended the creation, the state has changed, and finishing again is
    // skipped. This way applicationCreated is emitted once.
    if (!ok && mState == Creating)
        acquisitionFailed();
    // Asynchronously, true only means the acquisition started; the outcome comes through
    // applicationCreated.
    if (!mSynchronous)
        return ok;
    if (mState == Creating)
        loop.exec();
    // True only when acquire returned true and finishCreation recorded success; for example, a
    // project that failed later leaves Idle and gives false.
    return ok && mState == LastSucceeded;
}

void ApplicationCreator::appAcquired(bool success)
{
    // All of the template source's connections are dropped, so a repeated appAcquired cannot start
    // the load twice.
    if (mAppSource)
        disconnect(mAppSource.get(), nullptr, this, nullptr);
    if (success) {
        logFinishStep(1, tr("Acquired application source successfully."), true);
        const QString folderText = QStringLiteral("Application Directory: %1.").arg(mAppDir.absolutePath());
        // The cached info is flushed and then reloaded from mAppDir. If either step cannot start,
        // the creation fails through acquisitionFailed below.
        if (mEnv->flushAppInfo()) {
            logStartStep(1, tr("Loading the application."));
            mDataReadyConnection
                = connect(mEnv, &INimbarraEnv::dataReady, this, &ApplicationCreator::appLoaded, Qt::UniqueConnection);
            mDataErrorConnection = connect(mEnv, &INimbarraEnv::dataLoadError, this, &ApplicationCreator::appLoadError,
                                           Qt::UniqueConnection);
            // True means the load started, and appLoaded or appLoadError carries on from there.
            if (mEnv->loadEnvironmentData(LoadFlags::APP_INFO, mAppDir, mCancelToken))
                return;
            // The saved connections are removed so that a later environment load does not reach
            // this creator.
            disconnect(mDataReadyConnection);
            disconnect(mDataErrorConnection);
            reportError(QStringLiteral("ApplicationCreator: Unable to load the application information. ") + folderText);
        } else {
            reportError(QStringLiteral("ApplicationCreator: Unable to flush the application information. ")
                        + folderText);
        }
    }
    // Reached for a failed acquisition and for a flush or load that could not start.
    acquisitionFailed();
}

void ApplicationCreator::acquisitionFailed()
{
    logMessage(mLogger, QueryAPIError::SeverityError, 0, QStringLiteral("ApplicationCreator: app not acquired - failed"));
    logFinishStep(1, tr("Application acquisition failed."), false);
    finishCreation();
}

// The environment's own error list is not copied into mErrors.
void ApplicationCreator::appLoadError(QueryAPIErrorList errors)
{
    Q_UNUSED(errors)
    logMessage(mLogger, QueryAPIError::SeverityError, 0,
               QStringLiteral("ApplicationCreator: environment data load failed"));
    // Both connections are dropped before finishing, so a later load of the environment does not
    // call back into this creator.
    disconnect(mDataReadyConnection);
    disconnect(mDataErrorConnection);
    logFinishStep(1, tr("Application load failed."), false);
    finishCreation();
}

void ApplicationCreator::appLoaded(LoadFlags f)
{
    Q_UNUSED(f)
    logFinishStep(1, tr("Loaded the application successfully."), true);
    disconnect(mDataReadyConnection);
    disconnect(mDataErrorConnection);
    // The project names come from the reloaded info. Null info gives an empty list, and the
    // creation finishes at once.
    const std::shared_ptr<const AppInfo> app = loadedAppInfo(mEnv);
    mPendingProjects = app ? app->projectNames() : QStringList();
    if (mPendingProjects.isEmpty())
        finishCreation();
    else
        processNextProject();
}

bool ApplicationCreator::cleanLibs(const QDir& libs)
{
    // QDir(QString()) is the current directory, so an unset libs path is skipped rather than
    // cleaned.
    if (!libs.exists() || libs == QDir(QString()))
        return true;
    // The folder comes from the template's make files: only what lies in
    // the new application may be emptied.
    if (!resolvesInside(libs.absolutePath(), mAppDir.absolutePath())) {
        reportError(QStringLiteral("The libs folder %1 is outside the application; it was not cleaned.")
                        .arg(libs.absolutePath()));
        return false;
    }
    bool ok = true;
    // Only real sub-folders are listed. Linked folders and plain files directly in libs stay, and
    // the loop goes on after a failure, reporting each one.
    const QFileInfoList folders = libs.entryInfoList(QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QFileInfo& folder : folders) {
        if (!removeTreeNoFollow(folder.absoluteFilePath())) {
            reportError(QStringLiteral("Failed to remove '%1'").arg(folder.absoluteFilePath()));
            ok = false;
        }
    }
    return ok;
}

void ApplicationCreator::processNextProject()
{
    // The list is never empty here, because both callers check it first. errorsBefore is the
    // baseline for spotting a failure that reported nothing.
    const QString name = mPendingProjects.takeFirst();
    const int errorsBefore = mErrors ? mErrors->errorCount() : 0;
    logStartStep(1, tr("Processing project '%1'.").arg(name));
    // The project is looked up in freshly read info, since the info may have been flushed since
    // appLoaded.
    const std::shared_ptr<const AppInfo> app = loadedAppInfo(mEnv);
    const std::shared_ptr<const ProjectInfo> project = app ? app->findProject(name) : nullptr;
    if (!project)
        reportError(QStringLiteral("%1: Project not found in the application %2").arg(name, mAppDir.absolutePath()));
    bool ok = project && cleanLibs(project->libsDir());
    // Assigning the new manager releases the previous project's manager.
    mProjectChangeMgr = project ? mEnv->createProjectChangeMgr(project, mVerbosity) : nullptr;
    if (mProjectChangeMgr)
        mProjectChangeMgr->setBaseStepLevel(2);
    bool started = false;
    if (!ok) {
        // nothing more for this project
    } else if (mCancelToken->isCanceled()) {
        reportError(QStringLiteral("%1: Operation canceled").arg(name));
    } else if (mProjectChangeMgr) {
        ProjectChangeMgr* manager = mProjectChangeMgr.get();
        // The BSP assets that came with the template are removed first, so the project ends up
        // with only the BSP chosen for this creation.
        for (const auto& request : manager->directAssets()) {
            if (request->isBsp())
                manager->removeAsset(request, false);
        }
        // The git command signals are connected before the BSP acquire, so its git jobs are
        // forwarded too.
        connect(manager, &ProjectChangeMgr::startingGitCommand, this, &IApplicationCreator::startingGitCommand);
        connect(manager, &ProjectChangeMgr::finishedGitCommand, this, &IApplicationCreator::finishedGitCommand);
        if (mBspSource->acquire(mProjectChangeMgr)) {
            connect(manager, &ProjectChangeMgr::commitDone, this,
                    [this, name](bool success) { commitDone(name, success); });
            connect(manager, &ProjectChangeMgr::standardOutReady, this, &IApplicationCreator::streamStdout);
            connect(manager, &ProjectChangeMgr::standardErrorReady, this, &IApplicationCreator::streamStderr);
            connect(manager, &ProjectChangeMgr::startStep, this, &IApplicationCreator::startStep);
            connect(manager, &ProjectChangeMgr::finishStep, this, &IApplicationCreator::finishStep);
            connect(manager, &ProjectChangeMgr::verboseOutput, this, &IApplicationCreator::verboseOutput);
            // True means commitDone will follow for this project.
            started = manager->commit(false, mCancelToken);
        }
    }
    // Any failure before the commit ends the whole creation. For projects A and B, a failure of A
    // means B is never processed.
    if (!started) {
        if (mProjectChangeMgr)
            disconnect(mProjectChangeMgr.get(), nullptr, this, nullptr);
        // A project that failed without saying why still fails the creation.
        if (mErrors && mErrors->errorCount() == errorsBefore)
            reportError(QStringLiteral("Processing project failed for '%1'.").arg(name));
        logFinishStep(1, tr("Processing project failed for '%1'.").arg(name), false);
        finishCreation();
    }
}

void ApplicationCreator::commitDone(QString project, bool success)
{
    // Disconnected first, so the manager's later signals cannot reach a creation that has moved
    // on.
    if (mProjectChangeMgr)
        disconnect(mProjectChangeMgr.get(), nullptr, this, nullptr);
    const std::shared_ptr<const AppInfo> app = loadedAppInfo(mEnv);
    const QString dir = app ? app->appDir().absolutePath() : mAppDir.absolutePath();
    if (success) {
        logFinishStep(1, tr("Project \"%1\" created successfully.").arg(project), true);
        logMessage(mLogger, QueryAPIError::SeverityDebug, 0,
                   QStringLiteral("Project '%1' in application directory '%2' - the getlibs operation was successful")
                       .arg(project, dir));
    } else {
        logFinishStep(1, tr("Failed to process project '%1'.").arg(project), false);
        const QString text
            = QStringLiteral("Project '%1' in application directory '%2' - the getlibs operation failed").arg(project, dir);
        logMessage(mLogger, QueryAPIError::SeverityError, 0, text);
        reportError(text);
    }
    // A failed commit only adds an error, and the remaining projects are still processed, unlike a
    // failure before the commit.
    if (mPendingProjects.isEmpty())
        finishCreation();
    else
        processNextProject();
}

void ApplicationCreator::finishCreation()
{
    // Only a creation without errors writes the application's cache. Its path
    // is checked before the errors are counted: one that a link leads out of
    // the application fails the creation.
    const std::shared_ptr<const AppInfo> app = loadedAppInfo(mEnv);
    // The cache is due only when there are no errors yet, the info is loaded, the data version is
    // 2 and a first project exists outside the app folder. For example, /w/demo/p1 qualifies, but
    // a project at /w/demo itself does not.
    const bool cacheDue = (!mErrors || mErrors->errorCount() == 0) && app && app->dataVersion() == 2
        && !app->projects().isEmpty() && QDir(app->projects().first()->projectDir()) != app->appDir();
    const bool cacheRefused = cacheDue
        && !writableInApplication(app->appDir().absoluteFilePath(QStringLiteral(".nbkqueryapi")),
                                  app->appDir().absolutePath(), mErrors);
    // Counted after the writability check, so any errors that check appends are included.
    const int errors = mErrors ? mErrors->errorCount() : 0;
    const bool failed = errors > 0 || cacheRefused;
    logMessage(mLogger, QueryAPIError::SeverityError, 0,
               QStringLiteral("ApplicationCreator: all project processed, ") + QString::number(errors)
                   + QStringLiteral(" total errors seen"));
    if (failed) {
        // The hint is given only when the folder exists, that is, once something may have been
        // written.
        if (mErrors && mAppDir.exists()) {
            // Nothing is undone; the user learns where the part-made application is.
            mErrors->append(QueryAPIError(QueryAPIError::SeverityInfo, QStringLiteral("The application was left in "
                                                                                      "part in %1.")
                                                                           .arg(mAppDir.absolutePath())),
                            false);
        }
        logFinishStep(0, tr("Application creation failed."), false);
    } else {
        if (cacheDue)
            app->writeCache();
        logFinishStep(0, tr("Successfully created \"%1\" application.").arg(mAppName), true);
    }
    // Either end state lets checkStart accept a new call, and startCreation reads LastSucceeded as
    // the result.
    mState = failed ? Idle : LastSucceeded;
    emit applicationCreated(!failed);
    // The source is released after the signal; a folder source still inside acquire is kept alive
    // by startCreation's local copy.
    mAppSource.reset();
}

bool ApplicationCreator::loadAppStructure(QDir appDir)
{
    // Deleted from the event loop: the release happens inside its own signal.
    mAppEnvironment = std::shared_ptr<AppEnvironment>(
        new AppEnvironment(mLogger, mErrors, mEnv->timeout(), false, nullptr, QDir(mEnv->toolsDirPath())),
        [](AppEnvironment* environment) { environment->deleteLater(); });
    AppEnvironment* environment = mAppEnvironment.get();
    // Queued, so appEnvDone and appEnvError run after the environment's signal has returned.
    connect(environment, &AppEnvironment::dataReady, this, &ApplicationCreator::appEnvDone, Qt::QueuedConnection);
    connect(environment, &AppEnvironment::errorOccurred, this, &ApplicationCreator::appEnvError, Qt::QueuedConnection);
    connect(environment, &AppEnvironment::startStep, this, &IApplicationCreator::startStep);
    connect(environment, &AppEnvironment::finishStep, this, &IApplicationCreator::finishStep);
    connect(environment, &AppEnvironment::verboseOutput, this, &IApplicationCreator::verboseOutput);
    const bool started = environment->load(appDir, QMap<QString, QString>());
    // A load that did not start emits nothing, so the environment is dropped here and
    // appStructureReady does not follow.
    if (!started)
        mAppEnvironment.reset();
    return started;
}

void ApplicationCreator::appEnvDone()
{
    // The structure is the environment's data version converted to AppStructure; without an
    // environment it is AppStructureFailed.
    const AppStructure structure = mAppEnvironment ? AppStructure(mAppEnvironment->dataVersion()) : AppStructureFailed;
    emit appStructureReady(true, structure);
    mAppEnvironment.reset();
}

void ApplicationCreator::appEnvError()
{
    emit appStructureReady(false, AppStructureFailed);
    mAppEnvironment.reset();
}

// Each step is logged and then signalled. Level 0 is the whole creation, 1 is its steps, and 2 is
// the project change manager's steps.
void ApplicationCreator::logStartStep(int level, const QString& text)
{
    logMessage(mLogger, QueryAPIError::SeverityDebug, level, text);
    emit startStep(level, text);
}

// Pairs with logStartStep at the same level and carries the step's outcome to the finishStep
// listeners.
void ApplicationCreator::logFinishStep(int level, const QString& text, bool success)
{
    logMessage(mLogger, QueryAPIError::SeverityDebug, level, text);
    emit finishStep(level, text, success);
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
