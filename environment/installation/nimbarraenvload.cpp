// Data loading of NimbarraEnv: the request, the step loop and its steps.

#include "environment/installation/nimbarraenv.h"

#include "environment/installation/errorreporting.h"
#include "environment/packs_and_tools/nimbarrapackdb.h"
#include "environment/packs_and_tools/packscanner.h"
#include "environment/packs_and_tools/tooldb.h"
#include "environment/packs_and_tools/toolscanner.h"

#include <QEventLoop>

#include <chrono>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// The order in which the step loop takes requested steps.
const LoadFlags kStepOrder[] = {LoadFlags::APP_INFO,   LoadFlags::NBK_PACKS,     LoadFlags::TOOLS,
                                LoadFlags::ASSET_REFS, LoadFlags::MANIFEST_DATA, LoadFlags::DEVICE_DB};

constexpr int32_t kAllSteps = toInt(LoadFlags::APP_INFO) | toInt(LoadFlags::MANIFEST_DATA) | toInt(LoadFlags::NBK_PACKS)
    | toInt(LoadFlags::TOOLS) | toInt(LoadFlags::DEVICE_DB) | toInt(LoadFlags::ASSET_REFS);

int64_t monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString stepName(LoadFlags step)
{
    switch (step) {
    case LoadFlags::NONE:
        return QStringLiteral("NONE");
    case LoadFlags::APP_INFO:
        return QStringLiteral("APP_INFO");
    case LoadFlags::MANIFEST_DATA:
        return QStringLiteral("MANIFEST_DATA");
    case LoadFlags::NBK_PACKS:
        return QStringLiteral("NBK_PACKS");
    case LoadFlags::TOOLS:
        return QStringLiteral("TOOLS");
    case LoadFlags::DEVICE_DB:
        return QStringLiteral("DEVICE_DB");
    case LoadFlags::ASSET_REFS:
        return QStringLiteral("ASSET_REFS");
    case LoadFlags::SYNCHRONOUS:
        return QStringLiteral("SYNCHRONOUS");
    }
    return QString();
}

} // namespace

bool NimbarraEnv::refuseWhileLoading()
{
    if (!m_loading)
        return false;
    m_errors.append(QueryAPIError(QueryAPIError::SeverityError,
                                  QStringLiteral("Internal error: data loading is already in progress.")),
                    false);
    return true;
}

bool NimbarraEnv::loadEnvironmentData(LoadFlags flags, const QDir& applicationDir, NbkCancelToken::ptr_t token)
{
    if (refuseWhileLoading())
        return false;
    m_cancelToken = token ? token : std::make_shared<NbkCancelToken>();
    m_appDir = applicationDir;
    setRequestedFlags(flags);
    if (toInt(flags) < 0)
        return syncLoad();
    runSteps(); // the outcome arrives as a signal
    return true;
}

bool NimbarraEnv::loadEnvironmentData(LoadFlags flags, const QDir& applicationDir)
{
    return loadEnvironmentData(flags, applicationDir, std::make_shared<NbkCancelToken>());
}

bool NimbarraEnv::loadEnvironmentData(LoadFlags flags, NbkCancelToken::ptr_t token)
{
    if (refuseWhileLoading())
        return false;
    m_cancelToken = token ? token : std::make_shared<NbkCancelToken>();
    setRequestedFlags(flags);
    if (hasAll(flags, LoadFlags::APP_INFO)) {
        m_errors.append(QueryAPIError(QueryAPIError::SeverityError,
                                      QStringLiteral("requested application data and used the incorrect API load "
                                                     "call, must use one that supplies an application path")),
                        false);
        emit dataLoadError(m_errors);
        return false;
    }
    if (toInt(flags) < 0)
        return syncLoad();
    runSteps();
    return true;
}

bool NimbarraEnv::loadEnvironmentData(LoadFlags flags)
{
    return loadEnvironmentData(flags, std::make_shared<NbkCancelToken>());
}

void NimbarraEnv::setRequestedFlags(LoadFlags flags)
{
    // Only the known steps: a bit no step can load would keep the loop (and a
    // synchronous caller) waiting for ever.
    m_requestedFlags = (toInt(flags) & kAllSteps) | m_loadedFlags;
    if (m_requestedFlags & (toInt(LoadFlags::MANIFEST_DATA) | toInt(LoadFlags::TOOLS)))
        m_requestedFlags |= toInt(LoadFlags::NBK_PACKS);
    if (!m_testToolsDir.isEmpty())
        setEnvironmentVariable(QStringLiteral("VX_TOOLS_PATHS"), m_testToolsDir);
    else if (!m_nbkToolsDir.isEmpty())
        setEnvironmentVariable(QStringLiteral("VX_TOOLS_PATHS"), m_nbkToolsDir);
}

