/*
 * Wraps one project's change manager for the toolkit. create() makes the manager through the
 * shared environment and returns null when the environment counts errors. The constructor relays
 * the manager's signals. Every request or query goes through forward(), which clears the
 * environment's errors, calls the manager and emits whatever errors the call left, under the
 * project's name. Every path first checks that the shared holder still has an environment, so a
 * wrapper that outlives it calls nothing and emits nothing. commit() is the exception: it only
 * clears the errors, and the commitDone relay emits them just before the result.
 */
#include "shared_widgets/environment/projectchangemgrwrapper.h"

#include "assets/assetrequest.h"
#include "environment/applications/projectinfo.h"
#include "manifests/bspinstance.h"
#include "projects/changes/projectchangemgr.h"
#include "shared_widgets/console/levelconversions.h"

#include <algorithm>
#include <climits>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

using namespace nbkqueryapi;

namespace {

// The manager derives the levels of nested steps as base + 3 and base + 6;
// a higher base would overflow.
constexpr int kHighestBaseStepLevel = INT_MAX - 6;

} // namespace

std::shared_ptr<ProjectChangeMgrWrapper> ProjectChangeMgrWrapper::create(std::shared_ptr<const ProjectInfo> project,
                                                                         SharedEnvPtr env, LoggingLevels level,
                                                                         QueryAPIErrorList& errors)
{
    INimbarraEnv* environment = environmentOf(env);
    // An empty project or a holder whose environment is gone gives null before the environment's
    // error list is touched, so `errors` stays as it was.
    if (!project || !environment)
        return nullptr;
    // Cleared first so that only errors from this creation decide the outcome and get appended; a
    // stale entry from an earlier call is neither copied nor counted.
    environment->clearErrors();
    auto manager = environment->createProjectChangeMgr(project, toLibraryLevel(level));
    // Appended before the check, so a caller that gets null still receives the reason in `errors`.
    errors.appendList(environment->errors(), false);
    if (environment->errors().errorCount() > 0 || !manager)
        return nullptr;

    // std::make_shared cannot reach the protected constructor, so this local subclass exposes a
    // public one that only forwards.
    struct Made : ProjectChangeMgrWrapper
    {
        Made(std::shared_ptr<ProjectChangeMgr> manager, const QString& name, SharedEnvPtr env, LoggingLevels level)
            : ProjectChangeMgrWrapper(std::move(manager), name, std::move(env), level)
        { }
    };
    // The project's name becomes the name every later errorsOccurred carries.
    return std::make_shared<Made>(std::move(manager), project->name(), std::move(env), level);
}

ProjectChangeMgrWrapper::ProjectChangeMgrWrapper(std::shared_ptr<ProjectChangeMgr> manager, const QString& projectName,
                                                 SharedEnvPtr env, LoggingLevels level)
    : m_manager(std::move(manager))
    , m_projectName(projectName)
    , m_env(std::move(env))
    , m_loggingLevel(level)
{
    // Nothing is relayed once the environment is gone.
    ProjectChangeMgr* source = m_manager.get();
    // Each connection uses `this` as its context, so it ends when the wrapper is destroyed. The
    // environment check keeps a wrapper that outlives its environment silent.
    connect(source, &ProjectChangeMgr::commitDone, this, [this](bool success) {
        if (!hasEnvironment())
            return;
        // Errors go out before commitDone, so a receiver handling the result already has them.
        // Because commit() cleared the list, they are the ones collected since that call.
        emitEnvironmentErrors();
        emit commitDone(success);
    });
    connect(source, &ProjectChangeMgr::standardOutReady, this, [this](const QString& text) {
        if (hasEnvironment())
            emit standardOutReady(text);
    });
    connect(source, &ProjectChangeMgr::standardErrorReady, this, [this](const QString& text) {
        if (hasEnvironment())
            emit standardErrorReady(text);
    });
    connect(source, &ProjectChangeMgr::startStep, this, [this](int level, const QString& step) {
        // A step passes when its level is at most the logging level. For example, at logging level
        // 2 a step of level 2 is relayed and one of level 3 is dropped.
        if (level <= m_loggingLevel && hasEnvironment())
            emit startStep(step);
    });
    connect(source, &ProjectChangeMgr::finishStep, this, [this](int level, const QString& step, bool success) {
        if (level <= m_loggingLevel && hasEnvironment())
            emit finishStep(step, success);
    });
    connect(source, &ProjectChangeMgr::verboseOutput, this, [this](int level, const QString& step) {
        if (level <= m_loggingLevel && hasEnvironment())
            emit verboseOutput(step);
    });
    // Decided once at construction; m_loggingLevel is set nowhere else, so git lines are either
    // always or never connected for this wrapper.
    if (m_loggingLevel >= 3) {
        connect(source, &ProjectChangeMgr::startingGitCommand, this, [this](const QString& text) {
            if (hasEnvironment())
                emit startingGitCommand(text);
        });
        connect(source, &ProjectChangeMgr::finishedGitCommand, this, [this](const QString& text, bool success) {
            if (hasEnvironment())
                emit finishedGitCommand(text, success);
        });
    }
    connect(source, &ProjectChangeMgr::assetComplete, this, [this](const QString& asset) {
        if (hasEnvironment())
            emit assetComplete(asset);
    });
    // Capped so the manager's nested levels stay representable. At logging level INT_MAX the base
    // becomes INT_MAX - 6, and its deepest nested level, base + 6, is exactly INT_MAX.
    m_manager->setBaseStepLevel(std::min(m_loggingLevel, kHighestBaseStepLevel));
}

