#pragma once

#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/loadflags.h"
#include "environment/installation/nbkcanceltoken.h"
#include "environment/installation/operatingmode.h"
#include "environment/versions/version.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class AppInfo;
class GlobalContentMgr;
class IApplicationCreator;
class ILocalContentStorage;
class IManifestWriter;
class INimbarraPackDb;
class ISettings;
class IToolDb;
class ManifestDb;
class ProjectChangeMgr;
class ProjectInfo;
class Tool;

// The Nimbarra installation as every tool of the environment sees it. Data
// is loaded in steps on request (loadEnvironmentData); the loaded databases
// are handed out by shared pointer. Get one from createNimbarraEnv and give
// it back to destroyNimbarraEnv. Used from the thread that created it only.
//
// A handler connected directly to one of its signals (`finishStep`,
// `dataReady`, ...) must not give the environment back to destroyNimbarraEnv:
// the load that emitted it goes on afterwards. Do it from a queued call.
class INimbarraEnv : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // "windows".
    virtual QString platformName() const = 0;
    // Milliseconds handed to the application loader of the next application step.
    virtual int32_t timeout() const = 0;
    virtual void setTimeout(int32_t milliseconds) = 0;
    // Always false.
    virtual bool queryFlag() const = 0;
    virtual OperatingMode operatingMode() const = 0;
    // Stores the mode only; whoever changes it informs its own clients.
    virtual void setOperatingMode(OperatingMode mode) = 0;
    // Mode 1 lets cancel tokens interrupt running git jobs and make queries.
    virtual void setCancelMode(int32_t mode) = 0;
    // The application folder that contains `path`, learnt from make.
    virtual bool findApplicationDir(const QString& path, QString& applicationDir) = 0;
    // Writes one complete message to the environment log.
    virtual void log(int32_t level, int32_t detail, const QString& text) = 0;
    virtual std::shared_ptr<GlobalContentMgr> globalContentMgr() = 0;

    // Loads the requested steps that are not loaded yet. Without SYNCHRONOUS
    // the outcome arrives as dataReady or dataLoadError; with it the call
    // waits and returns the outcome. APP_INFO needs the overloads with a folder.
    virtual bool loadEnvironmentData(LoadFlags flags, NbkCancelToken::ptr_t token) = 0;
    virtual bool loadEnvironmentData(LoadFlags flags) = 0;
    virtual bool loadEnvironmentData(LoadFlags flags, const QDir& applicationDir, NbkCancelToken::ptr_t token) = 0;
    virtual bool loadEnvironmentData(LoadFlags flags, const QDir& applicationDir) = 0;

    // Everything the environment reported since the last clearErrors; loads
    // never clear it.
    virtual const QueryAPIErrorList& errors() const = 0;
    virtual void clearErrors() = 0;
    // True when every step of `flags` is loaded (requested); NONE is always true.
    virtual bool isDataLoaded(LoadFlags flags) const = 0;
    virtual bool isDataRequested(LoadFlags flags) const = 0;
    // Drops the loaded application so that a later load can take another one.
    virtual bool flushAppInfo() = 0;
    virtual bool runCodeGenerators(QueryAPIErrorList& errors, const QString& pass,
                                   std::shared_ptr<const ProjectInfo> project)
        = 0;
    virtual QString evaluateMacros(QueryAPIErrorList& errors, std::shared_ptr<const Tool> tool, const QString& text,
                                   const QString& projectName)
        = 0;

    // The three database accessors throw std::runtime_error while their
    // object does not exist, saying whether its step was requested.
    virtual std::shared_ptr<const ManifestDb> manifestDb() const = 0;
    // The local content store, made on the first call.
    virtual std::shared_ptr<ILocalContentStorage> localContentStorage() = 0;
    virtual std::shared_ptr<const IToolDb> toolDb() const = 0;
    virtual std::shared_ptr<const INimbarraPackDb> packDb() const = 0;
    // Never null after construction.
    virtual std::shared_ptr<ISettings> settings() const = 0;
    // All parts absent until a tools folder is adopted.
    virtual const Version& toolsVersion() const = 0;
    // Empty until a tools folder is adopted.
    virtual const QString& toolsDirPath() const = 0;
    virtual std::shared_ptr<const AppInfo> appInfo() const = 0;
    virtual QString docsDir() = 0;
    virtual QFileInfo docLandingPage() = 0;
    virtual std::unique_ptr<IManifestWriter> createManifestWriter() = 0;
    virtual std::shared_ptr<ProjectChangeMgr> createProjectChangeMgr(std::shared_ptr<const ProjectInfo> project,
                                                                     int32_t verbosity)
        = 0;
    virtual std::shared_ptr<IApplicationCreator> createApplicationCreator(bool synchronous, NbkCancelToken::ptr_t token,
                                                                          int32_t verbosity)
        = 0;
    // Always empty.
    virtual QString queryText() const = 0;
    // toolsDirPath(); throws std::runtime_error while it is empty.
    virtual const QString& toolsDir() const = 0;

signals:
    // A load ended with every requested step loaded; `f` is the set of loaded steps.
    void dataReady(tessaro::nbk::nbkqueryapi::LoadFlags f);
    // A load ended without all requested steps; the environment's errors at that moment.
    void dataLoadError(tessaro::nbk::nbkqueryapi::QueryAPIErrorList errors);
    void streamStdout(QString msg);
    void streamStderr(QString msg);
    // Level 0 is a load step; higher levels are nested steps of the objects it drives.
    void startStep(int level, QString step);
    void finishStep(int level, QString step, bool success);
    void verboseOutput(int level, QString step);
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
