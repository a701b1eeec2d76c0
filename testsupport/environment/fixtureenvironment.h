#pragma once

#include "environment/installation/inimbarraenv.h"

#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class FixtureInstallation;

// An environment for the objects that only read its databases: the tool
// database the real environment loads from a FixtureInstallation (packs and
// tools, so a pack's newer tool wins as it does at home) and a manifest
// database the test builds (with ManifestDbMaker). Every other service
// answers like an environment with nothing loaded; the two database
// accessors throw the real environment's texts while their database is not set.
class FixtureEnvironment : public INimbarraEnv
{
    Q_OBJECT

public:
    FixtureEnvironment();
    ~FixtureEnvironment() override;

    // Loads packs and tools of `installation` through the real environment
    // and keeps its tool database; aborts (qFatal) when that fails.
    void loadTools(const FixtureInstallation& installation);
    void setToolDb(std::shared_ptr<const IToolDb> toolDb) { m_toolDb = std::move(toolDb); }
    void setManifestDb(std::shared_ptr<const ManifestDb> db) { m_manifestDb = std::move(db); }

    QString platformName() const override { return QStringLiteral("windows"); }
    int32_t timeout() const override { return 600000; }
    void setTimeout(int32_t) override { }
    bool queryFlag() const override { return false; }
    OperatingMode operatingMode() const override { return m_mode; }
    void setOperatingMode(OperatingMode mode) override { m_mode = mode; }
    void setCancelMode(int32_t) override { }
    bool findApplicationDir(const QString&, QString&) override { return false; }
    void log(int32_t, int32_t, const QString&) override { }
    std::shared_ptr<GlobalContentMgr> globalContentMgr() override { return nullptr; }
    bool loadEnvironmentData(LoadFlags, NbkCancelToken::ptr_t) override { return false; }
    bool loadEnvironmentData(LoadFlags) override { return false; }
    bool loadEnvironmentData(LoadFlags, const QDir&, NbkCancelToken::ptr_t) override { return false; }
    bool loadEnvironmentData(LoadFlags, const QDir&) override { return false; }
    const QueryAPIErrorList& errors() const override { return m_errors; }
    void clearErrors() override { m_errors.clear(); }
    bool isDataLoaded(LoadFlags flags) const override;
    bool isDataRequested(LoadFlags flags) const override { return isDataLoaded(flags); }
    bool flushAppInfo() override { return true; }
    bool runCodeGenerators(QueryAPIErrorList&, const QString&, std::shared_ptr<const ProjectInfo>) override
    {
        return false;
    }
    QString evaluateMacros(QueryAPIErrorList&, std::shared_ptr<const Tool>, const QString&, const QString&) override
    {
        return QString();
    }
    std::shared_ptr<const ManifestDb> manifestDb() const override;
    std::shared_ptr<ILocalContentStorage> localContentStorage() override { return nullptr; }
    std::shared_ptr<const IToolDb> toolDb() const override;
    std::shared_ptr<const INimbarraPackDb> packDb() const override { return nullptr; }
    std::shared_ptr<ISettings> settings() const override { return nullptr; }
    const Version& toolsVersion() const override { return m_toolsVersion; }
    const QString& toolsDirPath() const override { return m_toolsDir; }
    std::shared_ptr<const AppInfo> appInfo() const override { return nullptr; }
    QString docsDir() override { return QString(); }
    QFileInfo docLandingPage() override { return QFileInfo(); }
    std::unique_ptr<IManifestWriter> createManifestWriter() override;
    std::shared_ptr<ProjectChangeMgr> createProjectChangeMgr(std::shared_ptr<const ProjectInfo>, int32_t) override
    {
        return nullptr;
    }
    std::shared_ptr<IApplicationCreator> createApplicationCreator(bool, NbkCancelToken::ptr_t, int32_t) override
    {
        return nullptr;
    }
    QString queryText() const override { return QString(); }
    const QString& toolsDir() const override { return m_toolsDir; }

private:
    OperatingMode m_mode = OperatingMode::Direct;
    QueryAPIErrorList m_errors;
    Version m_toolsVersion;
    QString m_toolsDir;
    std::shared_ptr<const IToolDb> m_toolDb;
    std::shared_ptr<const ManifestDb> m_manifestDb;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