bool NimbarraEnv::runSteps()
{
    m_loading = true;
    bool result = true;
    bool resume = true;
    while (resume && m_requestedFlags != m_loadedFlags && !m_cancelToken->isCanceled()) {
        LoadFlags next = LoadFlags::NONE;
        for (LoadFlags step : kStepOrder) {
            if ((m_requestedFlags & toInt(step)) && !(m_loadedFlags & toInt(step))) {
                next = step;
                break;
            }
        }
        result = runStep(next, resume);
        if (!result)
            break;
    }
    if (m_requestedFlags == m_loadedFlags) {
        emit dataReady(static_cast<LoadFlags>(m_loadedFlags));
        return result;
    }
    const bool canceled = m_cancelToken->isCanceled();
    if (result && !canceled)
        return true; // an asynchronous step reports back later
    if (result && canceled)
        m_errors.append(QueryAPIError(QueryAPIError::SeverityFatal, QStringLiteral("Operation canceled")), false);
    emit dataLoadError(m_errors);
    return false;
}

bool NimbarraEnv::syncLoad()
{
    static const int loadFlagsType = qRegisterMetaType<LoadFlags>("LoadFlags");
    Q_UNUSED(loadFlagsType)

    QEventLoop loop;
    bool result = false;
    const QMetaObject::Connection resultConnection = connect(
        this, &INimbarraEnv::dataReady, this, [&result] { result = true; }, Qt::DirectConnection);
    connect(this, &INimbarraEnv::dataReady, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    connect(this, &INimbarraEnv::dataLoadError, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    if (runSteps() && m_requestedFlags != m_loadedFlags)
        loop.exec();
    disconnect(resultConnection);
    return result;
}

void NimbarraEnv::asyncStepComplete(LoadFlags step, bool success)
{
    if (!success) {
        const QString message = QStringLiteral("The asyncStepComplete failed for LoadFlag %1.").arg(stepName(step));
        if (step == LoadFlags::APP_INFO || step == LoadFlags::MANIFEST_DATA)
            emit verboseOutput(5, QStringLiteral("Error: ") + message);
        else
            m_errors.append(QueryAPIError(QueryAPIError::SeverityError, message), false);
        emit dataLoadError(m_errors);
        return;
    }
    switch (step) {
    case LoadFlags::APP_INFO:
        // The application may name its own tools folder.
        if (!ensureToolsDir()) {
            emit finishStep(0, QStringLiteral("Finished loading the application data with error"), false);
            emit dataLoadError(m_errors);
            return;
        }
        // The make share of the time comes with the application loader.
        emit finishStep(0,
                        QStringLiteral("Finished loading the application data (%1 ms total, %2 make)")
                            .arg(stepMilliseconds(), QStringLiteral("0")),
                        true);
        break;
    case LoadFlags::ASSET_REFS:
        emit finishStep(
            0, QStringLiteral("Finished loading the asset repository references (%1 ms)").arg(stepMilliseconds()),
            true);
        break;
    case LoadFlags::MANIFEST_DATA:
        emit finishStep(0, QStringLiteral("Finished loading the manifest data (%1 ms)").arg(stepMilliseconds()), true);
        break;
    case LoadFlags::DEVICE_DB:
        emit finishStep(0, QStringLiteral("Finished loading the device db (%1 ms)").arg(stepMilliseconds()), true);
        break;
    default:
        break;
    }
    m_loadedFlags |= toInt(step);
    runSteps();
}

bool NimbarraEnv::runStep(LoadFlags step, bool& resume)
{
    switch (step) {
    case LoadFlags::APP_INFO:
        return loadAppInfoStep(resume);
    case LoadFlags::NBK_PACKS:
        return loadPacksStep();
    case LoadFlags::TOOLS:
        return loadToolsStep();
    case LoadFlags::ASSET_REFS:
        return loadAssetRefsStep(resume);
    case LoadFlags::MANIFEST_DATA:
        return loadManifestDataStep(resume);
    case LoadFlags::DEVICE_DB:
        return loadDeviceDbStep(resume);
    default:
        return false; // setRequestedFlags admits only the steps above
    }
}

void NimbarraEnv::beginStep(const QString& text)
{
    emit startStep(0, text);
    m_stepStartNs = monotonicNs();
}

QString NimbarraEnv::stepMilliseconds() const
{
    return QString::number((monotonicNs() - m_stepStartNs) / 1000000);
}

bool NimbarraEnv::stepNotAvailable(LoadFlags step, const QString& finishText)
{
    // Until the classes this step drives are in the library, the step fails
    // openly instead of counting as loaded with nothing in it.
    reportError(&m_errors, &m_logger,
                QStringLiteral("The %1 load step is not available in this version of nbkqueryapi.").arg(stepName(step)),
                QueryAPIError::SeverityError, QueryAPIError::SeverityError);
    emit finishStep(0, finishText, false);
    return false;
}

bool NimbarraEnv::loadAppInfoStep(bool& resume)
{
    beginStep(QStringLiteral("Loading the application in directory '%1'").arg(m_appDir.absolutePath()));
    // The application loader, which runs make and ends this step later, comes
    // with the application-loading work.
    resume = true;
    return stepNotAvailable(LoadFlags::APP_INFO,
                            QStringLiteral("Finished loading the application directory with error"));
}

bool NimbarraEnv::loadPacksStep()
{
    beginStep(QStringLiteral("Loading the Nimbarra Technology Packs and Early Access Packs"));
    const bool result = loadPacks();
    emit finishStep(0,
                    QStringLiteral("Finished loading the Nimbarra Technology Packs and Early Access Packs (%1 ms)")
                        .arg(stepMilliseconds()),
                    result);
    return result;
}

bool NimbarraEnv::loadPacks()
{
    if (m_loadedFlags & toInt(LoadFlags::NBK_PACKS))
        return true;
    m_packDb = std::make_shared<NimbarraPackDb>();
    PackScanner scanner(&m_logger, &m_errors, m_packDb, &m_externalToolFolders);
    logMessage(QueryAPIError::SeverityInfo, QStringLiteral("NimbarraEnv: loading Nimbarra packs"));
    // The per-user registry first, so that its packs win over duplicates for all users.
    if (!scanner.scanRegistries())
        return false;
    m_loadedFlags |= toInt(LoadFlags::NBK_PACKS);
    return true;
}

bool NimbarraEnv::loadToolsStep()
{
    beginStep(QStringLiteral("Loading the tools information"));
    const bool result = loadTools();
    emit finishStep(0, QStringLiteral("Finished loading the tools information (%1 ms)").arg(stepMilliseconds()),
                    result);
    return result;
}

bool NimbarraEnv::loadTools()
{
    if (!ensureToolsDir()) {
        reportError(&m_errors, &m_logger, QStringLiteral("Could not find the base tools directory"),
                    QueryAPIError::SeverityError, QueryAPIError::SeverityError);
        return false;
    }
    logMessage(QueryAPIError::SeverityInfo, QStringLiteral("NimbarraEnv: loading tool data"));
    m_toolDb = std::make_shared<ToolDb>();
    ToolScanner scanner(&m_logger, &m_errors, m_toolDb);
    // A faulty props file costs only its own tool: its errors are in the list,
    // every folder is still scanned and the step counts as loaded. Otherwise
    // one broken description would hide every tool of the installation.
    scanner.scanInstallation(QDir(m_toolsDirPath), m_toolsVersion, m_packDb.get(), m_externalToolFolders);
    m_loadedFlags |= toInt(LoadFlags::TOOLS);
    return true;
}

bool NimbarraEnv::loadAssetRefsStep(bool& resume)
{
    beginStep(QStringLiteral("Loading asset repository references"));
    // One reference loader per project of the application comes with the asset work.
    resume = true;
    return stepNotAvailable(LoadFlags::ASSET_REFS,
                            QStringLiteral("Finished loading asset repository references with error"));
}

bool NimbarraEnv::loadManifestDataStep(bool& resume)
{
    beginStep(QStringLiteral("Loading the manifest data"));
    // The manifest loader and its database come with the manifest work.
    resume = true;
    return stepNotAvailable(LoadFlags::MANIFEST_DATA, QStringLiteral("Finished loading the manifest data with error"));
}

bool NimbarraEnv::loadDeviceDbStep(bool& resume)
{
    beginStep(QStringLiteral("Loading the device db"));
    // The device database download through the global content manager comes
    // with the content-download work.
    resume = true;
    return stepNotAvailable(LoadFlags::DEVICE_DB, QStringLiteral("Finished loading the device db with error"));
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
