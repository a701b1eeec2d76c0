#pragma once

#include "environment/applications/appprojectdataset.h"
#include "environment/applications/fileset.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonValue>
#include <QPair>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class AppEnvironment;
class AppInfo;
class AssetInstance;
class AssetRequest;
class BspInstance;
class GitJobMgr;
class INimbarraEnv;
class Instance;
class Logger;
class ManifestDb;
class ProjectChangeMgr;
class QueryAPIErrorList;

// The repository references of a project's assets: asset name to (reference
// name, resolved id) pairs, as the asset-reference loader returns them.
using RepositoryReferences = QHash<QString, QVector<QPair<QString, QString>>>;

// One project of an application: its folders, target, device and
// components from its make data, and what the project scan found in it
// (asset references, search roots, ignore and add-me sets, BSPs, asset
// instances). Filled by AppEnvironment::fillProjectInfo, which runs the
// scan; always held by shared pointer.
//
// The scan, the lookups from asset requests to folders and the folder walks
// live in projectassets.cpp, projectwalks.cpp and devicesupport.cpp.
class ProjectInfo
{
public:
    ProjectInfo(const std::shared_ptr<AppInfo>& owner, const QDir& projectDir, int32_t dataVersion, bool combined);
    virtual ~ProjectInfo();

    std::weak_ptr<AppInfo> owner() const { return m_owner; }
    const QString& appName() const { return m_appName; }
    int32_t dataVersion() const { return m_dataVersion; }
    const QDir& projectDir() const { return m_projectDir; }
    const QDir& libsDir() const { return m_libsDir; }
    const QDir& depsDir() const { return m_depsDir; }
    const QDir& bspsDir() const { return m_bspsDir; }
    const QDir& sharedDir() const { return m_sharedDir; }
    const QDir& globalDir() const { return m_globalDir; }
    const QDir& importsDir() const { return m_importsDir; }
    const QString& target() const { return m_target; }
    void setTarget(const QString& target) { m_target = target; }
    const QString& device() const { return m_device; }
    const QStringList& additionalDevices() const { return m_additionalDevices; }
    const QStringList& mpnList() const { return m_mpnList; }
    const FileSet& searchRoots() const { return m_searchRoots; }
    const FileSet& ignoreSet() const { return m_ignoreSet; }
    const FileSet& addmeSet() const { return m_addmeSet; }
    const QStringList& searchList() const { return m_searchList; }
    const QStringList& ignoreList() const { return m_ignoreList; }
    const QStringList& components() const { return m_components; }
    const QString& toolchain() const { return m_toolchain; }
    const QString& config() const { return m_config; }
    const QVector<std::shared_ptr<AssetRequest>>& assetRequests() const { return m_assetRequests; }
    const QVector<std::shared_ptr<AssetInstance>>& assetInstances() const { return m_assetInstances; }
    const RepositoryReferences& repositories() const { return m_repositories; }
    void setRepositories(const RepositoryReferences& references) { m_repositories = references; }
    const QVector<std::shared_ptr<BspInstance>>& bsps() const { return m_bsps; }
    const QStringList& ignoredFolderNames() const { return m_ignoredFolderNames; }
    bool componentDataValid() const { return m_componentDataValid; }
    bool isCombinedProject() const { return m_combined; }
    const QString& appPath() const { return m_appPath; }
    const QStringList& deviceProgramIds() const { return m_deviceProgramIds; }
    std::shared_ptr<const AppProjectDataSet> dataSet() const { return m_dataSet; }
    const QString& buildSupport() const { return m_buildSupport; }
    const QSet<QString>& conflictingAssets() const { return m_conflictingAssets; }

    // The folder name of the canonical project folder; empty when it does not exist.
    QString name() const;
    // The owner's tools folder; empty once the owner is gone.
    QString appToolsDir() const;
    void setDataSet(const AppProjectDataSet& set);
    // Blank-separated ids; an empty text changes nothing, blanks only empty the list.
    void setDeviceProgramIds(const QString& text);
    // The first BSP whose name is the target; null when none.
    std::shared_ptr<BspInstance> activeBsp() const;
    bool hasBspDirectory(const QDir& folder) const;

    // The project's change manager, made on the first call when `env` is
    // the library's own environment and kept for the project's lifetime
    // (later arguments do not matter); null when none was made.
    std::shared_ptr<ProjectChangeMgr> projectChangeMgr(Logger* logger, QueryAPIErrorList* errors, INimbarraEnv* env,
                                                       std::shared_ptr<const ManifestDb> manifestDb,
                                                       std::shared_ptr<GitJobMgr> gitJobMgr, int32_t verbosity);

    // The manager made by projectChangeMgr, if any; never makes one.
    std::shared_ptr<ProjectChangeMgr> existingChangeMgr() const { return m_changeMgr; }

