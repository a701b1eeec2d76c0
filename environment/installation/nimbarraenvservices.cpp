// Services of NimbarraEnv beyond loading.

#include "environment/installation/nimbarraenv.h"

#include "assets/localcontent/localcontentstorage.h"
#include "environment/applications/appenvironment.h"
#include "environment/applications/appinfo.h"
#include "environment/applications/apploader.h"
#include "environment/applications/projectinfo.h"
#include "environment/installation/errorreporting.h"
#include "environment/packs_and_tools/tooldb.h"
#include "environment/packs_and_tools/tool.h"
#include "environment/programs/macroevaluator.h"
#include "environment/programs/programrunner.h"
#include "environment/programs/runner.h"
#include "manifests/globalcontentmgr.h"
#include "manifests/manifestdbmaker.h"
#include "manifests/manifestwriter.h"
#include "projects/changes/projectchangemgr.h"
#include "projects/creator/applicationcreator.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFileInfo>

#include <algorithm>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// Walks up from the given path to the nearest folder holding a Makefile or makefile, then loads an
// AppEnvironment there and reports the application folder that environment finds. Every failure
// returns false with applicationDir left empty: no make file up to the root, no usable tools
// folder, a failed load, or an errorOccurred signal from the environment.
bool NimbarraEnv::findApplicationDir(const QString& path, QString& applicationDir)
{
    // Cleared first so every early return hands back an empty folder.
    applicationDir.clear();
    const QFileInfo start(path);
    // A folder path starts the search at itself and a file path at its containing folder;
    // cleanPath drops trailing slashes and "..", so the parent steps below compare canonical text.
    // Example: "/work/app/src/main.c" starts at "/work/app/src" and then tries "/work/app",
    // "/work" and "/".
    QString folder = QDir::cleanPath(start.isDir() ? start.absoluteFilePath() : start.absolutePath());
    const auto hasMakefile = [](const QString& candidate) {
        return QFileInfo(candidate + QStringLiteral("/Makefile")).isFile()
            || QFileInfo(candidate + QStringLiteral("/makefile")).isFile();
    };
    // The nearest make file above the path is trusted; with none up to the
    // root there is no application, and nothing is run.
    while (!hasMakefile(folder)) {
        if (QDir(folder).isRoot())
            return false;
        // When a parent's text equals the folder's own, the walk can go no higher; this stops the
        // loop even where isRoot did not.
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            return false;
        folder = parent;
    }
    QString toolsFolder;
    QString source;
    // An empty text would name the current folder; make never runs from there.
    if (!resolveToolsDir(toolsFolder, source) || toolsFolder.isEmpty())
        return false;

    // Errors from this probe stay in this local list and do not reach the environment's own list.
    QueryAPIErrorList localErrors;
    // The same bound as the application step: a short one would kill real makes.
    AppEnvironment environment(&m_logger, &localErrors, m_timeoutMs, false, nullptr, QDir(toolsFolder));
    // Queued connections: a signal emitted while load() is still running is only delivered once
    // exec() runs, so neither quit nor exit is lost before the loop starts.
    QEventLoop loop;
    connect(&environment, &AppEnvironment::dataReady, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    // The error signal exits with 1, so exec() returning non-zero means the load reported an
    // error; dataReady quits with 0.
    connect(
        &environment, &AppEnvironment::errorOccurred, &loop, [&loop] { loop.exit(1); }, Qt::QueuedConnection);
    // A load that fails at once returns before the loop is entered, so nothing waits for a signal
    // that will not come.
    if (!environment.load(QDir(folder), QMap<QString, QString>()) || loop.exec() != 0)
        return false;
    // Taken from the loaded environment rather than from the folder where the make file was found.
    applicationDir = environment.appDir().absolutePath();
    return true;
}

// Drops the loaded application and its loader, but only when every change manager of its projects
// allows it; returns false and changes nothing if any refuses. Nothing loaded counts as success.
bool NimbarraEnv::flushAppInfo()
{
    if (!m_appInfo)
        return true;
    // Only managers that already exist are gathered, and null results are skipped; the veto loop
    // and the notify loop below then see the same set.
    QVector<std::shared_ptr<ProjectChangeMgr>> managers;
    for (const auto& project : m_appInfo->mutableProjects()) {
        if (const std::shared_ptr<ProjectChangeMgr> manager = project->existingChangeMgr())
            managers.append(manager);
    }
    // Any manager's listener, or a running commit, keeps the application.
    for (const auto& manager : qAsConst(managers)) {
        // All managers are asked before any is told, so either every manager receives flushing or
        // none does.
        if (!manager->okToFlush())
            return false;
    }
    for (const auto& manager : qAsConst(managers))
        emit manager->flushing();
    m_appInfo.reset();
    m_appLoader.reset();
    // Only the application and asset reference bits are cleared; the other loaded flags stay set.
    m_loadedFlags &= ~(toInt(LoadFlags::APP_INFO) | toInt(LoadFlags::ASSET_REFS));
    // Without the application the other sources decide the tools folder again.
    m_toolsDirPath.clear();
    ensureToolsDir();
    return true;
}

// Runs every code generator that lists the given pass, for each program in the tool database that
// has generators and whose tool name is among the project's device program ids. A missing project
// or tool database is success; one failing generator makes the result false but does not stop the
// others.
bool NimbarraEnv::runCodeGenerators(QueryAPIErrorList& errors, const QString& pass,
                                    std::shared_ptr<const ProjectInfo> project)
{
    if (!project || !m_toolDb)
        return true;
    // The macro evaluator reads the project but never changes it.
    ProjectInfo* target = const_cast<ProjectInfo*>(project.get());
    bool result = true;
    for (const std::shared_ptr<const Program>& program : m_toolDb->allPrograms()) {
        // A tool that no longer exists leaves the weak pointer empty, and its program is skipped.
        const std::shared_ptr<const Tool> tool = program->tool().lock();
        if (program->codeGenerators().isEmpty() || !tool || !project->deviceProgramIds().contains(tool->name()))
            continue;
        for (const std::shared_ptr<Program::CodeGenerator>& generator : program->codeGenerators()) {
            if (!generator->passes.contains(pass))
                continue;
            // Each generator's start is logged at debug level in the caller's list before it runs.
            errors.append(QueryAPIError(QueryAPIError::SeverityDebug,
                                        QStringLiteral("Running generator '") + program->shortName()
                                            + QLatin1Char('\'')),
                          false);
            if (!runCodeGenerator(errors, target, program, generator))
                result = false;
        }
    }
    return result;
}

// Expands the generator's source and output entries, runs the generator only when some output is
// missing or older than some existing source, and turns its output lines into errors when it
// fails. Returns true when there is nothing to do.
bool NimbarraEnv::runCodeGenerator(QueryAPIErrorList& errors, ProjectInfo* project,
                                   const std::shared_ptr<const Program>& program,
                                   const std::shared_ptr<Program::CodeGenerator>& generator)
{
    MacroEvaluator evaluator(this, project);
    const std::shared_ptr<const Tool> tool = program->tool().lock();
    // Each entry expands to one file; status 1 (nothing found) skips it.
    const auto expand = [&](const QStringList& entries, QStringList& files) {
        for (const QString& entry : entries) {
            QString value;
            QString evaluationErrors;
            const MacroEvaluator::EvalStatus status = evaluator.evaluate(tool, entry, value, evaluationErrors);
            // A failed expansion stops at once with the evaluator's message and fails the
            // generator; any status other than SUCCESS or FAILED adds no file.
            if (status == MacroEvaluator::FAILED) {
                errors.append(QueryAPIError(QueryAPIError::SeverityError, evaluationErrors), false);
                return false;
            }
            if (status == MacroEvaluator::SUCCESS)
                files.append(value);
        }
        return true;
    };
    QStringList sources;
    if (!expand(generator->sources, sources))
        return false;
    // Sources that do not exist on disk are dropped; with none left there is nothing to generate
    // from, and the outputs are not even expanded.
    sources.erase(std::remove_if(sources.begin(), sources.end(), [](const QString& file) { return !QFileInfo::exists(file); }),
                  sources.end());
    if (sources.isEmpty())
        return true;
    QStringList outputs;
    if (!expand(generator->outputs, outputs))
        return false;

    const QString prefix = QStringLiteral("Running code generator '") + generator->name + QLatin1Char('\'');
    bool outOfDate = false;
    // Every output is compared with every source. Example: an output modified at time 5 with
    // sources at 3 and 7 is stale because of the second source. With no outputs at all, outOfDate
    // stays false and the generator is not run.
    for (const QString& output : qAsConst(outputs)) {
        const QFileInfo target(output);
        if (!target.exists())
            log(QueryAPIError::SeverityDebug, 0,
                prefix + QStringLiteral(" target file '") + target.absoluteFilePath() + QStringLiteral("' does not exist"));
        for (const QString& source : qAsConst(sources)) {
            const QFileInfo input(source);
            if (!target.exists() || target.lastModified() < input.lastModified()) {
                outOfDate = true;
                log(QueryAPIError::SeverityDebug, 0,
                    prefix + QStringLiteral(" target file '") + target.absoluteFilePath()
                        + QStringLiteral("' is older than source file '") + input.absoluteFilePath()
                        + QLatin1Char('\''));
            }
        }
    }
    if (!outOfDate)
        return true;

    const std::shared_ptr<ProgramRunner> runner = program->createCodeGeneratorRunner(
        Program::CodeGeneratorProfile, this, project, QMap<QString, QString>(), &errors, generator);
    if (!runner)
        return false;
    // Stays false unless finished reports success; a runner that never emits finished leaves the
    // generator failed.
    bool result = false;
    // Direct connections call these lambdas in the emitting thread; they capture the local result
    // and this, and result is read straight after run() returns.
    connect(
        runner.get(), &ProgramRunner::finished, this,
        [&result](const std::shared_ptr<const Program>&, bool success) { result = success; }, Qt::DirectConnection);
    connect(
        runner.get(), &ProgramRunner::standardOutReady, this,
        [this](const std::shared_ptr<const Program>&, const QString& text) { emit verboseOutput(0, text); },
        Qt::DirectConnection);
    connect(
        runner.get(), &ProgramRunner::standardErrorReady, this,
        [this](const std::shared_ptr<const Program>&, const QString& text) { emit verboseOutput(0, text); },
        Qt::DirectConnection);
    runner->runner()->setOutputMode(false, true);
    // Bounded like make: a generator that hangs or floods must not hold the
    // caller for ever nor fill its memory.
    runner->runner()->setTimeLimit(m_timeoutMs);
    runner->runner()->setOutputLimit(AppEnvironment::kOutputLimitBytes);
    log(QueryAPIError::SeverityDebug, 0, QStringLiteral("Running code generator '") + runner->commandLine() + QLatin1Char('\''));
    emit startStep(0, QStringLiteral("Starting code generator '") + program->shortName() + QStringLiteral(" '"));
    // The finish step below reports the result as it stands once run() has returned.
    runner->run(true);
    emit finishStep(0, QStringLiteral("Code generator '") + program->shortName() + QStringLiteral("' finished"), result);
    // On failure each output line becomes an error entry: a leading "ERROR:" is cut, so "ERROR:
    // bad input" becomes " bad input", and a line left empty, such as a bare "ERROR:", is dropped.
    if (!result) {
        QStringList lines = runner->runner()->standardOutputLines();
        // A generator stopped by one of its limits, or that never started, says why.
        if (runner->runner()->limitExceeded() || !runner->runner()->started())
            lines.prepend(runner->errorMessage());
        for (QString line : qAsConst(lines)) {
            if (line.startsWith(QLatin1String("ERROR:")))
                line.remove(0, 6);
            if (!line.isEmpty())
                errors.append(QueryAPIError(QueryAPIError::SeverityError, line), false);
        }
    }
    return result;
}

// Evaluates macros in text against a project of the loaded application. An empty name with exactly
// one project picks that project; otherwise the name is looked up, and with no application there
// is no project. Any status other than SUCCESS adds the evaluator's message as an error and
// returns an empty string.
QString NimbarraEnv::evaluateMacros(QueryAPIErrorList& errors, std::shared_ptr<const Tool> tool, const QString& text,
                                    const QString& projectName)
{
    std::shared_ptr<ProjectInfo> project;
    if (m_appInfo) {
        if (m_appInfo->mutableProjects().size() == 1 && projectName.isEmpty())
            project = m_appInfo->mutableProjects().first();
        else
            project = m_appInfo->findProject(projectName);
    }
    MacroEvaluator evaluator(this, project.get());
    QString result;
    QString evaluationErrors;
    if (evaluator.evaluate(tool, text, result, evaluationErrors) != MacroEvaluator::SUCCESS) {
        errors.append(QueryAPIError(QueryAPIError::SeverityError, evaluationErrors), false);
        return QString();
    }
    return result;
}

// Tells whether anything outside this environment still holds one of its shared objects, by
// comparing each use count with the copies the environment and its own objects are expected to
// keep.
bool NimbarraEnv::heldOutside() const
{
    // Copies of the hold token: this environment's own, and those of the
    // change managers its application's projects keep.
    long ownHolds = 1;
    if (m_appInfo) {
        // Expected holders of the application: this member, plus the loader when it returns the
        // same object. Example: with such a loader own is 2, so a use count of 3 means an outside
        // holder.
        const long own = 1 + (m_appLoader && m_appLoader->appInfo() == m_appInfo ? 1 : 0);
        if (m_appInfo.use_count() > own)
            return true;
        // Each project is held by its application only, and its change
        // manager by the project only.
        for (const std::shared_ptr<ProjectInfo>& project : m_appInfo->mutableProjects()) {
            if (project.use_count() > 1)
                return true;
            const std::shared_ptr<ProjectChangeMgr> manager = project->existingChangeMgr();
            if (manager) {
                // Two copies are expected: the project's and the local variable just taken here.
                if (manager.use_count() > 2)
                    return true;
                // Each existing manager is counted as holding one copy of the hold token, on top
                // of the environment's own. Example: two projects with managers give 3, so a
                // fourth copy means an outside holder.
                ++ownHolds;
            }
        }
    }
    // Application creators, and change managers whose project has gone.
    if (m_holdToken.use_count() > ownHolds)
        return true;
    // Any other holder of the content manager, the local storage or the settings counts as held
    // from outside.
    return m_globalContentMgrPtr.use_count() > 1 || m_localContentStorage.use_count() > 1
        || m_settings.use_count() > 1;
}

// Uses the environment's own error list and operating mode.
std::shared_ptr<GlobalContentMgr> NimbarraEnv::globalContentMgr()
{
    return globalContentMgr(m_errors, m_operatingMode);
}

// Creates the global content manager once, after the manifest data is loaded, and hands back the
// same one afterwards. The mode is set again on every call, so the latest caller's mode applies to
// the shared manager. A folder that cannot be set leaves the member empty, and the next call tries
// again.
std::shared_ptr<GlobalContentMgr> NimbarraEnv::globalContentMgr(QueryAPIErrorList& errors, OperatingMode mode)
{
    if (!isDataLoaded(LoadFlags::MANIFEST_DATA)) {
        errors.append(QueryAPIError(QueryAPIError::SeverityError,
                                    QStringLiteral("Unable to initialize global content directory because the "
                                                   "manifest data is not loaded.")),
                      false);
        return nullptr;
    }
    if (!m_globalContentMgrPtr) {
        auto manager = std::make_shared<GlobalContentMgr>(&m_logger, m_manifestDb, m_gitJobMgr, m_lcsDir);
        // An application without projects has no folder of its own.
        const QDir folder = m_appInfo && !m_appInfo->mutableProjects().isEmpty()
            ? m_appInfo->mutableProjects().first()->globalDir()
            : m_globalDir;
        if (manager->setGlobalDirectory(folder))
            m_globalContentMgrPtr = manager;
        else
            errors.append(QueryAPIError(QueryAPIError::SeverityError,
                                        QStringLiteral("Failed to initialize global content directory at %1")
                                            .arg(folder.absolutePath())),
                          false);
    }
    if (!m_globalContentMgrPtr)
        return nullptr;
    m_globalContentMgrPtr->setOperatingMode(mode);
    return m_globalContentMgrPtr;
}

// Creates the local content storage on first use and returns the same object afterwards. The tools
// version comes from the adopted tools folder; otherwise a resolved and parsed folder supplies it,
// and when neither works the current m_toolsVersion is passed unchanged.
std::shared_ptr<ILocalContentStorage> NimbarraEnv::localContentStorage()
{
    if (!m_localContentStorage) {
        Version version = m_toolsVersion;
        if (m_toolsDirPath.isEmpty()) {
            // Look without adopting: a later load still resolves on its own.
            QString folder;
            QString source;
            Version found;
            if (resolveToolsDir(folder, source) && parseToolsVersion(folder, found))
                version = found;
        }
        m_localContentStorage = std::make_shared<LocalContentStorage>(&m_logger, &m_errors, version, m_lcsDir,
                                                                      &m_downloadManager, m_gitJobMgr);
    }
    return m_localContentStorage;
}

// Finds the documentation folder next to the tools folder, named after its major and minor
// version. Example: tools folder "/opt/x/tools" at version 3.4 gives "/opt/x/docs_3.4". Returns
// empty when no tools folder or version can be found, or when that folder does not exist.
QString NimbarraEnv::docsDir()
{
    QString folder = m_toolsDirPath;
    Version version = m_toolsVersion;
    if (folder.isEmpty()) {
        // Look without adopting: a later load still resolves on its own.
        QString source;
        if (!resolveToolsDir(folder, source) || !parseToolsVersion(folder, version))
            return QString();
    }
    const QString candidate
        = QStringLiteral("%1/docs_%2.%3").arg(QFileInfo(folder).absolutePath()).arg(version.major).arg(version.minor);
    return QFileInfo(candidate).isDir() ? candidate : QString();
}

// Empty when the documentation folder or its landing page is missing.
QFileInfo NimbarraEnv::docLandingPage()
{
    const QString docs = docsDir();
    if (docs.isEmpty())
        return QFileInfo();
    const QFileInfo page(docs + QStringLiteral("/doc_landing.html"));
    return page.exists() ? page : QFileInfo();
}

// A new writer on each call, owned by the caller.
std::unique_ptr<IManifestWriter> NimbarraEnv::createManifestWriter()
{
    return std::make_unique<ManifestWriter>();
}

// Returns the application's change manager for the named project, after three checks in order:
// manifest database loaded, application and project given, application flow version other than 1.
// Each failed check adds an error to the environment's list and returns null.
std::shared_ptr<ProjectChangeMgr> NimbarraEnv::createProjectChangeMgr(std::shared_ptr<const ProjectInfo> project,
                                                                      int32_t verbosity)
{
    if (!m_manifestDb) {
        m_errors.append(QueryAPIError(QueryAPIError::SeverityError,
                                      QStringLiteral("The manifest db is not loaded but it is needed for the "
                                                     "ProjectChangeMgr. Unable to create a ProjectChangeMgr for "
                                                     "this project.")),
                        false);
        return nullptr;
    }
    if (!m_appInfo || !project) {
        m_errors.append(QueryAPIError(QueryAPIError::SeverityError,
                                      QStringLiteral("No application is loaded. Unable to create a ProjectChangeMgr "
                                                     "for this project.")),
                        false);
        return nullptr;
    }
    if (m_appInfo->flowVersion() == 1) {
        m_errors.append(QueryAPIError(QueryAPIError::SeverityError,
                                      QStringLiteral("the application '%1' uses a build flow that is not supported by "
                                                     "this version of Nimbarra. Please view KBA418907 in the Tessaro "
                                                     "Developer Community for instructions on updating your "
                                                     "application.")
                                          .arg(m_appInfo->appDir().absolutePath())),
                        false);
        return nullptr;
    }
    // The argument only names the project; the manager edits the one the application holds.
    const std::shared_ptr<ProjectChangeMgr> manager
        = m_appInfo->projectChangeMgr(&m_logger, &m_errors, this, m_manifestDb, m_toolDb, m_gitJobMgr,
                                      project->name(), verbosity);
    // The environment's current operating mode is applied each time a manager is handed out.
    if (manager)
        manager->setOperatingMode(m_operatingMode);
    return manager;
}

std::shared_ptr<IApplicationCreator>
NimbarraEnv::createApplicationCreator(bool synchronous, NbkCancelToken::ptr_t token, int32_t verbosity)
{
    // Given the environment's logger, error list, git job manager and local content folder, so its
    // work reports into this environment.
    auto creator = std::make_shared<ApplicationCreator>(&m_logger, &m_errors, this, m_gitJobMgr, synchronous,
                                                        std::move(token), verbosity, m_lcsDir);
    // The creator keeps a copy of the hold token, so heldOutside reports the environment as held
    // while the creator lives.
    creator->holdEnvironment(m_holdToken);
    return creator;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
