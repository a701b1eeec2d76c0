#pragma once

#include <QObject>
#include <QString>

#include <cstdint>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class Logger;

/// The single queue through which the environment library runs git; one per
/// environment object, shared with the content managers.
///
/// Placeholder: only the settings the environment gives it work yet. The
/// full body (job queue, shell quoting, child processes, the libgit2 wrapper)
/// comes with the git-job work.
class GitJobMgr : public QObject
{
    Q_OBJECT

public:
    /// `logger` is not owned.
    explicit GitJobMgr(Logger* logger, QObject* parent = nullptr);
    ~GitJobMgr() override;

    void setToolsDir(const QString& toolsDir) { mToolsDir = toolsDir; }
    const QString& toolsDir() const { return mToolsDir; }

    /// Children in process groups of their own, interruptible through the
    /// jobs' cancel tokens; the environment sets it when its cancel mode is 1.
    void setUseProcessGroups(bool use) { mUseProcessGroups = use; }
    bool useProcessGroups() const { return mUseProcessGroups; }

    /// Test hook: the job started while exactly this many jobs run fails; -1 is off.
    void setFailAtRunningCount(int32_t count) { mFailAtRunningCount = count; }
    int32_t failAtRunningCount() const { return mFailAtRunningCount; }

signals:
    void startStep(int level, QString step);
    void finishStep(int level, QString step, bool success);
    void verboseOutput(int level, QString step);

private:
    Logger* mLogger;
    QString mToolsDir;
    int32_t mFailAtRunningCount = -1;
    bool mUseProcessGroups = false;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
