/*
 * Wraps one library application creator in a QObject that tools hold through shared pointers.
 * create makes the creator from the environment behind a shared holder and builds the wrapper
 * through a local subclass, because the constructor is protected. The constructor wires the
 * creator's signals to relays that check the holder on every delivery. Each forwarded call records
 * an application name first, so the synchronous return path and the later applicationCreated or
 * appStructureReady slot both report the environment's errors under that name.
 */
#include "shared_widgets/environment/appcreatorwrapper.h"

#include "manifests/manifestitem.h"
#include "projects/creator/iapplicationcreator.h"
#include "shared_widgets/console/levelconversions.h"

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

using namespace nbkqueryapi;

std::shared_ptr<AppCreatorWrapper> AppCreatorWrapper::create(SharedEnvPtr env, LoggingLevels level,
                                                             QueryAPIErrorList& errors, bool synchronous,
                                                             NbkCancelToken::ptr_t cancelToken)
{
    INimbarraEnv* environment = environmentOf(env);
    if (!environment)
        return nullptr;
    // Clearing first means only errors raised while making this creator are appended to `errors`
    // and tested below.
    environment->clearErrors();
    auto creator = environment->createApplicationCreator(synchronous, std::move(cancelToken), toLibraryLevel(level));
    errors.appendList(environment->errors(), false);
    // A creator that came back together with errors is dropped here and released when `creator`
    // goes out of scope.
    if (environment->errors().errorCount() > 0 || !creator)
        return nullptr;

    // make_shared cannot reach the protected constructor; this subclass is visible only inside
    // create, so every wrapper has passed the checks above.
    struct Made : AppCreatorWrapper
    {
        Made(std::shared_ptr<IApplicationCreator> creator, SharedEnvPtr env, LoggingLevels level)
            : AppCreatorWrapper(std::move(creator), std::move(env), level)
        { }
    };
    return std::make_shared<Made>(std::move(creator), std::move(env), level);
}

AppCreatorWrapper::AppCreatorWrapper(std::shared_ptr<IApplicationCreator> creator, SharedEnvPtr env,
                                     LoggingLevels level)
    : m_creator(std::move(creator))
    , m_env(std::move(env))
    , m_loggingLevel(level)
{
    // Nothing is relayed once the environment is gone.
    IApplicationCreator* source = m_creator.get();
    // Completion goes through a member slot rather than a lambda, so the environment's errors are
    // emitted before the result is relayed.
    connect(source, &IApplicationCreator::applicationCreated, this, &AppCreatorWrapper::slot_applicationCreated);
    // Output streams are filtered only by the holder, never by the logging level.
    connect(source, &IApplicationCreator::streamStdout, this, [this](const QString& msg) {
        if (hasEnvironment())
            emit streamStdout(msg);
    });
    connect(source, &IApplicationCreator::streamStderr, this, [this](const QString& msg) {
        if (hasEnvironment())
            emit streamStderr(msg);
    });
    connect(source, &IApplicationCreator::startStep, this, [this](int level, const QString& step) {
        // Example: an event of level 2 passes when m_loggingLevel is 2 or higher and is dropped at
        // level 1.
        if (level <= m_loggingLevel && hasEnvironment())
            emit startStep(step);
    });
    connect(source, &IApplicationCreator::finishStep, this, [this](int level, const QString& step, bool success) {
        if (level <= m_loggingLevel && hasEnvironment())
            emit finishStep(step, success);
    });
    connect(source, &IApplicationCreator::verboseOutput, this, [this](int level, const QString& step) {
        if (level <= m_loggingLevel && hasEnvironment())
            emit verboseOutput(step);
    });
    // The git relays are connected only here, so a wrapper made below level 3 never relays git
    // commands.
    if (m_loggingLevel >= 3) {
        connect(source, &IApplicationCreator::startingGitCommand, this, [this](const QString& text) {
            if (hasEnvironment())
                emit startingGitCommand(text);
        });
        connect(source, &IApplicationCreator::finishedGitCommand, this, [this](const QString& text, bool success) {
            if (hasEnvironment())
                emit finishedGitCommand(text, success);
        });
    }
    connect(source, &IApplicationCreator::appStructureReady, this, &AppCreatorWrapper::slot_appStructureReady);
}

