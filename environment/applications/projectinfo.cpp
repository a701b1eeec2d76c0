/*
 * Implements the ProjectInfo members outside the scan and the folder walks: the constructor, the
 * project name, the owner's tools folder, the data set and device program ids, the BSP lookups,
 * and the change manager. The change manager is made on first request and then kept. The
 * destructor tells it the project is gone.
 */
#include "environment/applications/projectinfo.h"

#include "environment/applications/appinfo.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/nimbarraenv.h"
#include "manifests/assetinstance.h"
#include "manifests/bspinstance.h"
#include "projects/changes/projectchangemgr.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// The owner is held through a weak pointer, so a project never keeps its application alive.
// Members not set here keep their declared defaults, such as the "Debug" config.
ProjectInfo::ProjectInfo(const std::shared_ptr<AppInfo>& owner, const QDir& projectDir, int32_t dataVersion,
                         bool combined)
    : m_owner(owner)
    , m_dataVersion(dataVersion)
    , m_projectDir(projectDir)
    , m_combined(combined)
{ }

ProjectInfo::~ProjectInfo()
{
    // A client may keep the manager; it must not reach this project again.
    if (m_changeMgr)
        m_changeMgr->projectDestroyed();
}

QString ProjectInfo::name() const
{
    const QString canonical = m_projectDir.canonicalPath();
    // canonicalPath is empty for a folder that does not exist. Otherwise only the last part is
    // kept: "/work/app/proj_a" gives "proj_a".
    return canonical.isEmpty() ? QString() : QFileInfo(canonical).fileName();
}

QString ProjectInfo::appToolsDir() const
{
    const std::shared_ptr<AppInfo> owner = m_owner.lock();
    return owner ? owner->toolsDir() : QString();
}

void ProjectInfo::setDataSet(const AppProjectDataSet& set)
{
    // A new object replaces the old one, so pointers handed out earlier by dataSet() still see the
    // previous set.
    m_dataSet = std::make_shared<AppProjectDataSet>(set);
}

void ProjectInfo::setDeviceProgramIds(const QString& text)
{
    if (text.isEmpty())
        return;
    // Splitting on single blanks keeps empty parts: "a  b" (two blanks) gives "a", "", "b".
    QStringList ids = text.trimmed().split(QLatin1Char(' '));
    if (ids.size() == 1 && ids.first().isEmpty())
        ids.clear();
    m_deviceProgramIds = ids;
}

std::shared_ptr<BspInstance> ProjectInfo::activeBsp() const
{
    for (const auto& bsp : m_bsps) {
        // Exact, case-sensitive comparison of the BSP name with the current target.
        if (bsp->name() == m_target)
            return bsp;
    }
    return nullptr;
}

bool ProjectInfo::hasBspDirectory(const QDir& folder) const
{
    for (const auto& bsp : m_bsps) {
        // Plain QDir equality; with no BSPs the answer is false.
        if (bsp->directory() == folder)
            return true;
    }
    return false;
}

std::shared_ptr<ProjectChangeMgr> ProjectInfo::projectChangeMgr(Logger* logger, QueryAPIErrorList* errors,
                                                                INimbarraEnv* env,
                                                                std::shared_ptr<const ManifestDb> manifestDb,
                                                                std::shared_ptr<GitJobMgr> gitJobMgr,
                                                                int32_t verbosity)
{
    // The manager reaches the database through the project's environment.
    Q_UNUSED(manifestDb)
    auto* nimbarra = dynamic_cast<NimbarraEnv*>(env);
    // A non-library environment never creates a manager. It returns the existing one or null.
    if (!m_changeMgr && nimbarra) {
        // Only the asset-reference flag is forwarded, and only when the environment asked for that
        // data.
        const int32_t flags = env->isDataRequested(LoadFlags::ASSET_REFS) ? toInt(LoadFlags::ASSET_REFS) : 0;
        m_changeMgr = std::make_shared<ProjectChangeMgr>(logger, errors, this, std::move(gitJobMgr), verbosity, flags,
                                                         QDir(env->toolsDirPath()), nimbarra->localContentDir());
        // The token is handed over before resetFromProject runs, so the manager has it during the
        // reset.
        m_changeMgr->holdEnvironment(nimbarra->holdToken());
        m_changeMgr->resetFromProject();
    }
    return m_changeMgr;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
