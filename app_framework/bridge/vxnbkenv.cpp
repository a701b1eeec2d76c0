/*
 * Connects the application to the one Nimbarra environment it owns. It creates, recreates and
 * destroys the environment, relays the environment's signals as its own, starts loads and answers
 * tool lookups. A recreation that arrives while environmentBusy() holds is marked pending; when
 * the last EnvironmentFrame ends it is queued for the event loop, and it is refused outright while
 * objects made from the environment are held. m_ownLoad and m_runningLoad let duringLoad turn away
 * nested requests from step handlers instead of clearing errors or starting a second load. Errors
 * from loads are logged once per distinct type and text.
 */
#include "app_framework/bridge/vxnbkenv.h"

#include "app_framework/bridge/vxexcludeuserinputseventfilter.h"
#include "app_framework/vxapplication.h"
#include "app_framework/vxcoreapplication.h"
#include "configurator_core/log/vxlogcategory.h"
#include "configurator_core/values/vxtoolspackagetext.h"
#include "configurator_core/values/vxversion.h"
#include "environment/errors_and_log/queryapierror.h"
#include "environment/installation/environmentfactory.h"
#include "environment/installation/inimbarraenv.h"
#include "environment/packs_and_tools/itooldb.h"
#include "environment/packs_and_tools/program.h"
#include "environment/packs_and_tools/tool.h"
#include "shared_widgets/proxy/settingsmenumanager.h"

#include <QCoreApplication>
#include <QMessageLogger>

#include <stdexcept>