ProjectChangeMgrWrapper::~ProjectChangeMgrWrapper() = default;

bool ProjectChangeMgrWrapper::hasEnvironment() const
{
    // EnvWrapper empties the shared holder when it goes, so every copy of the holder then yields
    // null here.
    return environmentOf(m_env) != nullptr;
}

// Result is deduced from `fallback`, so each lambda must return that same type; this is why the
// void operations below return a dummy true.
template <typename Result, typename Call> Result ProjectChangeMgrWrapper::forward(Result fallback, Call call)
{
    INimbarraEnv* environment = environmentOf(m_env);
    if (!environment)
        return fallback;
    environment->clearErrors();
    // m_manager is never null here, because create() builds a wrapper only when the manager was
    // made.
    Result result = call(*m_manager);
    emitEnvironmentErrors();
    return result;
}

// Dereferences the environment without a check: callers must have confirmed it still exists, as
// forward() and the commitDone relay do.
void ProjectChangeMgrWrapper::emitEnvironmentErrors()
{
    // Copied: a receiver may clear the environment's list.
    const QueryAPIErrorList errors = environmentOf(m_env)->errors();
    if (!errors.isEmpty())
        emit errorsOccurred(errors, m_projectName);
}

bool ProjectChangeMgrWrapper::addAsset(const AssetRequestPtr& request, bool refreshDependencies)
{
    return forward(false, [&](ProjectChangeMgr& m) { return m.addAsset(request, refreshDependencies); });
}

bool ProjectChangeMgrWrapper::addBspAsset(const AssetRequestPtr& request, const QString& bspName,
                                          bool refreshDependencies)
{
    return forward(false, [&](ProjectChangeMgr& m) { return m.addBspAsset(request, bspName, refreshDependencies); });
}

bool ProjectChangeMgrWrapper::updateAsset(const AssetRequestPtr& request, bool refreshDependencies)
{
    return forward(false, [&](ProjectChangeMgr& m) { return m.updateAsset(request, refreshDependencies); });
}

bool ProjectChangeMgrWrapper::removeAsset(const AssetRequestPtr& request, bool refreshDependencies)
{
    return forward(false, [&](ProjectChangeMgr& m) { return m.removeAsset(request, refreshDependencies); });
}

bool ProjectChangeMgrWrapper::setActiveTarget(const QString& target, bool refreshDependencies)
{
    return forward(false, [&](ProjectChangeMgr& m) { return m.setActiveTarget(target, refreshDependencies); });
}

bool ProjectChangeMgrWrapper::refreshDependencies()
{
    return forward(false, [](ProjectChangeMgr& m) { return m.refreshDependencies(false); });
}

void ProjectChangeMgrWrapper::removeBsp(const QDir& bspDir)
{
    forward(false, [&](ProjectChangeMgr& m) {
        // The true only satisfies forward()'s bool result; removeBsp discards it.
        m.removeBsp(bspDir);
        return true;
    });
}

bool ProjectChangeMgrWrapper::renameBsp(const BspChange& bsp, const QString& newName)
{
    return forward(false, [&](ProjectChangeMgr& m) { return m.renameBsp(bsp, newName); });
}

bool ProjectChangeMgrWrapper::importCustomBsp(const QDir& sourceDir, const QString& bspName)
{
    return forward(false, [&](ProjectChangeMgr& m) {
        // The manager works on a local copy of the name, so nothing it does to that copy reaches
        // the caller's string.
        QString name = bspName;
        return m.importCustomBsp(sourceDir, name);
    });
}

void ProjectChangeMgrWrapper::cancelCustomBspImport(const QDir& sourceDir, const QString& bspName)
{
    forward(false, [&](ProjectChangeMgr& m) {
        m.cancelCustomBspImport(sourceDir, bspName);
        return true;
    });
}

QVector<ProjectChangeMgrWrapper::BspChange> ProjectChangeMgrWrapper::pendingBspChanges()
{
    // The queries return empty containers or an empty string when the environment is gone.
    return forward(QVector<BspChange>(), [](ProjectChangeMgr& m) { return m.pendingBspChanges(); });
}

QStringList ProjectChangeMgrWrapper::changeSummary()
{
    return forward(QStringList(), [](ProjectChangeMgr& m) { return m.changeSummary(); });
}

QString ProjectChangeMgrWrapper::activeTarget()
{
    return forward(QString(), [](ProjectChangeMgr& m) { return m.activeTarget(); });
}

QVector<ProjectChangeMgrWrapper::AssetRequestPtr> ProjectChangeMgrWrapper::directAssets()
{
    return forward(QVector<AssetRequestPtr>(), [](ProjectChangeMgr& m) { return m.directAssets(); });
}

QVector<ProjectChangeMgrWrapper::AssetRequestPtr> ProjectChangeMgrWrapper::indirectAssets()
{
    return forward(QVector<AssetRequestPtr>(), [](ProjectChangeMgr& m) { return m.indirectAssets(); });
}

QVector<ProjectChangeMgrWrapper::CustomBspImport> ProjectChangeMgrWrapper::customBspImports()
{
    return forward(QVector<CustomBspImport>(), [](ProjectChangeMgr& m) { return m.customBspImports(); });
}

bool ProjectChangeMgrWrapper::commit(bool wait, NbkCancelToken::ptr_t cancelToken)
{
    INimbarraEnv* environment = environmentOf(m_env);
    if (!environment)
        return false;
    environment->clearErrors();
    // Errors are cleared but not emitted here; the commitDone relay reports them together with the
    // result.
    return m_manager->commit(wait, std::move(cancelToken));
}

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
