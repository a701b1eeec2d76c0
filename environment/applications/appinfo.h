#pragma once

#include <QDir>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class GitJobMgr;
class INimbarraEnv;
class IToolDb;
class Logger;
class ManifestDb;
class ProjectChangeMgr;
class ProjectInfo;
class QueryAPIErrorList;

// An application as its make data describes it: its folder, data and flow
// versions, tools folder and projects. Made by the environment for each
// application load, filled by the application loader, always held by
// shared pointer.
class AppInfo
{
public:
    explicit AppInfo(INimbarraEnv* environment);

    // The environment that made it; null once that environment is gone, so
    // that a client holding the record across a reload reads no freed memory.
    INimbarraEnv* environment() const;

    int32_t dataVersion() const { return m_dataVersion; }
    void setDataVersion(int32_t version) { m_dataVersion = version; }
    int32_t flowVersion() const { return m_flowVersion; }
    void setFlowVersion(int32_t version) { m_flowVersion = version; }
    QDir& appDir() { return m_appDir; }
    const QDir& appDir() const { return m_appDir; }
    const QString& toolsDir() const { return m_toolsDir; }
    void setToolsDir(const QString& folder) { m_toolsDir = folder; }
    QString& buildSupport() { return m_buildSupport; }
    const QString& buildSupport() const { return m_buildSupport; }

    void addProject(const std::shared_ptr<ProjectInfo>& project);
    QVector<std::shared_ptr<const ProjectInfo>> projects() const;
    const QVector<std::shared_ptr<ProjectInfo>>& mutableProjects() const { return m_projects; }
    // Each project's folder name (of its canonical path; empty for a
    // folder that does not exist), in project order.
    QStringList projectNames() const;
    // The last project of that name (case-sensitive); null when none.
    std::shared_ptr<const ProjectInfo> findProject(const QString& name) const;
    std::shared_ptr<ProjectInfo> findProject(const QString& name);

    // The change manager of the named project. Project changes are not part
    // of this build yet: answers null with an error entry.
    std::shared_ptr<ProjectChangeMgr> projectChangeMgr(Logger* logger, QueryAPIErrorList* errors, INimbarraEnv* env,
                                                       std::shared_ptr<const ManifestDb> manifestDb,
                                                       std::shared_ptr<const IToolDb> toolDb,
                                                       std::shared_ptr<GitJobMgr> gitJobMgr, const QString& name,
                                                       int32_t verbosity);

    // Writes the application's answer to "<appDir>/.nbkqueryapi" (the five
    // application variables, no defaults); false when the write failed.
    bool writeCache() const;

private:
    QPointer<INimbarraEnv> m_environment;
    int32_t m_dataVersion = 0;
    int32_t m_flowVersion = 0;
    QVector<std::shared_ptr<ProjectInfo>> m_projects;
    QDir m_appDir;
    QString m_toolsDir;
    QString m_buildSupport;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
