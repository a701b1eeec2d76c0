#pragma once

#include "environment/errors_and_log/logger.h"
#include "environment/installation/inimbarraenv.h"
#include "environment/packs_and_tools/program.h"
#include "manifests/downloadmanager.h"

#include <QDir>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class AppLoader;
class GitJobMgr;
class ManifestDbMaker;
class ManifestGroup;
class ManifestLoader;
class NimbarraPackDb;
class Program;
class Settings;
class ToolDb;

// The one implementation of INimbarraEnv. Clients never name it: the
// factory makes it. Construction finds the user's settings and reads the
// "@" test variables of the command line; the tools folder is found on the
// first step that needs it.
class NimbarraEnv : public INimbarraEnv, public std::enable_shared_from_this<NimbarraEnv>
{
    Q_OBJECT

public:
    // An empty list takes the application's own arguments. Throws
    // std::runtime_error when a response file cannot be read.
    explicit NimbarraEnv(const QStringList& arguments);
    ~NimbarraEnv() override;

    // INimbarraEnv
    QString platformName() const override;
    int32_t timeout() const override { return m_timeoutMs; }
    void setTimeout(int32_t milliseconds) override { m_timeoutMs = milliseconds; }
    bool queryFlag() const override { return false; }
    OperatingMode operatingMode() const override { return m_operatingMode; }
    void setOperatingMode(OperatingMode mode) override { m_operatingMode = mode; }
    void setCancelMode(int32_t mode) override;
    bool findApplicationDir(const QString& path, QString& applicationDir) override;
    void log(int32_t level, int32_t detail, const QString& text) override;
    // globalContentMgr(errors(), operatingMode()).
    std::shared_ptr<GlobalContentMgr> globalContentMgr() override;
    bool loadEnvironmentData(LoadFlags flags, NbkCancelToken::ptr_t token) override;
    bool loadEnvironmentData(LoadFlags flags) override;
    bool loadEnvironmentData(LoadFlags flags, const QDir& applicationDir, NbkCancelToken::ptr_t token) override;
    bool loadEnvironmentData(LoadFlags flags, const QDir& applicationDir) override;
    const QueryAPIErrorList& errors() const override { return m_errors; }
    void clearErrors() override { m_errors.clear(); }
    bool isDataLoaded(LoadFlags flags) const override;
    bool isDataRequested(LoadFlags flags) const override;
    bool flushAppInfo() override;
    bool runCodeGenerators(QueryAPIErrorList& errors, const QString& pass,
                           std::shared_ptr<const ProjectInfo> project) override;
    QString evaluateMacros(QueryAPIErrorList& errors, std::shared_ptr<const Tool> tool, const QString& text,
                           const QString& projectName) override;
    std::shared_ptr<const ManifestDb> manifestDb() const override;
    std::shared_ptr<ILocalContentStorage> localContentStorage() override;
    std::shared_ptr<const IToolDb> toolDb() const override;
    std::shared_ptr<const INimbarraPackDb> packDb() const override;
    std::shared_ptr<ISettings> settings() const override;
    const Version& toolsVersion() const override { return m_toolsVersion; }
    const QString& toolsDirPath() const override { return m_toolsDirPath; }
    std::shared_ptr<const AppInfo> appInfo() const override;
    QString docsDir() override;
    QFileInfo docLandingPage() override;
    std::unique_ptr<IManifestWriter> createManifestWriter() override;
    std::shared_ptr<ProjectChangeMgr> createProjectChangeMgr(std::shared_ptr<const ProjectInfo> project,
                                                             int32_t verbosity) override;
    std::shared_ptr<IApplicationCreator> createApplicationCreator(bool synchronous, NbkCancelToken::ptr_t token,
                                                                  int32_t verbosity) override;
    QString queryText() const override { return QString(); }
    const QString& toolsDir() const override;

    // Command line: "@NAME=VALUE" sets a test or override variable,
    // "@path" reads such lines from a response file.
    bool parseCommandLine(const QStringList& arguments, QueryAPIErrorList& errors);
    bool readResponseFile(const QString& path, QueryAPIErrorList& errors);
    bool applyVariable(const QString& source, int32_t lineNumber, const QString& line, QueryAPIErrorList& errors);
    // The variables handed to the make queries of an application.
    const QMap<QString, QString>& testVariables() const { return m_testVariables; }

    // Installation discovery. resolveToolsDir and checkToolsDir report into
    // errors(); parseToolsVersion reports nothing.
    QString toolsDirFromExecutable() const;
    bool resolveToolsDir(QString& folder, QString& source);
    // Resolves, checks and adopts the tools folder unless one is adopted.
    bool ensureToolsDir();
    bool checkToolsDir(const QString& folder);
    bool parseToolsVersion(const QString& folder, Version& version) const;
    // Both texts in the local 8-bit encoding, as child processes read them.
    static void setEnvironmentVariable(const QString& name, const QString& value);

    // The global content manager, made once the manifest data is loaded, in
    // the first project's global folder (the user's without an application);
    // none, with the reason in `errors`, before that or when the folder
    // cannot be made. Each call passes `mode` on to it.
    std::shared_ptr<GlobalContentMgr> globalContentMgr(QueryAPIErrorList& errors, OperatingMode mode);