namespace nimbar {
namespace config_toolkit {

using tessaro::nbk::nbkqueryapi::INimbarraEnv;
using tessaro::nbk::nbkqueryapi::IToolDb;
using tessaro::nbk::nbkqueryapi::LoadFlags;
using tessaro::nbk::nbkqueryapi::ManifestDb;
using tessaro::nbk::nbkqueryapi::Program;
using tessaro::nbk::nbkqueryapi::QueryAPIError;
using tessaro::nbk::nbkqueryapi::QueryAPIErrorList;
using tessaro::nbk::nbkqueryapi::Tool;
using tessaro::nbk::nbkqueryapi::Version;

namespace {

std::shared_ptr<const Program> programByShortName(const std::shared_ptr<const IToolDb>& toolDb,
                                                  const QString& programId)
{
    // A null tool database (no bridge, no environment, or a failed load) gives nullptr instead of
    // a lookup.
    return toolDb ? toolDb->programByShortName(programId) : nullptr;
}

} // namespace

VxNbkEnv::VxNbkEnv(int argc, char** argv)
    : m_argc(argc)
    , m_argv(argv)
{
    // The environment comes first, so updateSettingsMenu has one to read.
    createEnvironment();
    updateSettingsMenu();
    // The configuration-file manager asks for the "last saved with" text
    // through this seam; answer it from the environment from now on.
    setToolsPackageTextProvider([](const QString& programId) { return VxNbkEnv::toolsPackageText(programId); });
}

VxNbkEnv::~VxNbkEnv()
{
    // Teardown runs in reverse: the provider is cleared before anything else, so no "last saved
    // with" lookup reaches a bridge that is being destroyed.
    setToolsPackageTextProvider(VxToolsPackageTextProvider());
    m_settingsMenuManager.reset();
    destroyEnvironment();
}

VxNbkEnv::EnvironmentFrame::EnvironmentFrame(VxNbkEnv* bridge)
    : m_bridge(bridge)
{
    // Counts nesting; every handler of an environment signal and every synchronous load holds one
    // while it runs.
    ++m_bridge->m_environmentFrames;
}

VxNbkEnv::EnvironmentFrame::~EnvironmentFrame()
{
    // Only the outermost frame acts: with two nested frames the inner one takes the count from 2
    // to 1 and does nothing, and the outer one takes it from 1 to 0 and schedules.
    if (--m_bridge->m_environmentFrames == 0 && m_bridge->m_recreatePending)
        m_bridge->scheduleDeferredRecreation();
}

void VxNbkEnv::destroyEnvironment()
{
    // m_env is cleared and the load state reset before the destroy call, so anything that asks for
    // environment() during it gets nullptr.
    INimbarraEnv* env = m_env;
    m_env = nullptr;
    m_runningLoad = RunningLoad::None;
    tessaro::nbk::nbkqueryapi::destroyNimbarraEnv(env);
}

void VxNbkEnv::scheduleDeferredRecreation()
{
    // Repeated requests before the queued call runs collapse into one call.
    if (m_recreateScheduled)
        return;
    m_recreateScheduled = true;
    // Queued: the environment code that emitted the last signal is still
    // below us on the call stack until control is back in the event loop.
    QMetaObject::invokeMethod(
        this, [this] { recreateDeferredEnvironment(); }, Qt::QueuedConnection);
}

void VxNbkEnv::recreateDeferredEnvironment()
{
    // Cleared first so that a request made from here on can be queued again.
    m_recreateScheduled = false;
    // Still busy: the end of that load or the unwinding of that frame asks again.
    if (!m_recreatePending || environmentBusy())
        return;
    // The waiting steps are moved out before recreating; if the recreation is refused they are
    // dropped, because a refusal also clears m_afterRecreation.
    std::vector<std::function<void()>> then;
    then.swap(m_afterRecreation);
    if (recreateEnvironment() != Recreation::Replaced) {
        // Refused: the entries show the mode the environment kept.
        updateSettingsMenu();
        return;
    }
    for (const std::function<void()>& step : then)
        step();
}

bool VxNbkEnv::refuseWhileHeld(const QString& what) const
{
    // Returns true, after one warning, only while objects made from m_env are still held.
    if (!tessaro::nbk::nbkqueryapi::isNimbarraEnvHeld(m_env))
        return false;
    qCWarning(lcLocal).noquote() << tr("%1 refused: objects made from the environment are still in use, and a new "
                                       "environment would free what they point to.")
                                        .arg(what);
    return true;
}

bool VxNbkEnv::createEnvironment()
{
    // Deferred and Refused both give false; a caller cannot tell the two apart here.
    return recreateEnvironment() == Recreation::Replaced;
}

// Replaced runs the step now, Deferred stores it for the queued recreation, and Refused drops it.
VxNbkEnv::Recreation VxNbkEnv::recreateEnvironmentThen(const std::function<void()>& then)
{
    const Recreation outcome = recreateEnvironment();
    if (outcome == Recreation::Replaced)
        then();
    else if (outcome == Recreation::Deferred)
        m_afterRecreation.push_back(then);
    return outcome;
}

VxNbkEnv::Recreation VxNbkEnv::recreateEnvironment()
{
    if (environmentBusy()) {
        // Only the first deferral is logged; later requests just keep the flag set.
        if (!m_recreatePending)
            qCDebug(lcLocal) << "Environment recreation deferred until the running load has ended";
        m_recreatePending = true;
        return Recreation::Deferred;
    }
    // Cleared before the check, so a refused recreation is not retried when the last frame ends.
    m_recreatePending = false;
    if (refuseWhileHeld(tr("Recreating the environment"))) {
        m_afterRecreation.clear();
        return Recreation::Refused;
    }
    destroyEnvironment();
    // A failing factory writes its own FATAL entry to the environment log;
    // every later operation then fails softly.
    m_env = tessaro::nbk::nbkqueryapi::createNimbarraEnv(0, m_argc, m_argv);
    if (m_env) {
        // A load runs from its first step until its end signal, even while it
        // waits for an asynchronous step with nothing of it on the call stack.
        // Connected first: the handlers of the relayed step see it running.
        connect(m_env, &INimbarraEnv::startStep, this, [this](int level) {
            // Only a load the bridge did not start itself reaches SeenInStep; startLoad has
            // already set Asked for its own loads.
            if (level == 0 && m_runningLoad == RunningLoad::None)
                m_runningLoad = RunningLoad::SeenInStep;
        });
        connect(m_env, &INimbarraEnv::dataReady, this, &VxNbkEnv::emitDataReady);
        connect(m_env, &INimbarraEnv::dataLoadError, this, &VxNbkEnv::emitDataLoadError);
        connect(m_env, &INimbarraEnv::streamStdout, this, &VxNbkEnv::emitStreamStdout);
        connect(m_env, &INimbarraEnv::streamStderr, this, &VxNbkEnv::emitStreamStderr);
        connect(m_env, &INimbarraEnv::startStep, this, &VxNbkEnv::emitStartStep);
        connect(m_env, &INimbarraEnv::finishStep, this, &VxNbkEnv::emitFinishStep);
        connect(m_env, &INimbarraEnv::verboseOutput, this, &VxNbkEnv::emitVerboseOutput);
        // Connected after the relay, whose handlers still see the step running.
        // A load's next step or its end signal follows on the same call stack.
        connect(m_env, &INimbarraEnv::finishStep, this, [this](int level) {
            // Only SeenInStep is cleared here; Asked stays until dataReady or dataLoadError.
            if (level == 0 && m_runningLoad == RunningLoad::SeenInStep)
                m_runningLoad = RunningLoad::None;
        });
    }
    // The old environment's errors go, and so does the logged set, so the new environment's errors
    // are logged again.
    m_errors.clear();
    m_loggedErrors.clear();
    // The new environment has no application loaded: the next appInfo loads it.
    if (!m_documentPath.isEmpty())
        m_documentPathChanged = true;
    return Recreation::Replaced;
}

VxNbkEnv* VxNbkEnv::instance()
{
    QCoreApplication* app = QCoreApplication::instance();
    // Looks for the bridge on whichever of the two application types is running; any other
    // application, or none, gives nullptr.
    if (auto* gui = dynamic_cast<VxApplication*>(app))
        return gui->nbkEnv();
    if (auto* console = dynamic_cast<VxCoreApplication*>(app))
        return console->nbkEnv();
    return nullptr;
}

INimbarraEnv* VxNbkEnv::environment()
{
    VxNbkEnv* bridge = instance();
    return bridge ? bridge->m_env : nullptr;
}

QueryAPIErrorList VxNbkEnv::environmentErrors()
{
    INimbarraEnv* env = environment();
    return env ? env->errors() : QueryAPIErrorList();
}

void VxNbkEnv::clearErrors()
{
    VxNbkEnv* bridge = instance();
    if (!bridge)
        return;
    // Refused during any load, so the running load's errors survive.
    if (bridge->duringLoad("Clearing the errors asked for while the tools are loading; errors kept",
                           "Clearing the errors asked for while the application is loading; errors kept",
                           "Clearing the errors asked for while data is loading; errors kept"))
        return;
    bridge->m_errors.clear();
    if (bridge->m_env)
        bridge->m_env->clearErrors();
}

bool VxNbkEnv::loadData(LoadFlags flags)
{
    VxNbkEnv* bridge = instance();
    if (!bridge || !bridge->m_env)
        return false;
    // Reached while a load runs: clearing now would wipe the running load's
    // errors, and the environment refuses a second load anyway.
    if (bridge->duringLoad("Data load requested while the tools are loading; request ignored",
                           "Data load requested while the application is loading; request ignored",
                           "Data load requested while data is loading; request ignored"))
        return false;
    clearErrors();
    // Keeps the environment alive across a synchronous load run on this call stack.
    const EnvironmentFrame frame(bridge);
    // A synchronous load runs its steps on this call stack, where a client
    // answering a step signal may ask for the tools or the application.
    const bool synchronous = hasAll(flags, LoadFlags::SYNCHRONOUS);
    // For an asynchronous load the current m_ownLoad is kept; from then on m_runningLoad guards
    // against nested requests.
    const OwnLoadScope loading(bridge, synchronous ? OwnLoad::Data : bridge->m_ownLoad);
    return bridge->startLoad(flags);
}

bool VxNbkEnv::startLoad(LoadFlags flags, const QDir* applicationDir)
{
    // Marks a load the bridge started; only dataReady or dataLoadError set it back to None.
    m_runningLoad = RunningLoad::Asked;
    return applicationDir ? m_env->loadEnvironmentData(flags, *applicationDir) : m_env->loadEnvironmentData(flags);
}

std::shared_ptr<const IToolDb> VxNbkEnv::toolDatabase()
{
    VxNbkEnv* bridge = instance();
    if (!bridge || !bridge->m_env)
        return nullptr;
    // The environment must outlive every use of `env` below, however the
    // load's signals are answered.
    const EnvironmentFrame frame(bridge);
    INimbarraEnv* env = bridge->m_env;
    const LoadFlags packsAndTools = LoadFlags::NBK_PACKS | LoadFlags::TOOLS;
    // Already loaded: returned without starting a load or clearing any errors.
    if (env->isDataLoaded(packsAndTools))
        return env->toolDb();
    if (bridge->duringLoad("Tool lookup while the tools are loading; no tool database yet",
                           "Tool lookup while the application is loading; no tool database yet",
                           "Tool lookup while data is loading; no tool database yet"))
        return nullptr;

    bool loaded = false;
    {
        const OwnLoadScope loading(bridge, OwnLoad::Tools);
        // User input stays blocked while the synchronous load spins its nested event loop.
        const std::unique_ptr<VxExcludeUserInputsEventFilter> blocker = VxExcludeUserInputsEventFilter::install();
        bridge->m_errors.clear();
        env->clearErrors();
        loaded = bridge->startLoad(LoadFlags::SYNCHRONOUS | packsAndTools);
    }
    // Logged whether the load succeeded or not. A failed load is retried at
    // the next lookup; its errors are logged the first time only.
    bridge->logNewQueryErrors(env->errors());
    if (!loaded)
        return nullptr;
    return env->toolDb();
}

bool VxNbkEnv::duringLoad(const char* traceWhileTools, const char* traceWhileApplication,
                          const char* traceWhileData) const
{
    // The bridge's own synchronous loads are named first; for example, a lookup made from a step
    // handler of the tool load reports the tools message.
    switch (m_ownLoad) {
    case OwnLoad::None:
        break;
    case OwnLoad::Tools:
        qCDebug(lcLocal) << traceWhileTools;
        return true;
    case OwnLoad::Application:
        qCDebug(lcLocal) << traceWhileApplication;
        return true;
    case OwnLoad::Data:
        qCDebug(lcLocal) << traceWhileData;
        return true;
    }
    // An asynchronous load, or one a client asked the environment for.
    if (m_runningLoad == RunningLoad::None)
        return false;
    qCDebug(lcLocal) << traceWhileData;
    return true;
}

void VxNbkEnv::logQueryErrors(const QueryAPIErrorList& errors)
{
    // A copy: a handler of the messages may change the environment's list.
    const QueryAPIErrorList copy = errors;
    // A logger with no real source location; every message goes to the lcLocal category.
    const QMessageLogger logger("unknown", 0, nullptr);
    for (const QueryAPIError& error : copy) {
        const QString text = QString::fromUtf8(error.what());
        switch (error.type()) {
        case QueryAPIError::SeverityDebug:
            logger.debug(lcLocal(), "%s", qUtf8Printable(text));
            break;
        case QueryAPIError::SeverityWarning:
            logger.warning(lcLocal(), "%s", qUtf8Printable(text));
            break;
        case QueryAPIError::SeverityError:
            logger.critical(lcLocal(), "%s", qUtf8Printable(text));
            break;
        case QueryAPIError::SeverityFatal:
            // A fatal error is logged as critical, with a sentence in front of its text.
            logger.critical(lcLocal(), "%s",
                            qUtf8Printable(tr("A fatal internal error has occurred that cannot be recovered "
                                              "from. %1")
                                               .arg(text)));
            break;
        case QueryAPIError::SeverityInfo:
        // Info and any unknown severity are logged as info.
        default:
            logger.info(lcLocal(), "%s", qUtf8Printable(text));
            break;
        }
    }
}

void VxNbkEnv::logNewQueryErrors(const QueryAPIErrorList& errors)
{
    QueryAPIErrorList fresh;
    for (const QueryAPIError& error : errors) {
        // The key is the type number, ':' and the text, so an identical failure from a retried
        // load adds nothing.
        const QString key = QString::number(error.type()) + QLatin1Char(':') + QString::fromUtf8(error.what());
        if (!m_loggedErrors.contains(key)) {
            m_loggedErrors.insert(key);
            fresh.append(error, true);
        }
    }
    logQueryErrors(fresh);
}

std::shared_ptr<const ManifestDb> VxNbkEnv::manifestDb()
{
    INimbarraEnv* env = environment();
    if (!env)
        return nullptr;
    // A runtime_error thrown by the environment becomes a debug line and nullptr.
    try {
        return env->manifestDb();
    } catch (const std::runtime_error& e) {
        qCDebug(lcLocal).noquote() << tr("Unexpected failure. ") + QString::fromUtf8(e.what());
        return nullptr;
    }
}

Version VxNbkEnv::toolsVersion()
{
    INimbarraEnv* env = environment();
    return env ? env->toolsVersion() : Version();
}

QString VxNbkEnv::toolsPackageText(const QString& programId)
{
    const std::shared_ptr<const Program> program = programByShortName(toolDatabase(), programId);
    const std::shared_ptr<const Tool> tool = program ? program->tool().lock() : nullptr;
    if (!tool) {
        qCDebug(lcLocal).noquote() << tr("Tool not found") << programId;
        return QString();
    }
    const auto& origin = tool->origin();
    // An origin without a name is shown as "Nimbarra".
    const QString name = origin.name.isEmpty() ? QStringLiteral("Nimbarra") : origin.name;
    // Only major.minor.patch: saved files never carry a build part.
    const VxVersion full = VxVersion::fromEnvironmentVersion(origin.version);
    // The build part is set to -1; a tool of version 1.2.3 with a build number, from an origin
    // with no name, gives "Nimbarra 1.2.3".
    const VxVersion version(full.major(), full.minor(), full.patch(), -1);
    return QStringLiteral("%1 %2").arg(name, version.toString(true));
}

VxResult<QString> VxNbkEnv::programExecutable(const QString& programId)
{
    const std::shared_ptr<const IToolDb> toolDb = toolDatabase();
    // Two errors: one when there is no tool database at all, another when only the program is
    // missing.
    if (!toolDb)
        return VxError(tr("Tool not found: %1."), programId);
    const std::shared_ptr<const Program> program = toolDb->programByShortName(programId);
    if (!program)
        return VxError(tr("Tool 'EXE' not found for: %1."), programId);
    return program->exe();
}

VxResult<QDir> VxNbkEnv::toolDirectory(const QString& toolName)
{
    const std::shared_ptr<const IToolDb> toolDb = toolDatabase();
    const std::shared_ptr<const Tool> tool = toolDb ? toolDb->toolByName(toolName) : nullptr;
    if (!tool)
        return VxError(tr("Tool not found: %1."), toolName);
    return tool->directory();
}

VxResult<QDir> VxNbkEnv::programToolDirectory(const QString& programId)
{
    const std::shared_ptr<const Program> program = programByShortName(toolDatabase(), programId);
    // The tool is reached through a weak pointer; an expired tool reads as not found.
    const std::shared_ptr<const Tool> tool = program ? program->tool().lock() : nullptr;
    if (!tool)
        return VxError(tr("Program not found: %1."), programId);
    return tool->directory();
}

void VxNbkEnv::emitDataReady(LoadFlags flags)
{
    const EnvironmentFrame frame(this);
    // The load has ended before the signal goes out, so handlers may start a new one; a recreation
    // they ask for waits for this frame.
    m_runningLoad = RunningLoad::None;
    emit dataReady(flags, m_env ? m_env->errors() : QueryAPIErrorList());
}

void VxNbkEnv::emitDataLoadError(QueryAPIErrorList errors)
{
    const EnvironmentFrame frame(this);
    m_runningLoad = RunningLoad::None;
    // Only errors not logged before are logged; the signal still carries the full list.
    logNewQueryErrors(errors);
    emit dataLoadError(errors);
}

void VxNbkEnv::emitStreamStdout(QString msg)
{
    const EnvironmentFrame frame(this);
    qCDebug(lcLocal).noquote() << msg;
    emit streamStdout(msg);
}

void VxNbkEnv::emitStreamStderr(QString msg)
{
    const EnvironmentFrame frame(this);
    qCDebug(lcLocal).noquote() << msg;
    emit streamStderr(msg);
}

void VxNbkEnv::emitStartStep(int level, QString step)
{
    const EnvironmentFrame frame(this);
    qCDebug(lcLocal).noquote() << QString::number(level) + tr(": started ") + step;
    emit startStep(level, step);
}

void VxNbkEnv::emitLevelZeroStartStep(QString step)
{
    // For sources that send no level; both give level 0.
    emitStartStep(0, step);
}

void VxNbkEnv::emitFinishStep(int level, QString step, bool success)
{
    const EnvironmentFrame frame(this);
    qCDebug(lcLocal).noquote() << QString::number(level) + tr(": finished ") + step
            + (success ? tr(" succeeded") : tr(" failed"));
    emit finishStep(level, step, success);
}

void VxNbkEnv::emitLevelZeroFinishStep(QString step, bool success)
{
    emitFinishStep(0, step, success);
}

void VxNbkEnv::emitVerboseOutput(int level, QString step)
{
    const EnvironmentFrame frame(this);
    qCDebug(lcLocal).noquote() << QString::number(level) + QStringLiteral(": ") + step;
    emit verboseOutput(level, step);
}

void VxNbkEnv::emitDownloadComplete(QString asset, QString commit, QString dir, bool success)
{
    // Carries the bridge's own error list, not the environment's.
    emit downloadComplete(m_errors, asset, commit, dir, success);
}

void VxNbkEnv::emitRunnerFinished(std::shared_ptr<const Program> program, bool success)
{
    Q_UNUSED(program)
    emit runnerFinished(success);
}

void VxNbkEnv::emitProgramStreamStdout(std::shared_ptr<const Program> program, QString text)
{
    Q_UNUSED(program)
    qCDebug(lcLocal).noquote() << text;
    emit streamStdout(text);
}

void VxNbkEnv::emitProgramStreamStderr(std::shared_ptr<const Program> program, QString text)
{
    Q_UNUSED(program)
    qCDebug(lcLocal).noquote() << text;
    emit streamStderr(text);
}

void VxNbkEnv::emitOperatingModeChanged()
{
    // Emits nothing while there is no environment.
    if (m_env)
        emit operatingModeChanged(m_env->operatingMode());
}

void VxNbkEnv::emitProxyServerChanged()
{
    emit proxyServerChanged();
}

} // namespace config_toolkit
} // namespace nimbar
