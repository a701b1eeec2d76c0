/*
 * Owns one library environment behind a shared holder and turns its signals into Qt signals for
 * the tools. A process-wide creator and deleter pair, replaceable by tests, decides how create
 * makes and destroys the environment. create checks the environment's errors before and after
 * setting the cancel mode, then builds the wrapper through a local subclass. The constructor
 * relays load results, output and level-filtered progress, and clears m_loading when a load ends
 * either way. The destructor empties the shared holder.
 */
#include "shared_widgets/environment/envwrapper.h"

#include "environment/installation/environmentfactory.h"
#include "environment/installation/isettings.h"

#include <QDir>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

using namespace nbkqueryapi;

namespace {

// The pair read by every later create; the deleter travels with each holder so the environment it
// made is destroyed by the matching function.
struct EnvironmentFactory
{
    EnvWrapper::EnvironmentCreator create;
    EnvDeleter destroy;
};

INimbarraEnv* createDefaultEnvironment()
{
    return createNimbarraEnv(0);
}

EnvironmentFactory& environmentFactory()
{
    // A function-local static is initialised on first use, so the default pair exists before any
    // create or setter touches it.
    static EnvironmentFactory factory {createDefaultEnvironment, destroyNimbarraEnv};
    return factory;
}

} // namespace

void EnvWrapper::setEnvironmentFactory(EnvironmentCreator create, EnvDeleter destroy)
{
    // Takes effect at the next create; an environment already made is unaffected.
    environmentFactory() = {std::move(create), destroy};
}

void EnvWrapper::resetEnvironmentFactory()
{
    environmentFactory() = {createDefaultEnvironment, destroyNimbarraEnv};
}

std::shared_ptr<EnvWrapper> EnvWrapper::create(bool disableCancellation, LoggingLevels level, QueryAPIErrorList& errors)
{
    const EnvironmentFactory& factory = environmentFactory();
    // An empty creator function yields a null holder and the FATAL error below instead of a call
    // through an empty std::function, which would throw.
    EnvHolder owned(factory.create ? factory.create() : nullptr, factory.destroy);
    if (!owned) {
        errors.append(QueryAPIError(QueryAPIError::SeverityFatal, tr("Failed to load Nimbarra environment.")), false);
        return nullptr;
    }
    errors.appendList(owned->errors(), false);
    // Only FATAL stops creation; ERROR and WARNING entries are passed back while the wrapper is
    // still made.
    if (owned->errors().countOfType(QueryAPIError::SeverityFatal) > 0)
        return nullptr;
    // Cancel mode 0 when cancellation is disabled, 1 otherwise. The errors are appended again
    // because setting the mode may add some, and the false flag keeps entries appended above from
    // repeating.
    owned->setCancelMode(disableCancellation ? 0 : 1);
    errors.appendList(owned->errors(), false);

    struct Made : EnvWrapper
    {
        Made(std::shared_ptr<EnvHolder> holder, LoggingLevels level)
            : EnvWrapper(std::move(holder), level)
        { }
    };
    // The holder lives in a shared_ptr so sharedEnv can hand copies to creators and change
    // wrappers while this wrapper stays the one that can empty it.
    return std::make_shared<Made>(std::make_shared<EnvHolder>(std::move(owned)), level);
}

