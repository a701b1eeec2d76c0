/*
 * Holds one application's projects and properties, hands the projects out as read-only views,
 * finds them by name and writes the application's answer back as a cache file. Projects stay in
 * the order they were added. Every lookup scans the whole list, so when two projects share a name
 * the last one wins. writeCache builds an AppProjectDataSet from the stored fields and writes it
 * into the application folder.
 */
#include "environment/applications/appinfo.h"

#include "environment/applications/appprojectdataset.h"
#include "environment/applications/projectinfo.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/inimbarraenv.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

AppInfo::AppInfo(INimbarraEnv* environment)
    : m_environment(environment)
{ }

INimbarraEnv* AppInfo::environment() const
{
    // QPointer answers null once the object it points to has been destroyed, which is how a stale
    // environment reads as null.
    return m_environment.data();
}

void AppInfo::addProject(const std::shared_ptr<ProjectInfo>& project)
{
    m_projects.append(project);
}

QVector<std::shared_ptr<const ProjectInfo>> AppInfo::projects() const
{
    QVector<std::shared_ptr<const ProjectInfo>> result;
    // Reserving first avoids regrowth; each entry is copied as a pointer to const, so callers
    // cannot change a project through the result.
    result.reserve(m_projects.size());
    for (const auto& project : m_projects)
        result.append(project);
    return result;
}

QStringList AppInfo::projectNames() const
{
    QStringList names;
    for (const auto& project : m_projects)
        names.append(project->name());
    return names;
}

std::shared_ptr<const ProjectInfo> AppInfo::findProject(const QString& name) const
{
    // The lookup changes nothing, and its result is converted back to a pointer to const before it
    // is returned.
    return const_cast<AppInfo*>(this)->findProject(name);
}

std::shared_ptr<ProjectInfo> AppInfo::findProject(const QString& name)
{
    std::shared_ptr<ProjectInfo> found;
    // There is no early exit, so a later match overwrites an earlier one; the result is null when
    // no project has that name.
    for (const auto& project : m_projects) {
        if (project->name() == name)
            found = project;
    }
    return found;
}

std::shared_ptr<ProjectChangeMgr> AppInfo::projectChangeMgr(Logger* logger, QueryAPIErrorList* errors,
                                                            INimbarraEnv* env,
                                                            std::shared_ptr<const ManifestDb> manifestDb,
                                                            std::shared_ptr<const IToolDb> toolDb,
                                                            std::shared_ptr<GitJobMgr> gitJobMgr,
                                                            const QString& name, int32_t verbosity)
{
    // The tool database is not passed on to the project.
    Q_UNUSED(toolDb)
    std::shared_ptr<ProjectChangeMgr> manager;
    // The last project with a matching name supplies the manager; the result is null when none
    // matches.
    for (const auto& project : m_projects) {
        if (project->name() == name)
            manager = project->projectChangeMgr(logger, errors, env, manifestDb, gitJobMgr, verbosity);
    }
    return manager;
}

bool AppInfo::writeCache() const
{
    AppProjectDataSet set;
    // set() keeps only known names, and all five names written here are in its application table.
    // NBK_PROJECTS joins the names with spaces, so projects "a" and "b" give "a b".
    set.set(QStringLiteral("NBK_TYPE"), QStringLiteral("APPLICATION"));
    set.set(QStringLiteral("NBK_PROJECTS"), projectNames().join(QLatin1Char(' ')));
    set.set(QStringLiteral("NBK_QUERY"), QStringLiteral("1"));
    set.set(QStringLiteral("NBK_TOOLS_DIR"), m_toolsDir);
    set.set(QStringLiteral("NBK_BUILD_SUPPORT"), m_buildSupport);
    return set.writeToFile(m_appDir.absoluteFilePath(QStringLiteral(".nbkqueryapi")));
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
