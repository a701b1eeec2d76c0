// The bridge's device-support and content services: the support-library
// check, the marker files of a project's libraries, the device database and
// downloads of global assets.

#include "app_framework/bridge/vxexcludeuserinputseventfilter.h"
#include "app_framework/bridge/vxnbkenv.h"
#include "app_framework/utilities/supportlibrary.h"
#include "configurator_core/log/vxlogcategory.h"
#include "environment/applications/appinfo.h"
#include "environment/applications/projectinfo.h"
#include "environment/installation/inimbarraenv.h"
#include "environment/installation/jsonscanner.h"
#include "environment/platform/regularfile.h"
#include "assets/assetdownloadtask.h"
#include "assets/assetrequest.h"
#include "manifests/assetinstance.h"
#include "manifests/globalcontentmgr.h"
#include "manifests/libgroup.h"
#include "manifests/libitem.h"
#include "manifests/manifestdb.h"
#include "manifests/manifestgroup.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace nimbar {
namespace config_toolkit {

using tessaro::nbk::nbkqueryapi::AppInfo;
using tessaro::nbk::nbkqueryapi::AssetDownloadTask;
using tessaro::nbk::nbkqueryapi::AssetInstance;
using tessaro::nbk::nbkqueryapi::AssetRequest;
using tessaro::nbk::nbkqueryapi::GlobalContentMgr;
using tessaro::nbk::nbkqueryapi::INimbarraEnv;
using tessaro::nbk::nbkqueryapi::JsonScanner;
using tessaro::nbk::nbkqueryapi::LibItem;
using tessaro::nbk::nbkqueryapi::LoadFlags;
using tessaro::nbk::nbkqueryapi::LocationGlobal;
using tessaro::nbk::nbkqueryapi::ManifestDb;
using tessaro::nbk::nbkqueryapi::ProjectInfo;

namespace {

// The largest "props.json" of a support library that is read.
constexpr qint64 kMaxPropsBytes = 1024 * 1024;

// core.name of a props document; a null text when there is none.
QString coreName(const QJsonObject& properties)
{
    // Gives a null text when "core" is not an object or has no "name" member, so callers can tell
    // a missing name from one that is present but empty.
    const QJsonValue core = properties.value(QStringLiteral("core"));
    if (!core.isObject() || !core.toObject().contains(QStringLiteral("name")))
        return QString();
    // toString gives a null text for a value that is not a string, and this maps it to an empty,
    // non-null text. For example, {"core":{"name":3}} yields "" and passes the caller's isNull
    // check, while {"core":{}} yields a null text and fails it.
    const QString name = core.toObject().value(QStringLiteral("name")).toString();
    return name.isNull() ? QStringLiteral("") : name;
}

// The props.json document of the folder; false when it cannot be opened.
// A document too large or with a repeated member reads as empty (it does
// not parse).
bool readProps(const QDir& folder, QJsonObject* properties)
{
    QFile file(folder.filePath(propsFileName()));
    if (!tessaro::nbk::nbkqueryapi::openRegularFileForReading(file))
        return false;
    // A file over the limit still counts as found: this returns true and leaves `properties` as
    // the caller made it, so the caller reports a missing core/name rather than a missing file.
    if (file.size() > kMaxPropsBytes)
        return true;
    // Reading one byte past the limit catches a file that grew after its size was checked; such a
    // read is treated as too large.
    const QByteArray bytes = file.read(kMaxPropsBytes + 1);
    // The scanner runs before Qt's parser, which would otherwise accept a repeated member; any
    // problem it finds leaves the document unread.
    if (bytes.size() > kMaxPropsBytes || JsonScanner::scan(bytes).problem != JsonScanner::Problem::None)
        return true;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    // A document whose top level is an array or a scalar leaves `properties` untouched.
    if (document.isObject())
        *properties = document.object();
    return true;
}

// The repository name under which the global content manager keeps that
// manifest asset's versions; the id itself when the manifest does not know it.
QString globalAssetName(const QString& id, const QString& commit)
{
    const std::shared_ptr<const ManifestDb> db = VxNbkEnv::manifestDb();
    // A missing manifest, group or commit each falls back to the id itself.
    const auto group = db ? db->group(id) : nullptr;
    const auto item = group ? group->itemByCommit(commit) : nullptr;
    return item ? AssetRequest::fromManifestItem(item, LocationGlobal, false)->name() : id;
}

// The download of that version to the global folder that the manager runs now, if any.
AssetDownloadTask* runningDownload(const GlobalContentMgr& manager, const QString& id, const QString& commit)
{
    // Only a task with the same id and commit and a global location matches; a running download of
    // that version to another location does not count.
    for (AssetDownloadTask* task : manager.runningTasks()) {
        if (task->item()->id() == id && task->item()->commit() == commit
            && task->request()->locationKind() == LocationGlobal)
            return task;
    }
    return nullptr;
}

} // namespace

void VxNbkEnv::ensureManifestData(bool logErrors)
{
    // Returns at once without an environment or once the manifest data is loaded, so repeated
    // lookups cost nothing.
    if (!m_env || m_env->isDataLoaded(LoadFlags::MANIFEST_DATA))
        return;
    // The frame keeps the environment from being replaced while its load runs beneath this call,
    // and it stays held through the logging below.
    const EnvironmentFrame frame(this);
    {
        // The blocker lives only as long as the load, so user input is allowed again before any
        // errors are logged.
        const std::unique_ptr<VxExcludeUserInputsEventFilter> blocker = VxExcludeUserInputsEventFilter::install();
        loadData(LoadFlags::SYNCHRONOUS | LoadFlags::MANIFEST_DATA);
    }
    // logQueryErrors writes every error the environment holds, including errors it held before
    // this load.
    if (logErrors && m_env)
        logQueryErrors(m_env->errors());
}

VxResult<SupportLibraryInfo> VxNbkEnv::supportLibraryInfo(const QDir& folder)
{
    const QString path = folder.absolutePath();
    VxNbkEnv* bridge = instance();
    // Without a bridge the devicesupport.xml check is skipped, and only props.json on disk is
    // read.
    if (bridge && QFileInfo(folder.filePath(deviceSupportFileName())).exists()) {
        const VxResult<VxVersion> version = VxVersion::fromVersionFile(folder);
        // A devicesupport.xml without a readable version file is an error, not a fall-through to
        // props.json.
        if (!version.isSuccess())
            return VxError(-1, tr("Illegal asset. Found 'devicesupport.xml' but missing 'version.xml' file. %1")
                                   .arg(path));
        return SupportLibraryInfo {deviceSupportLibraryName(folder), version.value()};
    }
    if (bridge) {
        const std::shared_ptr<const AppInfo> app = bridge->appInfo();
        const std::shared_ptr<const ProjectInfo> project
            = currentProject(app, bridge->m_documentPath, bridge->m_applicationDirectory);
        // Only a data-version 2 project's asset instances stand in for props.json; other projects,
        // and folders no instance owns, fall through to the file on disk.
        if (project && project->dataVersion() == 2) {
            for (const std::shared_ptr<AssetInstance>& asset : project->assetInstances()) {
                if (asset->directory() != folder)
                    continue;
                QJsonObject properties;
                // Only "core" is copied, so coreName sees the same shape it reads from a
                // props.json file.
                const QJsonValue core = asset->properties().value(QStringLiteral("core"));
                if (core.isObject())
                    properties.insert(QStringLiteral("core"), core);
                const QString name = coreName(properties);
                if (name.isNull())
                    return VxError(-1, tr("Illegal asset. 'props.json' does not include required core/name "
                                          "property. %1")
                                           .arg(path));
                // Here the version comes from the asset instance, not from a version file.
                return SupportLibraryInfo {name, VxVersion::fromEnvironmentVersion(asset->version())};
            }
        }
    }
    QJsonObject properties;
    if (!readProps(folder, &properties))
        return VxError(-1, tr("Illegal asset. No 'devicesupport.xml' or 'props.json' file found. %1").arg(path));
    const QString name = coreName(properties);
    if (name.isNull())
        return VxError(-1, tr("Illegal asset. 'props.json' does not include required core/name property. %1")
                               .arg(path));
    // props.json names the library, but its version still comes from version.xml in the same
    // folder.
    const VxResult<VxVersion> version = VxVersion::fromVersionFile(folder);
    if (!version.isSuccess())
        return VxError(-1, tr("Illegal asset. Found 'props.json' but missing 'version.xml' file. %1").arg(path));
    return SupportLibraryInfo {name, version.value()};
}

VxPathUtilsData VxNbkEnv::deviceSupportPathUtils(const QString& path)
{
    VxNbkEnv* bridge = instance();
    // Without an environment the data lists no files.
    if (!bridge || !bridge->m_env)
        return VxPathUtilsData(2, {});
    // The document path is swapped for this lookup so that appInfo loads the application that
    // holds `path`; it is restored below.
    const QString remembered = bridge->m_documentPath;
    setDocumentPath(path);
    QStringList files;
    {
        const std::shared_ptr<const AppInfo> app = bridge->appInfo();
        const std::shared_ptr<const ProjectInfo> project
            = currentProject(app, bridge->m_documentPath, bridge->m_applicationDirectory);
        if (project) {
            QVector<QDir> folders;
            QString marker = deviceSupportFileName();
            // When the project lists no device-support folders, the device database folder stands
            // in for them and props.json becomes the marker.
            if (project->deviceSupportDirs(folders) == 0) {
                // The latest device database must be on disk before its folder is named.
                deviceDb(QString());
                const QString database = project->deviceDbDir();
                if (!database.isEmpty())
                    folders.append(QDir(database));
                marker = propsFileName();
            }
            for (const QDir& folder : qAsConst(folders))
                files << folder.filePath(marker);
        }
    }
    VxPathUtilsData data(2, files);
    // Restored after the data is built, so the next appInfo call loads the application of the
    // remembered document again.
    setDocumentPath(remembered);
    return data;
}

VxResult<QDir> VxNbkEnv::deviceDb(const QString& location)
{
    // Built once up front; every failure below returns this same error.
    const VxError failure(-1, location.isEmpty() ? tr("Failed to obtain latest device-db.")
                                                 : tr("Failed to obtain device-db from %1.").arg(location));
    VxNbkEnv* bridge = instance();
    if (!bridge || !bridge->m_env)
        return failure;
    // Manifest errors are logged here, unlike in the asset requests.
    bridge->ensureManifestData(true);
    const std::shared_ptr<const ManifestDb> db = manifestDb();
    const std::shared_ptr<LibItem> latest = db ? db->latestDeviceDbItem() : nullptr;
    if (!latest)
        return failure;
    std::shared_ptr<LibItem> chosen;
    if (location.isEmpty()) {
        chosen = latest;
    } else if (const auto group = db->libGroup(latest->id())) {
        // Example: a location "/opt/content/devdb/1.2/" cleans to "/opt/content/devdb/1.2" and
        // matches an item whose request path cleans to "devdb/1.2". Letter case is ignored and the
        // first match wins.
        const QString wanted = QDir::cleanPath(location);
        for (const std::shared_ptr<LibItem>& item : group->libItems()) {
            const auto request = AssetRequest::fromManifestItem(item, LocationGlobal, true);
            if (request && wanted.endsWith(QDir::cleanPath(request->path()), Qt::CaseInsensitive)) {
                chosen = item;
                break;
            }
        }
    }
    // A location that matches no version of the latest item's group fails; it does not fall back
    // to the latest.
    if (!chosen)
        return failure;
    // Waits so that the folder is on disk before it is named; a version already present completes
    // at once.
    requestGlobalAsset(chosen->id(), chosen->commit(), true, false);
    // The environment may have gone meanwhile (a download waits in an event loop).
    INimbarraEnv* current = environment();
    const std::shared_ptr<GlobalContentMgr> manager = current ? current->globalContentMgr() : nullptr;
    if (!manager)
        return failure;
    return manager->assetDirectory(globalAssetName(chosen->id(), chosen->commit()), chosen->commit());
}

void VxNbkEnv::requestGlobalAsset(const QString& id, const QString& commit, bool wait, bool force)
{
    VxNbkEnv* bridge = instance();
    if (!bridge || !bridge->m_env)
        return;
    // Whether the version is on disk is known only with the manifest.
    bridge->ensureManifestData(false);
    // Checked again after the manifest load.
    if (!bridge->m_env)
        return;
    const std::shared_ptr<GlobalContentMgr> manager = bridge->m_env->globalContentMgr();
    if (!manager)
        return;
    // A download of this version that runs already: its one downloadComplete
    // is the answer, neither an early success nor a second request.
    if (AssetDownloadTask* task = runningDownload(*manager, id, commit)) {
        // Connecting here lets that running download's one downloadComplete reach this bridge's
        // clients.
        bridge->connectContentSignals(manager.get());
        if (wait) {
            // The frame defers any recreation asked for by slots that run inside the nested loop.
            const EnvironmentFrame frame(bridge);
            QEventLoop loop;
            // Quitting on destroyed as well ends the wait for a task that goes away without
            // emitting complete.
            connect(task, &AssetDownloadTask::complete, &loop, &QEventLoop::quit, Qt::QueuedConnection);
            connect(task, &QObject::destroyed, &loop, &QEventLoop::quit, Qt::QueuedConnection);
            loop.exec();
        }
        return;
    }
    const QString name = globalAssetName(id, commit);
    // With `force`, the version is downloaded again even when it is on disk.
    if (force || !manager->hasAsset(name, commit)) {
        downloadGlobalAsset(id, commit, QString(), wait);
        return;
    }
    // The on-disk case answers at once through the same downloadComplete signal, with the absolute
    // asset folder and success.
    bridge->emitDownloadComplete(id, commit, manager->assetDirectory(name, commit).absolutePath(), true);
}

void VxNbkEnv::connectContentSignals(GlobalContentMgr* manager)
{
    // Qt::UniqueConnection on each connection makes the repeated calls from every request
    // harmless; without it each signal would be relayed once per call.
    connect(manager, &GlobalContentMgr::standardOutReady, this, &VxNbkEnv::emitStreamStdout, Qt::UniqueConnection);
    connect(manager, &GlobalContentMgr::standardErrorReady, this, &VxNbkEnv::emitStreamStderr, Qt::UniqueConnection);
    // The manager's git commands are reported to clients as level-0 steps.
    connect(manager, &GlobalContentMgr::startingGitCommand, this, &VxNbkEnv::emitLevelZeroStartStep,
            Qt::UniqueConnection);
    connect(manager, &GlobalContentMgr::finishedGitCommand, this, &VxNbkEnv::emitLevelZeroFinishStep,
            Qt::UniqueConnection);
    // Signal-to-signal: the manager's completions reach clients directly, without passing through
    // emitDownloadComplete.
    connect(manager, &GlobalContentMgr::downloadComplete, this, &VxNbkEnv::downloadComplete, Qt::UniqueConnection);
}

void VxNbkEnv::downloadGlobalAsset(const QString& id, const QString& commit, const QString& target, bool wait)
{
    VxNbkEnv* bridge = instance();
    if (!bridge || !bridge->m_env)
        return;
    // The environment pointer is taken before the manifest load and used afterwards for the
    // content manager.
    INimbarraEnv* env = bridge->m_env;
    // The frame spans the manifest load and the request, which may wait in an event loop when
    // `wait` is set.
    const EnvironmentFrame frame(bridge);
    bridge->ensureManifestData(false);
    const std::shared_ptr<GlobalContentMgr> manager = env->globalContentMgr();
    if (!manager)
        return;
    bridge->connectContentSignals(manager.get());
    // The request's errors are added to the bridge's own list, which clearErrors empties;
    // requestGlobalAsset passes an empty target.
    manager->requestAsset(&bridge->m_errors, id, commit, target, wait);
}

} // namespace config_toolkit
} // namespace nimbar