    // Whether anything made here that points into this environment is held
    // by anyone but this environment and its loader: its application or a
    // project, a project's change manager, an application creator, the
    // settings store, the global content manager or the local content store.
    bool heldOutside() const;
    // Given to each application creator and project change manager made
    // here: heldOutside counts the copies, as nothing else tracks them.
    std::shared_ptr<const void> holdToken() const { return m_holdToken; }

    // The git job manager made at construction; shared with the content managers.
    std::shared_ptr<GitJobMgr> gitJobMgr() const { return m_gitJobMgr; }
    // The local content store's folder (setting "lcs_path", else lcsDir()).
    const QDir& localContentDir() const { return m_lcsDir; }
    DownloadManager& downloadManager() { return m_downloadManager; }

    // "techpack:<pack id>/<path>": the id and the path from its "/" on (a
    // text without "/" is all id and leaves `path` alone). False for any
    // other text.
    static bool parseTechPackUri(const QString& uri, QString& packId, QString& path);

    // Runs one code generator when an output is older than a source; true
    // when it did not need to run or ran successfully.
    bool runCodeGenerator(QueryAPIErrorList& errors, ProjectInfo* project,
                          const std::shared_ptr<const Program>& program,
                          const std::shared_ptr<Program::CodeGenerator>& generator);

private:
    // Data loading.
    // A load that starts while another runs is refused with an error entry.
    bool refuseWhileLoading();
    void setRequestedFlags(LoadFlags flags);
    bool runSteps();
    bool syncLoad();
    void asyncStepComplete(LoadFlags step, bool success);
    bool runStep(LoadFlags step, bool& resume);
    bool loadAppInfoStep(bool& resume);
    bool loadPacksStep();
    bool loadToolsStep();
    bool loadAssetRefsStep(bool& resume);
    bool loadManifestDataStep(bool& resume);
    bool loadDeviceDbStep(bool& resume);
    bool loadPacks();
    bool loadTools();
    void onManifestLoadComplete(LoadFlags step, bool success);
    void onDeviceDbDownloadComplete(QueryAPIErrorList errors, QString asset, QString commit, QString dir, bool success);
    void resolveTechPackReferences(const std::shared_ptr<ManifestGroup>& group);
    // The local file a tech-pack URI names inside its pack, with the pack's
    // guid; empty with `warning` set when the pack is not loaded or the file
    // is not there.
    QString techPackFile(const QString& uri, bool group, const QString& name, QString& packGuid,
                         QString& warning) const;
    void beginStep(const QString& text);
    QString stepMilliseconds() const;

    void logMessage(int32_t level, const QString& text);
    void logTestOverride(const QString& text);

    // Fields in the order their lifetime needs: the token, the error list
    // and the logger before the managers that borrow them.
    int32_t m_timeoutMs = 600000;
    bool m_bypassToolsChecks = false;
    QString m_toolsDirPath;
    Version m_toolsVersion;
    QString m_testToolsDir;
    QString m_nbkToolsDir;
    QString m_testAppDir;
    QDir m_appDir;
    QMap<QString, QString> m_testVariables;
    // The application and manifest loaders join here with the classes that
    // drive those steps.
    std::shared_ptr<ManifestDbMaker> m_manifestDb;
    std::shared_ptr<ToolDb> m_toolDb;
    std::shared_ptr<AppInfo> m_appInfo;
    std::shared_ptr<NimbarraPackDb> m_packDb;
    std::shared_ptr<Settings> m_settings;
    QStringList m_externalToolFolders;
    int32_t m_loadedFlags = 0;
    int32_t m_requestedFlags = 0;
    bool m_loading = false;
    int32_t m_pendingAssetRefLoaders = 0;
    // Counts the asset-reference steps: a loader of an earlier one reports to nobody.
    int32_t m_assetRefsGeneration = 0;
    NbkCancelToken::ptr_t m_cancelToken;
    QueryAPIErrorList m_errors;
    Logger m_logger;
    QRegularExpression m_toolsFolderPattern;
    QRegularExpression m_toolsFolderPattern3;
    QDir m_lcsDir;
    QDir m_globalDir;
    DownloadManager m_downloadManager;
    // After the download manager, so that they go first. The loader of the
    // load before stays until the next one: it may be the sender of the
    // signal during which a new load starts.
    std::unique_ptr<ManifestLoader> m_manifestLoader;
    std::unique_ptr<ManifestLoader> m_retiredManifestLoader;
    std::unique_ptr<AppLoader> m_appLoader;
    // The step whose completion the load waits for; a completion of any
    // other step (a late one of an earlier load) is ignored.
    LoadFlags m_asyncStep = LoadFlags::NONE;
    std::shared_ptr<GitJobMgr> m_gitJobMgr;
    // Both borrow the logger, the error list and the download manager above.
    std::shared_ptr<GlobalContentMgr> m_globalContentMgrPtr;
    std::shared_ptr<ILocalContentStorage> m_localContentStorage;
    QMetaObject::Connection m_deviceDbConnection;
    std::shared_ptr<const void> m_holdToken = std::make_shared<int>(0);
    OperatingMode m_operatingMode = Direct;
    int64_t m_stepStartNs = 0;
    int32_t m_cancelMode = 0;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
