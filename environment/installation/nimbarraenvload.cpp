// Data loading of NimbarraEnv: the request, the step loop and its steps.

#include "environment/installation/nimbarraenv.h"

#include "assets/assetrefloader.h"
#include "environment/applications/appinfo.h"
#include "environment/applications/apploader.h"
#include "environment/applications/projectinfo.h"
#include "environment/installation/errorreporting.h"
#include "environment/packs_and_tools/nimbarrapack.h"
#include "environment/packs_and_tools/nimbarrapackdb.h"
#include "environment/packs_and_tools/packscanner.h"
#include "environment/packs_and_tools/tooldb.h"
#include "environment/packs_and_tools/toolscanner.h"
#include "manifests/globalcontentmgr.h"
#include "manifests/libitem.h"
#include "manifests/manifestdbmaker.h"
#include "manifests/manifestloader.h"

#include <QEventLoop>

#include <chrono>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// The order in which the step loop takes requested steps.
const LoadFlags kStepOrder[] = {LoadFlags::APP_INFO,   LoadFlags::NBK_PACKS,     LoadFlags::TOOLS,
                                LoadFlags::ASSET_REFS, LoadFlags::MANIFEST_DATA, LoadFlags::DEVICE_DB};

// The six step bits and nothing else; setRequestedFlags masks requests with it, so SYNCHRONOUS,
// NONE or any stray bit never reaches m_requestedFlags and the loop's requested-equals-loaded test
// can still come true.
constexpr int32_t kAllSteps = toInt(LoadFlags::APP_INFO) | toInt(LoadFlags::MANIFEST_DATA) | toInt(LoadFlags::NBK_PACKS)
    | toInt(LoadFlags::TOOLS) | toInt(LoadFlags::DEVICE_DB) | toInt(LoadFlags::ASSET_REFS);

// Steady clock, so a change of the wall clock during a step cannot make its time negative;
// stepMilliseconds divides the difference by 1,000,000, e.g. 2,500,000,000 ns reads as "2500".
int64_t monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Names a step for messages; a value outside the switch gives an empty text.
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

// Returns true when the call must be refused; the error goes into the list with no signal, and the
// caller returns false without touching the running load's token, folder or flags.
bool NimbarraEnv::refuseWhileLoading()
{
    if (!m_loading)
        return false;
    m_errors.append(QueryAPIError(QueryAPIError::SeverityError,
                                  QStringLiteral("Internal error: data loading is already in progress.")),
                    false);
    return true;
}

// The token and folder are stored before setRequestedFlags and runSteps because the steps read
// m_cancelToken and m_appDir; a null token is replaced so isCanceled never runs on null.
bool NimbarraEnv::loadEnvironmentData(LoadFlags flags, const QDir& applicationDir, NbkCancelToken::ptr_t token)
{
    if (refuseWhileLoading())
        return false;
    m_cancelToken = token ? token : std::make_shared<NbkCancelToken>();
    m_appDir = applicationDir;
    setRequestedFlags(flags);
    // A negative value (sign bit set) asks for a blocking load through syncLoad; otherwise the
    // call returns at once and the result comes as dataReady or dataLoadError.
    if (toInt(flags) < 0)
        return syncLoad();
    runSteps(); // the outcome arrives as a signal
    return true;
}

// A fresh token, so this load can only be canceled through setCancelMode or the loaders, not by a
// caller-held token.
bool NimbarraEnv::loadEnvironmentData(LoadFlags flags, const QDir& applicationDir)
{
    return loadEnvironmentData(flags, applicationDir, std::make_shared<NbkCancelToken>());
}

