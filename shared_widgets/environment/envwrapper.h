#pragma once

#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/loadflags.h"
#include "environment/installation/nbkcanceltoken.h"
#include "shared_widgets/environment/sharedenvptr.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

// The Qt-side owner of one environment for the environment's tools: makes it
// through the library's factory (refusing it on a FATAL error), relays its
// progress filtered by a logging level, announces the error list ahead of
// every load completion, tracks whether a load runs and switches the content
// operating mode. Made only by create; destroyed last, after every creator
// and change wrapper made from its holder.
class EnvWrapper : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(EnvWrapper)

public:
    // Where create gets its environment: by default createNimbarraEnv(0) and
    // destroyNimbarraEnv. Tests install their own pair; `destroy` must undo
    // `create` and is kept with each environment made.
    using EnvironmentCreator = std::function<nbkqueryapi::INimbarraEnv*()>;
    static void setEnvironmentFactory(EnvironmentCreator create, EnvDeleter destroy);
    static void resetEnvironmentFactory();

    // Null when no environment could be made or it reported a FATAL error;
    // the reasons (and any other errors of the new environment) are appended
    // to `errors` without duplicates.
    static std::shared_ptr<EnvWrapper> create(bool disableCancellation, LoggingLevels level,
                                              nbkqueryapi::QueryAPIErrorList& errors);
    ~EnvWrapper() override;

    nbkqueryapi::INimbarraEnv* env() const;
    // The holder for AppCreatorWrapper::create and ProjectChangeMgrWrapper::create.
    SharedEnvPtr sharedEnv() const;
    LoggingLevels loggingLevel() const { return m_loggingLevel; }

    // Clears the environment's errors and starts a load with the overload
    // that matches the values given; the library's result. The outcome
    // follows as dataReady or dataLoadError.
    bool loadData(nbkqueryapi::LoadFlags flags, const std::optional<QString>& appPath = std::nullopt,
                  const std::optional<nbkqueryapi::NbkCancelToken::ptr_t>& cancelToken = std::nullopt);
    bool isLoading() const { return m_loading; }
    bool isLocalContent() const;
    // False when an environment variable fixes the operating-mode setting.
    bool isModeSwitchable() const;
    // Local content or direct. With `persist` the choice is also written to
    // the environment's settings; a failed write leaves the running mode
    // switched and is reported through errorsOccurred.
    void setOperatingMode(bool localContent, bool persist);

signals:
    void operatingModeChanged(bool offline, bool modeSwitchable);
    void dataReady(tessaro::nbk::nbkqueryapi::LoadFlags f);
    void dataLoadError(tessaro::nbk::nbkqueryapi::QueryAPIErrorList errors);
    void streamStdout(QString msg);
    void streamStderr(QString msg);
    void startStep(QString step);
    void finishStep(QString step, bool success);
    void verboseOutput(QString step);
    void errorsOccurred(tessaro::nbk::nbkqueryapi::QueryAPIErrorList errors);

protected:
    EnvWrapper(std::shared_ptr<EnvHolder> holder, LoggingLevels level);

private:
    void reportSettingNotWritten();

    // Writable here only; handed out read-only (SharedEnvPtr).
    std::shared_ptr<EnvHolder> m_env;
    LoggingLevels m_loggingLevel;
    bool m_loading = false;
};

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
