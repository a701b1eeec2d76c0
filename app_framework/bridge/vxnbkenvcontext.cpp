// The bridge's application context: the document, the application loaded
// for it, its current project, components and MPN lists.

#include "app_framework/bridge/vxexcludeuserinputseventfilter.h"
#include "app_framework/bridge/vxnbkenv.h"
#include "configurator_core/log/vxlogcategory.h"
#include "environment/applications/appinfo.h"
#include "environment/applications/projectinfo.h"
#include "environment/installation/inimbarraenv.h"
#include "manifests/bspinstance.h"
#include "projects/bsp/bspdatamodel.h"

#include <stdexcept>

namespace nimbar {
namespace config_toolkit {

using tessaro::nbk::nbkqueryapi::AppInfo;
using tessaro::nbk::nbkqueryapi::BSPDataModel;
using tessaro::nbk::nbkqueryapi::BspInstance;
using tessaro::nbk::nbkqueryapi::INimbarraEnv;
using tessaro::nbk::nbkqueryapi::LoadFlags;
using tessaro::nbk::nbkqueryapi::ProjectInfo;
using tessaro::nbk::nbkqueryapi::QueryAPIErrorList;

namespace {

// The folder is the path or holds it: equal, or followed by "/" in the path.
// Letter case is ignored; "proj" does not hold "proj2".
bool folderHolds(const QString& folder, const QString& path)
{
    // An empty folder holds nothing, and the prefix test ignores case, so "C:/Proj" holds
    // "c:/proj/main.cfg".
    if (folder.isEmpty() || !path.startsWith(folder, Qt::CaseInsensitive))
        return false;
    // After a matching prefix the path must end there, or the folder must already end in "/", or
    // the next character of the path must be "/". For example, "proj" against "proj2/x" fails
    // because position 4 holds "2".
    return path.size() == folder.size() || folder.endsWith(QLatin1Char('/'))
        || path.at(folder.size()) == QLatin1Char('/');
}

// The MPN list of the BSP in `folder`; empty when it cannot be loaded. The
// model needs the tool database: without one there is no list.
QStringList bspMpnList(const QDir& folder)
{
    // Both the environment and the tool database must exist before a model is built.
    INimbarraEnv* env = VxNbkEnv::environment();
    if (!env || !VxNbkEnv::toolDatabase())
        return {};
    QueryAPIErrorList errors;
    try {
        // Errors the model's constructor puts into the list are logged at once. A runtime_error
        // from building or loading is logged at debug level and gives an empty list.
        BSPDataModel model(&errors, env);
        VxNbkEnv::logQueryErrors(errors);
        if (!model.loadBsp(folder, QString(), QString()))
            return {};
        return model.mpnList();
    } catch (const std::runtime_error& e) {
        qCDebug(lcLocal).noquote() << QString::fromUtf8(e.what());
        return {};
    }
}

} // namespace

// The flag compares against the stored path, so setting the path it already holds leaves the flag
// false. appInfo() reads this flag to decide whether to look for the application again.
void VxNbkEnv::setDocumentPath(const QString& path)
{
    VxNbkEnv* bridge = instance();
    if (!bridge)
        return;
    bridge->m_documentPathChanged = path != bridge->m_documentPath;
    bridge->m_documentPath = path;
}

void VxNbkEnv::clearDocumentPath()
{
    VxNbkEnv* bridge = instance();
    if (!bridge)
        return;
    // Clearing a path that is already empty raises no change.
    bridge->m_documentPathChanged = !bridge->m_documentPath.isEmpty();
    bridge->m_documentPath.clear();
}

void VxNbkEnv::setApplicationDirectory(const QString& path)
{
    if (VxNbkEnv* bridge = instance())
        bridge->m_applicationDirectory = path;
}

const QString& VxNbkEnv::applicationDirectory()
{
    // Without a bridge this returns a reference to a function-local static empty string, so the
    // reference stays valid after the call.
    static const QString none;
    VxNbkEnv* bridge = instance();
    return bridge ? bridge->m_applicationDirectory : none;
}

std::shared_ptr<const AppInfo> VxNbkEnv::appInfo()
{
    if (!m_env)
        return nullptr;
    const EnvironmentFrame frame(this);
    INimbarraEnv* env = m_env;
    // While a load is already under way no new load starts. The application is returned only if
    // its data has already loaded.
    if (duringLoad("Application asked for while the tools are loading; no application yet",
                   "Application asked for while it is loading; no application yet",
                   "Application asked for while data is loading; no application yet"))
        return env->isDataLoaded(LoadFlags::APP_INFO) ? env->appInfo() : nullptr;
    // A lookup is wanted when the document path changed since the last one. It is also wanted when
    // an application folder is set but no application data is loaded yet.
    const bool wanted = m_documentPathChanged
        || (!m_applicationDirectory.isEmpty() && !env->isDataLoaded(LoadFlags::APP_INFO));
    if (wanted) {
        const OwnLoadScope loading(this, OwnLoad::Application);
        // With neither a document path nor a folder, any loaded application is dropped, so the
        // call returns null.
        if (m_documentPath.isEmpty() && m_applicationDirectory.isEmpty()) {
            if (env->isDataLoaded(LoadFlags::APP_INFO))
                env->flushAppInfo();
        } else {
            QString folder = m_applicationDirectory;
            // The event filter stays installed for as long as blocker lives, which covers the
            // folder lookup and the synchronous load.
            const std::unique_ptr<VxExcludeUserInputsEventFilter> blocker = VxExcludeUserInputsEventFilter::install();
            bool found = true;
            // An explicit application folder wins. Only without one is the folder looked up from
            // the document path, and a failed lookup drops the old application.
            if (folder.isEmpty()) {
                found = env->findApplicationDir(m_documentPath, folder);
                if (!found && env->isDataLoaded(LoadFlags::APP_INFO))
                    env->flushAppInfo();
            }
            if (found) {
                const std::shared_ptr<const AppInfo> loaded
                    = env->isDataLoaded(LoadFlags::APP_INFO) ? env->appInfo() : nullptr;
                // The application is reloaded only when its folder differs from the loaded one, so
                // asking again for the same document costs nothing.
                const bool same = loaded && loaded->appDir() == QDir(folder);
                if (!same) {
                    if (loaded)
                        env->flushAppInfo();
                    // Both error lists are cleared first, so the logged list holds only this
                    // load's errors.
                    m_errors.clear();
                    env->clearErrors();
                    const QDir applicationDir(folder);
                    startLoad(LoadFlags::SYNCHRONOUS | LoadFlags::APP_INFO, &applicationDir);
                    logQueryErrors(env->errors());
                }
            }
        }
        // The flag is reset even when no application was found, so the same document triggers no
        // further lookup until its path changes.
        m_documentPathChanged = false;
    }
    return env->isDataLoaded(LoadFlags::APP_INFO) ? env->appInfo() : nullptr;
}

std::shared_ptr<const ProjectInfo> VxNbkEnv::currentProject(const std::shared_ptr<const AppInfo>& app,
                                                            const QString& documentPath,
                                                            const QString& applicationDirectory)
{
    if (!app)
        return nullptr;
    // The project is chosen in this order: the one whose folder string equals applicationDirectory
    // exactly, then the first whose folder holds the document, then the first project. The result
    // is null only for a null app or an empty project list.
    const QVector<std::shared_ptr<const ProjectInfo>> projects = app->projects();
    if (!applicationDirectory.isEmpty()) {
        for (const auto& project : projects) {
            // This is a plain, case-sensitive string comparison of absolute paths, unlike the
            // case-insensitive folderHolds below.
            if (project->projectDir().absolutePath() == applicationDirectory)
                return project;
        }
    }
    if (!documentPath.isEmpty()) {
        for (const auto& project : projects) {
            if (folderHolds(project->projectDir().absolutePath(), documentPath))
                return project;
        }
    }
    return projects.isEmpty() ? nullptr : projects.first();
}

VxResult<QStringList> VxNbkEnv::components()
{
    VxNbkEnv* bridge = instance();
    const std::shared_ptr<const ProjectInfo> project
        = bridge ? currentProject(bridge->appInfo(), bridge->m_documentPath, bridge->m_applicationDirectory)
                 : nullptr;
    // A missing bridge, application or project all give error code -1.
    if (!project)
        return VxError(-1, tr("Information about components not found."));
    return project->components();
}

QStringList VxNbkEnv::mpnList(const QString& path)
{
    if (!environment())
        return {};
    // A path inside a BSP folder uses that BSP's own model list. Any other path falls back to the
    // current project.
    const QString bspFolder = tessaro::nbk::nbkqueryapi::findBspDirectory(path);
    if (!bspFolder.isEmpty())
        return bspMpnList(QDir(bspFolder));
    return currentMpnList();
}

QStringList VxNbkEnv::currentMpnList()
{
    VxNbkEnv* bridge = instance();
    if (!bridge)
        return {};
    const std::shared_ptr<const ProjectInfo> project
        = currentProject(bridge->appInfo(), bridge->m_documentPath, bridge->m_applicationDirectory);
    if (!project)
        return {};
    // A document inside one of the project's BSP folders takes that BSP's list, and the first
    // matching BSP wins.
    for (const std::shared_ptr<BspInstance>& bsp : project->bsps()) {
        if (folderHolds(bsp->directory().absolutePath(), bridge->m_documentPath))
            return bspMpnList(bsp->directory());
    }
    // Without a matching BSP, the project's own MPN list is used. Failing that, the main device
    // comes first and the additional devices follow; for example, device "X" with additional {"Y"}
    // gives {"X", "Y"}.
    if (!project->mpnList().isEmpty())
        return project->mpnList();
    QStringList devices;
    if (!project->device().isEmpty())
        devices << project->device();
    return devices + project->additionalDevices();
}

} // namespace config_toolkit
} // namespace nimbar