bool AppCreatorWrapper::hasEnvironment() const
{
    return environmentOf(m_env) != nullptr;
}

AppCreatorWrapper::~AppCreatorWrapper() = default;

// The name is stored before the call because an asynchronous creator reports its result later in
// slot_applicationCreated, which reads m_userAppName; a second creation started before that
// replaces the name.
template <typename Call> bool AppCreatorWrapper::forwardCreation(const QString& appName, Call call)
{
    INimbarraEnv* environment = environmentOf(m_env);
    if (!environment)
        return false;
    m_userAppName = appName;
    // Clearing first limits the errors emitted after the call to those this call raised.
    environment->clearErrors();
    const bool result = call(*m_creator);
    // Errors are emitted even when the call returns true, so warnings still reach receivers.
    emitEnvironmentErrors(m_userAppName);
    return result;
}

bool AppCreatorWrapper::createApplication(const QDir& templateDir, const QDir& bspDir, const QDir& targetDir,
                                          const QString& appName, const QString& bspName)
{
    // The four overloads differ only in whether the template and the bsp come as a directory or as
    // a manifest item; all share forwardCreation.
    return forwardCreation(appName, [&](IApplicationCreator& creator) {
        return creator.createApplication(templateDir, bspDir, targetDir, appName, bspName);
    });
}

bool AppCreatorWrapper::createApplication(const ManifestItemPtr& templateItem, const QDir& bspDir,
                                          const QDir& targetDir, const QString& appName, const QString& bspName)
{
    return forwardCreation(appName, [&](IApplicationCreator& creator) {
        return creator.createApplication(templateItem, bspDir, targetDir, appName, bspName);
    });
}

bool AppCreatorWrapper::createApplication(const QDir& templateDir, const ManifestItemPtr& bspItem,
                                          const QDir& targetDir, const QString& appName, const QString& bspName)
{
    return forwardCreation(appName, [&](IApplicationCreator& creator) {
        return creator.createApplication(templateDir, bspItem, targetDir, appName, bspName);
    });
}

bool AppCreatorWrapper::createApplication(const ManifestItemPtr& templateItem, const ManifestItemPtr& bspItem,
                                          const QDir& targetDir, const QString& appName, const QString& bspName)
{
    return forwardCreation(appName, [&](IApplicationCreator& creator) {
        return creator.createApplication(templateItem, bspItem, targetDir, appName, bspName);
    });
}

bool AppCreatorWrapper::loadAppStructure(const QDir& appDir, const std::optional<QString>& appName)
{
    INimbarraEnv* environment = environmentOf(m_env);
    if (!environment)
        return false;
    // appName is not passed to the creator; it only labels the errors here and in
    // slot_appStructureReady, and nullopt leaves them unnamed.
    m_structureAppName = appName;
    environment->clearErrors();
    const bool result = m_creator->loadAppStructure(appDir);
    emitEnvironmentErrors(m_structureAppName);
    return result;
}

void AppCreatorWrapper::slot_applicationCreated(bool success)
{
    // The check runs on every delivery, because the creator can outlive the environment and still
    // signal.
    if (!hasEnvironment())
        return;
    emitEnvironmentErrors(m_userAppName);
    emit applicationCreated(success);
}

void AppCreatorWrapper::slot_appStructureReady(bool success, AppStructure appStructure)
{
    if (!hasEnvironment())
        return;
    emitEnvironmentErrors(m_structureAppName);
    emit appStructureReady(success, appStructure);
}

// Dereferences the environment without a check, so callers must confirm hasEnvironment first, as
// every caller here does.
void AppCreatorWrapper::emitEnvironmentErrors(const std::optional<QString>& name)
{
    // Copied: a receiver may clear the environment's list.
    const QueryAPIErrorList errors = environmentOf(m_env)->errors();
    if (!errors.isEmpty())
        emit errorsOccurred(errors, name);
}

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