    // ---- The project scan (asset references, search roots, ignore rules, BSPs)
    bool loadAssets(QueryAPIErrorList* errors, const QStringList& searchList, const QStringList& ignoreList);
    bool rescan(QueryAPIErrorList* errors);
    std::shared_ptr<AssetRequest> findAssetByDirectory(const QDir& folder) const;
    QString assetParentDirOf(const AssetRequest& request) const;
    QString assetPath(const AssetRequest& request) const;
    QString assetParentDirByName(const QString& name) const;
    QString assetPathByName(const QString& name) const;
    static QString assetParentDir(const AssetRequest& request, const QString& project, const QString& local,
                                  const QString& shared, const QString& global);
    static QString assetDirName(const AssetRequest& request, const QString& project, const QString& local,
                                const QString& shared, const QString& global);
    static QString assetPathIn(const AssetRequest& request, const QString& project, const QString& local,
                               const QString& shared, const QString& global);

    // ---- Folder walks and file queries
    QVector<QFileInfo> allFiles(bool filterFolders, QueryAPIErrorList* errors) const;
    QVector<QFileInfo> findInSearchRoots(bool filterFolders, const QRegularExpression& pattern, bool matchFiles,
                                         const QString& within, QueryAPIErrorList* errors) const;
    QVector<QFileInfo> findInActiveBsp(const QRegularExpression& pattern, QueryAPIErrorList* errors) const;
    QVector<QFileInfo> findInProject(const QRegularExpression& pattern, QueryAPIErrorList* errors) const;
    QVector<QFileInfo> findDirsInProject(const QRegularExpression& pattern, QueryAPIErrorList* errors) const;
    QVector<QFileInfo> findDirsInBspDir(const QRegularExpression& pattern, QueryAPIErrorList* errors) const;
    bool isFolderEnabled(const QFileInfo& folder) const;
    static bool isInside(const QFileInfo& entry, const QFileInfo& folder);
    static QString resolvePath(const QString& text, const QDir& base);

    // ---- Device-support content
    // Appends the device-support folders; 0 configurator-support libraries,
    // 1 device-support folders, 2 nothing found.
    int32_t deviceSupportDirs(QVector<QDir>& folders) const;
    // Absolute path of the device-database folder, or empty.
    QString deviceDbDir() const;

private:
    friend class AppEnvironment;
    struct Walk;

    bool scan(QueryAPIErrorList* errors);
    bool collectAssetRequests(QueryAPIErrorList* errors);
    void collectSearchRoots();
    void readIgnoreFile(const QString& path, FileSet& target, QueryAPIErrorList* errors) const;
    bool findBsps(QueryAPIErrorList* errors);
    bool addBsp(const QDir& folder, QueryAPIErrorList* errors);
    bool readAssetInstances(QueryAPIErrorList* errors);
    void applyActiveBspRules(QueryAPIErrorList* errors);
    void insertOptions(const QJsonValue& opt, const QDir& folder, bool* hadIgnore);
    void keepEffectiveAddme(QueryAPIErrorList* errors);

    void walkFiles(Walk& walk, const QFileInfo& folder, int budget) const;
    QVector<QFileInfo> walkFrom(const QFileInfo& start, bool filterFolders, const FileSet& ignore,
                                const QRegularExpression* pattern, bool matchFiles, QueryAPIErrorList* errors) const;

    std::weak_ptr<AppInfo> m_owner;
    QString m_appName;
    int32_t m_dataVersion = 0;
    QDir m_projectDir;
    QDir m_libsDir;
    QDir m_depsDir;
    QDir m_bspsDir;
    QDir m_sharedDir;
    QDir m_globalDir;
    QDir m_importsDir;
    QString m_target;
    QString m_device;
    QStringList m_additionalDevices;
    QStringList m_mpnList;
    FileSet m_searchRoots;
    FileSet m_ignoreSet;
    FileSet m_addmeSet;
    QStringList m_searchList;
    QStringList m_ignoreList;
    QStringList m_components;
    QString m_toolchain;
    QString m_config = QStringLiteral("Debug");
    QVector<std::shared_ptr<AssetRequest>> m_assetRequests;
    QVector<std::shared_ptr<AssetInstance>> m_assetInstances;
    RepositoryReferences m_repositories;
    QVector<std::shared_ptr<BspInstance>> m_bsps;
    std::shared_ptr<ProjectChangeMgr> m_changeMgr;
    QStringList m_ignoredFolderNames {QStringLiteral(".git")};
    bool m_componentDataValid = false;
    bool m_combined = false;
    QString m_appPath;
    QStringList m_deviceProgramIds;
    std::shared_ptr<AppProjectDataSet> m_dataSet;
    QString m_buildSupport;
    QSet<QString> m_conflictingAssets;
};

// An asset instance read from `folder`; null when its description cannot be
// read (the reasons are in `errors`).
std::shared_ptr<AssetInstance> createAssetInstance(QueryAPIErrorList* errors, const QDir& folder);

// Every ".nbkx" file below the instance's folder, read as indirect requests.
bool loadIndirectReferences(const std::shared_ptr<Instance>& instance,
                            QVector<std::shared_ptr<const AssetRequest>>& requests, QueryAPIErrorList* errors);

// Device-support kind of one folder on its own (see deviceSupportDirs).
int32_t deviceSupportKind(const QDir& folder);

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
