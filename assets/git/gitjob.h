#pragma once

#include "environment/installation/nbkcanceltoken.h"

#include <QDir>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// One git command waiting to run, running or just finished. Its owner
// connects to it and hands it to `GitJobMgr::addJob`, which owns it from
// then on, runs it and deletes it (deferred) after `jobComplete`.
// A handler connected directly to one of its signals must not delete the
// job: the code that emitted the signal goes on with it afterwards. The
// queue deletes it; what a handler wants destroyed goes with deleteLater()
// or through a queued connection.
class GitJob : public QObject
{
    Q_OBJECT

public:
    // `workDir` is given to git as "-C"; the manager creates it when missing.
    GitJob(const QDir& workDir, int32_t verbosity, NbkCancelToken::ptr_t cancelToken);
    ~GitJob() override;

    // The command line, "git" first.
    virtual QStringList arguments() const = 0;

    QDir workDir() const { return mWorkDir; }
    // The repository the command writes into: the work folder, or for a
    // clone the target inside it.
    virtual QString repositoryPath() const { return mWorkDir.absolutePath(); }
    // The git folder of `repository`: its ".git" folder, the folder a ".git"
    // file names ("gitdir: ...", as in a submodule), or the repository itself
    // when it is bare; empty while there is none.
    static QString gitDirOf(const QString& repository);
    // What the process wrote, in arrival order, then failure notes: its last
    // kKeptOutputChars characters (from a line start where one lies near
    // the cut), so that a git that writes without end fills no memory.
    static constexpr int kKeptOutputChars = 64 * 1024;
    QString output() const { return mOutput; }
    void appendOutput(const QString& text);
    int32_t verbosity() const { return mVerbosity; }
    // The process's exit code; -1 when the job never ran.
    int32_t exitCode() const { return mExitCode; }
    void setExitCode(int32_t code) { mExitCode = code; }
    const NbkCancelToken::ptr_t& cancelToken() const { return mCancelToken; }
    // Whether git may reach repositories by local path or file URL (the
    // transport "file"); the network transports are always allowed. Only a
    // job whose source is a local path, a store mirror or an offline copy
    // asks for it. Set before the job is added.
    bool allowsFileProtocol() const { return mAllowFileProtocol; }
    void setAllowFileProtocol(bool allow) { mAllowFileProtocol = allow; }

signals:
    void jobComplete(bool success);
    void jobStarted();
    void standardOutReady(QString text);
    void standardErrorReady(QString text);
    void startingGitCommand(QString text);
    void finishedGitCommand(QString text, bool success);

protected:
    // "git", "-C" and the work folder's absolute path.
    QStringList commandStart() const;

private:
    QDir mWorkDir;
    QString mOutput;
    int32_t mVerbosity;
    int32_t mExitCode = -1;
    NbkCancelToken::ptr_t mCancelToken;
    bool mAllowFileProtocol = false;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
