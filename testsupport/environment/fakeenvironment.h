#pragma once

#include "environment/installation/inimbarraenv.h"
#include "environment/installation/isettings.h"

#include <QDir>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class FakeApplicationCreator;

// The settings store of FakeEnvironment: one operating-mode setting whose
// read-only flag and write result are scripted; every write is recorded.
class FakeSettings : public ISettings
{
public:
    explicit FakeSettings(QueryAPIErrorList* environmentErrors);

    QVariant value(int id) override;
    SettingValue setting(int id) override;
    bool hasValue(int id) override;
    // Records the write; returns `writeResult`, and on failure adds
    // `writeFailureError` (when set) to the environment's errors.
    bool setValue(int id, const QVariant& value) override;

    bool readOnly = false;
    bool writeResult = true;
    std::optional<QueryAPIError> writeFailureError;
    QList<QPair<int, QVariant>> writes;

private:
    QueryAPIErrorList* m_environmentErrors;
    QVariant m_operatingMode;
};

// An environment whose answers are scripted by the test: its error list, the
// results and errors of loads and factories, the operating mode and the
// settings. It records what it was asked; the test emits its signals itself
// (or through finishLoad). Destroy it with destroyFakeEnvironment.
class FakeEnvironment : public INimbarraEnv
{
    Q_OBJECT

public:
    // One loadEnvironmentData call: which overload (with folder, with token).
    struct LoadCall
    {
        LoadFlags flags;
        std::optional<QString> appPath;
        bool withToken = false;
        NbkCancelToken::ptr_t token;
    };

    FakeEnvironment();
    ~FakeEnvironment() override;

    // Scripted answers.
    QueryAPIErrorList& errorList() { return m_errors; }
    bool loadResult = true;
    QueryAPIErrorList loadErrors; // added to the error list by every load
    bool makeCreator = true;
    QueryAPIErrorList factoryErrors; // added by both factories

    // Recorded calls.
    QList<LoadCall> loads;
    QList<int> cancelModes;
    QList<int> creatorLevels;
    QList<int> changeMgrLevels;
    int clearCount = 0;
    // The last creator made (null once its wrapper released it).
    std::weak_ptr<FakeApplicationCreator> lastCreator;
    std::shared_ptr<FakeSettings> fakeSettings() const { return m_settings; }

    // Ends the last load: dataReady with its flags, or dataLoadError with the errors.
    void finishLoad(bool success);

    QString platformName() const override;
    int32_t timeout() const override;
    void setTimeout(int32_t milliseconds) override;
    bool queryFlag() const override;
    OperatingMode operatingMode() const override;
    void setOperatingMode(OperatingMode mode) override;
    void setCancelMode(int32_t mode) override;
    bool findApplicationDir(const QString& path, QString& applicationDir) override;
    void log(int32_t level, int32_t detail, const QString& text) override;
    std::shared_ptr<GlobalContentMgr> globalContentMgr() override;
    bool loadEnvironmentData(LoadFlags flags, NbkCancelToken::ptr_t token) override;
    bool loadEnvironmentData(LoadFlags flags) override;
    bool loadEnvironmentData(LoadFlags flags, const QDir& applicationDir, NbkCancelToken::ptr_t token) override;
    bool loadEnvironmentData(LoadFlags flags, const QDir& applicationDir) override;
    const QueryAPIErrorList& errors() const override;
    void clearErrors() override;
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
    const Version& toolsVersion() const override;
    const QString& toolsDirPath() const override;
    std::shared_ptr<const AppInfo> appInfo() const override;
    QString docsDir() override;
    QFileInfo docLandingPage() override;
    std::unique_ptr<IManifestWriter> createManifestWriter() override;
    // Adds `factoryErrors`; no manager (the real one needs a loaded application).
    std::shared_ptr<ProjectChangeMgr> createProjectChangeMgr(std::shared_ptr<const ProjectInfo> project,
                                                             int32_t verbosity) override;
    // Adds `factoryErrors`; a FakeApplicationCreator when `makeCreator`.
    std::shared_ptr<IApplicationCreator> createApplicationCreator(bool synchronous, NbkCancelToken::ptr_t token,
                                                                  int32_t verbosity) override;
    QString queryText() const override;
    const QString& toolsDir() const override;

private:
    bool recordLoad(LoadCall call);

    QueryAPIErrorList m_errors;
    OperatingMode m_mode = OperatingMode::Direct;
    std::shared_ptr<FakeSettings> m_settings;
    Version m_toolsVersion;
    QString m_toolsDirPath;
};

// The deleter that goes with a FakeEnvironment made by new.
void destroyFakeEnvironment(INimbarraEnv* env);

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