EnvWrapper::EnvWrapper(std::shared_ptr<EnvHolder> holder, LoggingLevels level)
    : m_env(std::move(holder))
    , m_loggingLevel(level)
{
    INimbarraEnv* environment = env();
    // Errors are announced before dataReady, so receivers of dataReady find them already reported.
    connect(environment, &INimbarraEnv::dataReady, this, [this](LoadFlags f) {
        m_loading = false;
        // Copied: a receiver may clear the environment's list.
        const QueryAPIErrorList errors = env()->errors();
        if (!errors.isEmpty())
            emit errorsOccurred(errors);
        emit dataReady(f);
    });
    // The failure list goes out twice: once into error reporting and once to the receivers of
    // dataLoadError.
    connect(environment, &INimbarraEnv::dataLoadError, this, [this](const QueryAPIErrorList& errors) {
        m_loading = false;
        if (!errors.isEmpty())
            emit errorsOccurred(errors);
        emit dataLoadError(errors);
    });
    // Output streams are relayed unfiltered; only progress events below are compared against the
    // logging level.
    connect(environment, &INimbarraEnv::streamStdout, this, &EnvWrapper::streamStdout);
    connect(environment, &INimbarraEnv::streamStderr, this, &EnvWrapper::streamStderr);
    connect(environment, &INimbarraEnv::startStep, this, [this](int level, const QString& step) {
        // Example: at logging level 1 a step of level 2 is dropped and a step of level 1 passes.
        if (level <= m_loggingLevel)
            emit startStep(step);
    });
    connect(environment, &INimbarraEnv::finishStep, this, [this](int level, const QString& step, bool success) {
        if (level <= m_loggingLevel)
            emit finishStep(step, success);
    });
    connect(environment, &INimbarraEnv::verboseOutput, this, [this](int level, const QString& step) {
        if (level <= m_loggingLevel)
            emit verboseOutput(step);
    });
}

EnvWrapper::~EnvWrapper()
{
    // Copies of the holder that outlive the wrapper see an empty one and do nothing.
    m_env->reset();
}

INimbarraEnv* EnvWrapper::env() const
{
    return m_env->get();
}

SharedEnvPtr EnvWrapper::sharedEnv() const
{
    return m_env;
}

bool EnvWrapper::loadData(LoadFlags flags, const std::optional<QString>& appPath,
                          const std::optional<NbkCancelToken::ptr_t>& cancelToken)
{
    INimbarraEnv* environment = env();
    environment->clearErrors();
    // Set before starting, so a completion delivered during the call itself still leaves it false
    // afterwards.
    m_loading = true;
    // The branches pick one of four library overloads; appPath alone, for example, calls the QDir
    // overload without a token.
    if (appPath && cancelToken)
        return environment->loadEnvironmentData(flags, QDir(*appPath), *cancelToken);
    if (appPath)
        return environment->loadEnvironmentData(flags, QDir(*appPath));
    if (cancelToken)
        return environment->loadEnvironmentData(flags, *cancelToken);
    return environment->loadEnvironmentData(flags);
}

bool EnvWrapper::isLocalContent() const
{
    return env()->operatingMode() == OperatingMode::Local;
}

bool EnvWrapper::isModeSwitchable() const
{
    return !env()->settings()->setting(OperatingModeSetting).isReadOnly();
}

void EnvWrapper::setOperatingMode(bool localContent, bool persist)
{
    INimbarraEnv* environment = env();
    // Comparing before and after means the signal fires only on a real change; switching to local
    // while already local emits nothing.
    const bool before = isLocalContent();
    environment->setOperatingMode(localContent ? OperatingMode::Local : OperatingMode::Direct);
    if (persist) {
        // Clearing first lets reportSettingNotWritten tell the write's own errors apart from older
        // ones.
        environment->clearErrors();
        const QString text = localContent ? QStringLiteral("local") : QStringLiteral("direct");
        if (!environment->settings()->setValue(OperatingModeSetting, text))
            reportSettingNotWritten();
    }
    const bool after = isLocalContent();
    if (after != before)
        emit operatingModeChanged(after, isModeSwitchable());
}

void EnvWrapper::reportSettingNotWritten()
{
    QueryAPIErrorList errors = env()->errors();
    // When the failed write left no error of its own, a WARNING naming the setting is made, so
    // receivers always get a reason.
    if (errors.isEmpty()) {
        errors.append(QueryAPIError(QueryAPIError::SeverityWarning,
                                    tr("The operating mode could not be saved in the setting \"%1\".")
                                        .arg(QStringLiteral("operating_mode"))),
                      false);
    }
    emit errorsOccurred(errors);
}

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