// Same as the overload with a folder, but m_appDir keeps whatever an earlier call set, which is
// why application data is refused here.
bool NimbarraEnv::loadEnvironmentData(LoadFlags flags, NbkCancelToken::ptr_t token)
{
    if (refuseWhileLoading())
        return false;
    m_cancelToken = token ? token : std::make_shared<NbkCancelToken>();
    setRequestedFlags(flags);
    // Unlike refuseWhileLoading, this refusal also emits dataLoadError, so signal listeners learn
    // of it as well as the caller.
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

// Delegates with a new token, as the folder-taking overload without token does.
bool NimbarraEnv::loadEnvironmentData(LoadFlags flags)
{
    return loadEnvironmentData(flags, std::make_shared<NbkCancelToken>());
}

// Loaded bits are ORed in so the loop compares like with like: loaded APP_INFO|NBK_PACKS plus a
// request for TOOLS gives requested APP_INFO|NBK_PACKS|TOOLS, and only TOOLS runs. VX_TOOLS_PATHS
// is set before any step starts, the test folder winning over m_nbkToolsDir.
void NimbarraEnv::setRequestedFlags(LoadFlags flags)
{
    // Only the known steps: a bit no step can load would keep the loop (and a
    // synchronous caller) waiting for ever.
    m_requestedFlags = (toInt(flags) & kAllSteps) | m_loadedFlags;
    // Both the manifest loader and the tool scanner take m_packDb, so either pulls in the pack
    // step, which kStepOrder runs before them.
    if (m_requestedFlags & (toInt(LoadFlags::MANIFEST_DATA) | toInt(LoadFlags::TOOLS)))
        m_requestedFlags |= toInt(LoadFlags::NBK_PACKS);
    if (!m_testToolsDir.isEmpty())
        setEnvironmentVariable(QStringLiteral("VX_TOOLS_PATHS"), m_testToolsDir);
    else if (!m_nbkToolsDir.isEmpty())
        setEnvironmentVariable(QStringLiteral("VX_TOOLS_PATHS"), m_nbkToolsDir);
}

// Each pass picks the first requested, unloaded step in kStepOrder. A synchronous step marks
// itself loaded and the loop goes on; an asynchronous one clears `resume`, and its completion in
// asyncStepComplete marks it and calls runSteps again. Ends as dataReady when all is loaded, true
// and silent while a step is pending, or dataLoadError on failure or cancel.
bool NimbarraEnv::runSteps()
{
    m_loading = true;
    bool result = true;
    bool resume = true;
    // Cancellation is only seen between steps; a running asynchronous step is not stopped here.
    while (resume && m_requestedFlags != m_loadedFlags && !m_cancelToken->isCanceled()) {
        LoadFlags next = LoadFlags::NONE;
        for (LoadFlags step : kStepOrder) {
            if ((m_requestedFlags & toInt(step)) && !(m_loadedFlags & toInt(step))) {
                next = step;
                break;
            }
        }
        // Requested always holds loaded plus only step bits, so while they differ the scan above
        // finds a step and runStep's default is not reached.
        result = runStep(next, resume);
        if (!result)
            break;
    }
    // Checked even after a failure, so a step that failed after marking itself loaded still ends
    // the load with dataReady.
    if (m_requestedFlags == m_loadedFlags) {
        emit dataReady(static_cast<LoadFlags>(m_loadedFlags));
        return result;
    }
    const bool canceled = m_cancelToken->isCanceled();
    if (result && !canceled)
        return true; // an asynchronous step reports back later
    // The cancel entry is added only when no step failed, as a failing step has already recorded
    // its own error.
    if (result && canceled)
        m_errors.append(QueryAPIError(QueryAPIError::SeverityFatal, QStringLiteral("Operation canceled")), false);
    emit dataLoadError(m_errors);
    return false;
}

// Blocks in a local event loop until the load ends. The registration, done once, lets LoadFlags
// travel through queued connections.
bool NimbarraEnv::syncLoad()
{
    static const int loadFlagsType = qRegisterMetaType<LoadFlags>("LoadFlags");
    Q_UNUSED(loadFlagsType)

    QEventLoop loop;
    bool result = false;
    // Direct, so `result` is set at the moment of emission; it is disconnected before return
    // because it writes to a local that would be gone at a later emission.
    const QMetaObject::Connection resultConnection = connect(
        this, &INimbarraEnv::dataReady, this, [&result] { result = true; }, Qt::DirectConnection);
    // Queued quits: an outcome emitted inside exec posts the quit, and one emitted before exec
    // never starts the loop, since the check below skips exec.
    connect(this, &INimbarraEnv::dataReady, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    connect(this, &INimbarraEnv::dataLoadError, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    // The loop runs only when runSteps left a step pending; a load finished or failed
    // synchronously returns at once.
    if (runSteps() && m_requestedFlags != m_loadedFlags)
        loop.exec();
    disconnect(resultConnection);
    return result;
}

// Ends an asynchronous step and, on success, marks it loaded and re-enters runSteps to start the
// next one, from within this signal handler.
void NimbarraEnv::asyncStepComplete(LoadFlags step, bool success)
{
    // One load, one outcome: a completion for a step that is not running
    // (a second report of a failed step) must not end the next load.
    if (step != m_asyncStep)
        return;
    m_asyncStep = LoadFlags::NONE;
    if (!success) {
        const QString message = QStringLiteral("The asyncStepComplete failed for LoadFlag %1.").arg(stepName(step));
        // For these two steps the failure goes out as verbose output at level 5 instead of a list
        // entry; onManifestLoadComplete has already added one for manifest data.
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
        emit finishStep(0,
                        QStringLiteral("Finished loading the application data (%1 ms total, %2 make)")
                            .arg(stepMilliseconds(), QString::number(m_appLoader ? m_appLoader->makeTimeMs() : 0)),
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
    // Marked only after its finishStep, so listeners see the finish before the next step's start.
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

// Replaces the application data and starts its asynchronous load. The old loader is disconnected
// because its late appLoadComplete would carry the same APP_INFO step and pass the check in
// asyncStepComplete.
bool NimbarraEnv::loadAppInfoStep(bool& resume)
{
    beginStep(QStringLiteral("Loading the application in directory '%1'").arg(m_appDir.absolutePath()));
    m_appInfo = std::make_shared<AppInfo>(this);
    // The loader of the application replaced above answers for nothing now.
    if (m_appLoader) {
        m_appLoader->disconnect(this);
        m_appLoader.reset();
    }
    QString folder;
    QString source;
    // resolveToolsDir reports its own error into the list, so only the finish signal is sent here.
    if (!resolveToolsDir(folder, source)) {
        emit finishStep(0, QStringLiteral("Finished loading the application directory with error"), false);
        return false;
    }
    // An empty text would name the current folder; make never runs from there.
    if (folder.isEmpty()) {
        reportError(&m_errors, &m_logger, QStringLiteral("The tools directory was resolved to '' which does not exist"),
                    QueryAPIError::SeverityError, QueryAPIError::SeverityError);
        emit finishStep(0, QStringLiteral("Finished loading the application directory with error"), false);
        return false;
    }
    // The loader keeps pointers to the logger, the error list and the test variables, which the
    // field order keeps alive longer than m_appLoader.
    m_appLoader = std::make_unique<AppLoader>(&m_logger, &m_errors, &m_testVariables, m_timeoutMs, m_appInfo,
                                              QDir(folder), nullptr);
    AppLoader* loader = m_appLoader.get();
    connect(
        loader, &AppLoader::appLoadComplete, this,
        [this](bool success) { asyncStepComplete(LoadFlags::APP_INFO, success); }, Qt::QueuedConnection);
    connect(loader, &AppLoader::startStep, this, &INimbarraEnv::startStep);
    connect(loader, &AppLoader::finishStep, this, &INimbarraEnv::finishStep);
    connect(loader, &AppLoader::verboseOutput, this, &INimbarraEnv::verboseOutput);
    resume = false;
    // Set before load so the queued completion matches; cleared when load fails to start, so a
    // stray report cannot end a later load.
    m_asyncStep = LoadFlags::APP_INFO;
    const bool started = loader->load(m_appDir, m_cancelMode == 1, m_cancelToken);
    if (!started)
        m_asyncStep = LoadFlags::NONE;
    return started;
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

// A fresh pack database each time; the scanner is also handed the external tool folder list that
// loadTools passes on to the tool scan.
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

// ensureToolsDir supplies m_toolsDirPath and m_toolsVersion for the scan, and the pack database
// comes from the pack step that setRequestedFlags forces and runs first.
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

// One AssetRefLoader per project, all in parallel. The generation number lets an older step's
// loaders finish harmlessly; the counter reaches zero with the last one, e.g. three projects count
// 3, 2, 1, 0 and the third finish completes the step. No application or no projects completes the
// step at once.
bool NimbarraEnv::loadAssetRefsStep(bool& resume)
{
    beginStep(QStringLiteral("Loading asset repository references"));
    const int32_t generation = ++m_assetRefsGeneration;
    m_pendingAssetRefLoaders = 0;
    const QVector<std::shared_ptr<ProjectInfo>> projects
        = m_appInfo ? m_appInfo->mutableProjects() : QVector<std::shared_ptr<ProjectInfo>>();
    for (const std::shared_ptr<ProjectInfo>& project : projects) {
        auto* loader = new AssetRefLoader(m_gitJobMgr, project.get(), &m_errors, this);
        // Queued, so a loader that finishes inside loadReferences cannot drive the counter to zero
        // before the later loaders are counted and started.
        connect(
            loader, &AssetRefLoader::loadReferencesFinished, this,
            [this, loader, project, generation] {
                loader->deleteLater();
                // A loader of an earlier step reports to nobody.
                if (generation != m_assetRefsGeneration)
                    return;
                // The lambda holds the project by shared pointer, so it still exists when the late
                // result arrives.
                project->setRepositories(loader->references());
                if (--m_pendingAssetRefLoaders == 0)
                    asyncStepComplete(LoadFlags::ASSET_REFS, true);
            },
            Qt::QueuedConnection);
        ++m_pendingAssetRefLoaders;
        loader->loadReferences();
    }
    if (m_pendingAssetRefLoaders != 0) {
        resume = false;
        m_asyncStep = LoadFlags::ASSET_REFS;
        return true;
    }
    m_loadedFlags |= toInt(LoadFlags::ASSET_REFS);
    emit finishStep(0, QStringLiteral("Finished loading asset repository references"), true);
    return true;
}

// Starts the asynchronous manifest load. The tools folder is needed first because ManifestDbMaker
// takes m_toolsVersion.
bool NimbarraEnv::loadManifestDataStep(bool& resume)
{
    beginStep(QStringLiteral("Loading the manifest data"));
    if (!ensureToolsDir()) {
        emit finishStep(0, QStringLiteral("Finished loading the manifest data with error"), false);
        return false;
    }
    m_manifestDb = std::make_shared<ManifestDbMaker>(m_toolsVersion);
    if (m_operatingMode == Offline) {
        m_errors.append(
            QueryAPIError(QueryAPIError::SeverityError,
                          QStringLiteral("OFFLINE mode is no longer supported. Use Local Content instead.")),
            false);
        return false;
    }
    // The earlier loader is moved aside, not destroyed, as the header explains, and disconnected
    // so its late completion cannot reach this environment.
    if (m_manifestLoader) {
        m_manifestLoader->disconnect(this);
        m_retiredManifestLoader = std::move(m_manifestLoader);
    }
    m_manifestLoader = std::make_unique<ManifestLoader>(&m_logger, &m_downloadManager, &m_errors, m_packDb,
                                                        m_manifestDb, m_operatingMode, QDir(m_lcsDir));
    ManifestLoader* loader = m_manifestLoader.get();
    connect(loader, &ManifestLoader::startStep, this, &INimbarraEnv::startStep);
    connect(loader, &ManifestLoader::finishStep, this, &INimbarraEnv::finishStep);
    connect(loader, &ManifestLoader::verboseOutput, this, &INimbarraEnv::verboseOutput);
    // Direct, so completion can run inside load() and re-enter runSteps from there.
    connect(
        loader, &ManifestLoader::manifestLoadComplete, this,
        [this](bool success) { onManifestLoadComplete(LoadFlags::MANIFEST_DATA, success); }, Qt::DirectConnection);
    resume = false;
    m_asyncStep = LoadFlags::MANIFEST_DATA;
    const bool started = loader->load(m_cancelToken);
    // If completion already ran inside load(), m_asyncStep may now belong to the next step; only a
    // still-pending MANIFEST_DATA is cleared.
    if (!started && m_asyncStep == LoadFlags::MANIFEST_DATA)
        m_asyncStep = LoadFlags::NONE;
    return started;
}

// Tech-pack URIs are resolved even after a failed load, before the step completes, so every later
// step sees local file URLs or the affected entries removed.
void NimbarraEnv::onManifestLoadComplete(LoadFlags step, bool success)
{
    if (m_manifestDb) {
        for (const std::shared_ptr<ManifestGroup>& group : m_manifestDb->mutableGroups())
            resolveTechPackReferences(group);
    }
    if (!success)
        m_errors.append(
            QueryAPIError(QueryAPIError::SeverityError, QStringLiteral("Manifest loading completed with error.")),
            false);
    asyncStepComplete(step, success);
}

bool NimbarraEnv::parseTechPackUri(const QString& uri, QString& packId, QString& path)
{
    static const QString scheme = QStringLiteral("techpack:");
    if (!uri.startsWith(scheme))
        return false;
    const QString rest = uri.mid(scheme.size());
    const int slash = rest.indexOf(QLatin1Char('/'));
    if (slash < 0) {
        packId = rest;
        return true;
    }
    packId = rest.left(slash);
    path = rest.mid(slash);
    return true;
}

// Callers pass only URIs parseTechPackUri accepted, so its result is not checked here. packGuid is
// written only on success.
QString NimbarraEnv::techPackFile(const QString& uri, bool group, const QString& name, QString& packGuid,
                                  QString& warning) const
{
    QString packId;
    QString path;
    parseTechPackUri(uri, packId, path);
    const std::shared_ptr<NimbarraPack> pack = m_packDb ? m_packDb->packByGuid(packId) : nullptr;
    if (!pack) {
        warning = (group ? QStringLiteral("The manifest group '%1' referenced pack id '%2' which was not loaded, this "
                                          "manifest group was not included in the active set of content")
                         : QStringLiteral("The manifest item '%1' referenced pack id '%2' which was not loaded, this "
                                          "manifest item was not included in the active set of content"))
                      .arg(name, packId);
        return QString();
    }
    const QString root = pack->location.absolutePath();
    const QString local = root + path;
    // The URI comes from a manifest, perhaps a downloaded one: it names a file
    // of the pack, never one elsewhere ("..").
    const QString cleanRoot = QDir::cleanPath(root);
    const QString cleanLocal = QDir::cleanPath(local);
    // cleanPath folds "..", so "/docs/../../x" lands outside and fails; the added "/" keeps a
    // sibling like "/packs/p2" from passing as inside "/packs/p". A URI with no path maps to the
    // root itself, which is accepted.
    const bool inside = cleanLocal == cleanRoot || cleanLocal.startsWith(cleanRoot + QLatin1Char('/'));
    if (!inside || !QFileInfo::exists(local)) {
        warning
            = (group ? QStringLiteral("The manifest group '%1' referenced a location '%2' in pack '%3' that was not "
                                      "present, this manifest group was not included in the active set of content")
                     : QStringLiteral("The manifest item '%1' referenced a location '%2' in pack '%3' that was not "
                                      "present, this manifest item was not included in the active set of content"))
                  .arg(name, local, packId);
        return QString();
    }
    packGuid = pack->guid;
    return local;
}

// A group whose own tech-pack URI fails is removed whole with one warning; otherwise each
// tech-pack item is resolved, and failing items are removed after the loop so that itemStorage is
// not changed while it is iterated. Non-tech-pack URIs are left as they are.
void NimbarraEnv::resolveTechPackReferences(const std::shared_ptr<ManifestGroup>& group)
{
    if (!group || !m_manifestDb)
        return;
    QString packGuid;
    QString warning;
    QString packId;
    QString path;
    if (parseTechPackUri(group->uri().toString(), packId, path)) {
        const QString local = techPackFile(group->uri().toString(), true, group->name(), packGuid, warning);
        if (local.isEmpty()) {
            m_manifestDb->removeGroup(group);
            m_errors.append(QueryAPIError(QueryAPIError::SeverityWarning, warning), false);
            return;
        }
        group->setPackId(packGuid);
        group->setUri(QUrl::fromLocalFile(local));
    }
    QVector<ManifestItemPtr> failed;
    for (const ManifestItemPtr& item : group->itemStorage()) {
        if (!parseTechPackUri(item->uri().toString(), packId, path))
            continue;
        const QString local = techPackFile(item->uri().toString(), false, item->name(), packGuid, warning);
        if (local.isEmpty()) {
            failed.append(item);
            m_errors.append(QueryAPIError(QueryAPIError::SeverityWarning, warning), false);
            continue;
        }
        item->setPackId(packGuid);
        item->setUri(QUrl::fromLocalFile(local));
    }
    for (const ManifestItemPtr& item : qAsConst(failed))
        group->removeItemInstance(item.get());
}

// Fetches the newest device-db asset named in the manifest through the global content manager.
// Without one, only data-version-2 applications fail; others get an info entry and the step is
// loaded synchronously.
bool NimbarraEnv::loadDeviceDbStep(bool& resume)
{
    beginStep(QStringLiteral("Loading the device db"));
    const QString failed = QStringLiteral("Finished loading the device db with error");
    const std::shared_ptr<LibItem> item = m_manifestDb ? m_manifestDb->latestDeviceDbItem() : nullptr;
    if (!item) {
        const QString text = QStringLiteral("No device-db assets found in manifest");
        // Applications of data version 2 need the database; older ones do without.
        if (m_appInfo && m_appInfo->dataVersion() == 2) {
            m_errors.append(QueryAPIError(QueryAPIError::SeverityError, text), false);
            emit finishStep(0, failed, false);
            return false;
        }
        m_errors.append(QueryAPIError(QueryAPIError::SeverityInfo, text), false);
        m_loadedFlags |= toInt(LoadFlags::DEVICE_DB);
        emit finishStep(0, QStringLiteral("Finished loading the device db (%1 ms)").arg(stepMilliseconds()), true);
        return true;
    }
    // globalContentMgr reports its own reason into m_errors when it gives no manager, so only the
    // finish signal is added.
    const std::shared_ptr<GlobalContentMgr> manager = globalContentMgr(m_errors, m_operatingMode);
    if (!manager) {
        emit finishStep(0, failed, false);
        return false;
    }
    // UniqueConnection keeps repeated loads with the same manager from forwarding each output line
    // more than once.
    connect(manager.get(), &GlobalContentMgr::standardOutReady, this, &INimbarraEnv::streamStdout,
            Qt::UniqueConnection);
    connect(manager.get(), &GlobalContentMgr::standardErrorReady, this, &INimbarraEnv::streamStderr,
            Qt::UniqueConnection);
    // The manager reports every request of every client: this step takes the
    // end of its own asset, once, from the event loop (a request can end
    // inside the call that makes it).
    disconnect(m_deviceDbConnection);
    // Copied into the lambda so the match does not depend on the item after this call.
    const QString id = item->id();
    const QString name = item->name();
    const QString commit = item->commit();
    m_deviceDbConnection = connect(
        manager.get(), &GlobalContentMgr::downloadComplete, this,
        [this, id, name, commit](const QueryAPIErrorList& errors, const QString& asset, const QString& version,
                                 const QString& dir, bool success) {
            // Another client's download, or this asset at another commit, is ignored; a match by
            // id or by name counts only with the exact commit.
            if ((asset != id && asset != name) || version != commit)
                return;
            // Disconnected before handling so a second matching report cannot complete the step
            // twice.
            disconnect(m_deviceDbConnection);
            onDeviceDbDownloadComplete(errors, asset, version, dir, success);
        },
        Qt::QueuedConnection);
    // Set before the request; the queued completion arrives only after this call returns to the
    // loop.
    resume = false;
    m_asyncStep = LoadFlags::DEVICE_DB;
    manager->requestAssetToDefault(&m_errors, id, commit, false);
    return true;
}

// Only the outcome and the asset name are used; the asset name goes into the failure entry, and
// the step then completes through asyncStepComplete either way.
void NimbarraEnv::onDeviceDbDownloadComplete(QueryAPIErrorList errors, QString asset, QString commit, QString dir,
                                             bool success)
{
    Q_UNUSED(errors)
    Q_UNUSED(commit)
    Q_UNUSED(dir)
    if (!success)
        m_errors.append(
            QueryAPIError(QueryAPIError::SeverityError,
                          QStringLiteral("Global asset download of %1 loading completed with error.").arg(asset)),
            false);
    asyncStepComplete(LoadFlags::DEVICE_DB, success);
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
