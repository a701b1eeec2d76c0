#include "assets/git/gitjobmgr.h"

#include "assets/git/gitjob.h"
#include "assets/git/gitoperationsimpl.h"
#include "assets/git/gitrunactivity.h"
#include "assets/git/gitrunlocks.h"
#include "environment/errors_and_log/logger.h"
#include "environment/errors_and_log/logmessage.h"
#include "environment/errors_and_log/queryapierror.h"
#include "environment/installation/wellknownfolders.h"
#include "environment/programs/runner.h"
#include "manifests/urltexts.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QtDebug>

#include <algorithm>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// Arguments that are URLs with a password; their passwords never reach a log
// or a message. Read leniently: a URL as typed, with a quote or a backslash
// in it, is one too.
QVector<QUrl> urlsWithPasswords(const QStringList& arguments)
{
    QVector<QUrl> urls;
    for (const QString& argument : arguments) {
        const QUrl url(argument, QUrl::TolerantMode);
        if (url.isValid() && !url.scheme().isEmpty() && !url.password().isEmpty())
            urls.append(url);
    }
    return urls;
}

// The password as `argument` writes it: between the ':' after the user name
// and the '@' before the host.
QString writtenPassword(const QString& argument)
{
    const int authority = argument.indexOf(QLatin1String("://"));
    if (authority < 0)
        return QString();
    const int start = authority + 3;
    int end = argument.length();
    for (const QChar c : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const int at = argument.indexOf(c, start);
        if (at >= 0 && at < end)
            end = at;
    }
    const int host = argument.lastIndexOf(QLatin1Char('@'), end - 1);
    const int colon = argument.indexOf(QLatin1Char(':'), start);
    if (host < start || colon < 0 || colon >= host)
        return QString();
    return argument.mid(colon + 1, host - colon - 1);
}

// Every text that stands for a password of `arguments`: as written, decoded
// and encoded, and each of these as the shell quoting of the command writes it.
QStringList passwordForms(const QStringList& arguments)
{
    QStringList forms;
    for (const QString& argument : arguments) {
        const QVector<QUrl> url = urlsWithPasswords({argument});
        if (url.isEmpty())
            continue;
        for (const QString& form :
             {writtenPassword(argument), url.first().password(QUrl::PrettyDecoded),
              url.first().password(QUrl::FullyEncoded), url.first().password(QUrl::FullyDecoded)}) {
            if (form.isEmpty())
                continue;
            forms << form;
            const QString quoted = GitJobMgr::quoteArguments({form}).first();
            if (quoted.startsWith(QLatin1Char('"')))
                forms << quoted.mid(1, quoted.length() - 2);
        }
    }
    forms.removeDuplicates();
    // Longest first, so that no shorter form leaves a piece of a longer one.
    std::sort(forms.begin(), forms.end(), [](const QString& a, const QString& b) { return a.length() > b.length(); });
    return forms;
}

// `text` with each password form taken out of the user info it stands in
// (":<password>@" becomes "@").
QString redacted(QString text, const QStringList& forms)
{
    for (const QString& form : forms)
        text.replace(QLatin1Char(':') + form + QLatin1Char('@'), QStringLiteral("@"));
    return text;
}

// How many characters at the end of a stream may be the start of a password
// that the next chunk completes: all but the closing '@' of the longest.
int secretHold(const QStringList& forms)
{
    int hold = 0;
    for (const QString& form : forms)
        hold = qMax(hold, form.size() + 1);
    return hold;
}

// What of `pending` can go on now, passwords taken out: all but its last
// `hold` characters, which wait for the rest of a password they may begin.
QString takeRedacted(QString& pending, const QStringList& forms, int hold)
{
    pending = redacted(pending, forms);
    const int ready = qMax(0, pending.size() - hold);
    const QString text = pending.left(ready);
    pending.remove(0, ready);
    return text;
}

// How often a run's work is sampled: several times within the no-progress
// limit, and at most every two seconds.
int activityPollMs(int stallLimitMs)
{
    return qBound(50, stallLimitMs / 8, 2000);
}

// Configuration items as GIT_CONFIG_PARAMETERS holds them; this form is
// read by every git version.
QString configParameter(const QString& item)
{
    return QLatin1Char('\'') + item + QLatin1Char('\'');
}

void insertUnlessSet(QProcessEnvironment& environment, const QString& name, const QString& value)
{
    if (!environment.contains(name))
        environment.insert(name, value);
}

} // namespace

GitJobMgr::GitJobMgr(Logger* logger, QObject* parent)
    : QObject(parent)
    , mLogger(logger)
    , mGitOperations(GitOperationsImpl::create())
    , mRunLocks(std::make_unique<GitRunLocks>(logger))
{
    mMaxParallel = parallelLimit(QThread::idealThreadCount());
}

GitJobMgr::~GitJobMgr()
{
    mRunLocks->forgetLogger();
    qDeleteAll(mJobQueue);
    mJobQueue.clear();
    const QVector<RunningJob> running = mRunningJobs;
    mRunningJobs.clear();
    for (const RunningJob& entry : running) {
        // The runner kills its child (and the child's group) and waits for it;
        // nothing it reports on the way may reach this half-destroyed manager.
        disconnect(entry.runner, nullptr, this, nullptr);
        // The locks the run's processes hold open are read before the kill.
        mRunLocks->runStopping(entry.job);
        delete entry.runner;
        mRunLocks->runEnded(entry.job, true);
        delete entry.job;
        qWarning("~GitJobMgr called with active job");
    }
    mGitOperations.reset();
}

GitJobMgr::Frame::Frame(GitJobMgr* manager)
    : mKeep(manager->weak_from_this().lock())
    , mManager(manager)
{
    ++manager->mFrames;
}

GitJobMgr::Frame::~Frame()
{
    --mManager->mFrames;
}

bool GitJobMgr::Frame::orphaned() const
{
    return mKeep && mKeep.use_count() <= mManager->mFrames;
}

int32_t GitJobMgr::parallelLimit(int idealThreadCount)
{
    return qBound(1, idealThreadCount, 4);
}

void GitJobMgr::addJob(GitJob* job)
{
    if (!job || mJobQueue.contains(job))
        return;
    mJobQueue.append(job);
    processQueue();
}

bool GitJobMgr::hasRunningJobIn(const QString& folder) const
{
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    for (const RunningJob& entry : mRunningJobs) {
        const QString dir = QDir::cleanPath(entry.job->workDir().absolutePath());
        if (dir == root || dir.startsWith(root + QLatin1Char('/')))
            return true;
    }
    return false;
}

void GitJobMgr::processQueue()
{
    const Frame frame(this);
    // Each dropped job leaves the queue before its signal: a handler that
    // adds a job sweeps and starts jobs from this same queue, so the walk
    // begins again from the front after each one.
    for (;;) {
        const auto canceled = std::find_if(mJobQueue.begin(), mJobQueue.end(), [](GitJob* queued) {
            return queued->cancelToken() && queued->cancelToken()->isCanceled();
        });
        if (canceled == mJobQueue.end())
            break;
        GitJob* job = *canceled;
        mJobQueue.erase(canceled);
        logFinishStep(mStepLevel,
                      QStringLiteral("Git job '%1' has been canceled").arg(displayCommandText(job->arguments())),
                      false);
        job->appendOutput(QStringLiteral("Operation canceled"));
        job->setExitCode(-1);
        emit job->jobComplete(false);
        job->deleteLater();
        if (frame.orphaned())
            return;
    }
    if (mJobQueue.isEmpty() || mRunningCount >= mMaxParallel)
        return;
    startJob(mJobQueue.takeFirst());
}

void GitJobMgr::startJob(GitJob* job)
{
    const Frame frame(this);
    auto* runner = new Runner(nullptr);
    // Its own process group also lets a stalled child be stopped with
    // everything it started (the transport helpers, index-pack).
    runner->setCancellable(mUseProcessGroups || mStallLimitMs > 0);
    runner->setTimeLimit(mTimeLimitMs);
    runner->setOutputLimit(mOutputLimitBytes);
    if (job->cancelToken() && mUseProcessGroups)
        connect(job->cancelToken().get(), &NbkCancelToken::canceled, runner, &Runner::sendQuitSignal);

    const QDir workDir = job->workDir();
    const QString program = mToolsDir + QStringLiteral("/nimbar-shell/bin/bash");
    const QStringList gitArguments
        = mRunningCount == mFailAtRunningCount ? QStringList {QStringLiteral("FORCED-FAIL-COMMAND")} : job->arguments();
    const QString command = commandText(gitArguments);
    const QString shown = displayCommandText(gitArguments);
    logMessage(mLogger, QueryAPIError::SeverityDebug, 0, QStringLiteral("Running git job '") + shown + QLatin1Char('\''));
    ++mRunningCount;

    if (!workDir.exists() && !QDir().mkpath(workDir.absolutePath())) {
        job->appendOutput(QStringLiteral("could not create git target directory '%1'").arg(workDir.absolutePath()));
        job->setExitCode(-1);
        runnerDone(job, runner, false, false);
        return;
    }

    emit job->jobStarted();
    emit job->startingGitCommand(shown);
    if (frame.orphaned()) {
        dropUnstarted(job, runner);
        return;
    }

    // A quiet git prints nothing while a transfer moves: its work shows in
    // the repository it writes into and in what its processes do, and a
    // run that waits for a server that never answers shows none.
    QTimer* activityTimer = nullptr;
    if (mStallLimitMs > 0) {
        activityTimer = new QTimer(runner);
        activityTimer->setInterval(activityPollMs(mStallLimitMs));
        connect(activityTimer, &QTimer::timeout, this, [this, job] { checkActivity(job); });
    }
    const QStringList secrets = passwordForms(gitArguments);
    connect(runner, &Runner::finished, this,
            [this, job, runner](bool success) { runnerDone(job, runner, success, true); });
    connect(runner, &Runner::standardOutReady, this,
            [this, job](const QString& text) { processStandardOutReady(job, text); });
    connect(runner, &Runner::standardErrorReady, this,
            [this, job](const QString& text) { processStandardErrorReady(job, text); });
    connect(runner, &Runner::stopping, this, [this, job] { mRunLocks->runStopping(job); });
    runner->setOutputMode(true, false);
    runner->setForwardStdin(false);
    RunningJob entry {job,   runner,  activityTimer,       mStallLimitMs, QElapsedTimer(), QByteArray(),
                      false, secrets, secretHold(secrets), QString(),     QString()};
    entry.sinceActivity.start();
    mRunningJobs.append(entry);

    QProcessEnvironment environment
        = childEnvironment(QProcessEnvironment::systemEnvironment(), mToolsDir, QNetworkProxy::applicationProxy());
    // A folder that is no readable repository (a broken ".git", a truncated
    // HEAD) would make git use the repository of a folder above it, such as
    // the project's own, and fetch into it or force a checkout over it.
    environment.insert(QStringLiteral("GIT_CEILING_DIRECTORIES"), QFileInfo(workDir.absolutePath()).absolutePath());
    // Whatever the user's configuration allows, a URL from a reference file,
    // a manifest or a ".gitmodules" names no transport that runs a command.
    restrictTransports(environment, job->allowsFileProtocol());
    logStartStep(mStepLevel, QStringLiteral("Running Git job '%1'.").arg(shown));
    if (frame.orphaned()) {
        dropUnstarted(job, runner);
        return;
    }
    runner->setProcessEnvironment(environment);
    if (activityTimer)
        activityTimer->start();
    mRunLocks->runStarting(job, mGitOperations.get());
    runner->run(program, {QStringLiteral("-c"), command}, false);
    mRunLocks->runStarted(job, runner->processGroupId());
}

void GitJobMgr::dropUnstarted(GitJob* job, Runner* runner)
{
    for (int i = 0; i < mRunningJobs.size(); ++i) {
        if (mRunningJobs.at(i).job == job) {
            mRunningJobs.removeAt(i);
            break;
        }
    }
    --mRunningCount;
    disconnect(runner, nullptr, this, nullptr);
    job->deleteLater();
    runner->deleteLater();
}

GitJobMgr::RunningJob* GitJobMgr::runningEntry(GitJob* job)
{
    for (RunningJob& entry : mRunningJobs) {
        if (entry.job == job)
            return &entry;
    }
    return nullptr;
}

void GitJobMgr::checkActivity(GitJob* job)
{
    RunningJob* entry = runningEntry(job);
    if (!entry || entry->stalled)
        return;
    QByteArray activity = gitRunActivity(job->repositoryPath(), entry->runner->processGroupId());
    if (activity != entry->activity) {
        entry->activity = std::move(activity);
        entry->sinceActivity.start();
        return;
    }
    if (entry->sinceActivity.elapsed() < entry->stallLimitMs)
        return;
    entry->stalled = true;
    entry->activityTimer->stop();
    // An interrupt first, so that git removes its lock files; what is left
    // of the group is killed shortly after.
    entry->runner->sendQuitSignal();
}

void GitJobMgr::runnerDone(GitJob* job, Runner* runner, bool success, bool started)
{
    const Frame frame(this);
    bool stalled = false;
    int stallLimitMs = 0;
    QString outputRest;
    QString errorRest;
    for (int i = 0; i < mRunningJobs.size(); ++i) {
        RunningJob& entry = mRunningJobs[i];
        if (entry.job == job) {
            stalled = entry.stalled;
            stallLimitMs = entry.stallLimitMs;
            if (entry.activityTimer)
                entry.activityTimer->stop();
            outputRest = takeRedacted(entry.outputCarry, entry.secrets, 0);
            errorRest = redacted(finalLine(entry.errorCarry), entry.secrets);
            mRunningJobs.removeAt(i);
            break;
        }
    }
    relayStandardOut(job, outputRest);
    relayStandardError(job, errorRest);
    --mRunningCount;
    // Before the job's end is told: the next update may start from its handler.
    mRunLocks->runEnded(job, !success && (stalled || runner->stopRequested()));
    const QStringList arguments = job->arguments();
    const QString shown = displayCommandText(arguments);
    if (success) {
        logFinishStep(mStepLevel, QStringLiteral("Successfully processed Git job '%1'").arg(shown), true);
    } else {
        logFinishStep(mStepLevel, QStringLiteral("Failed to process Git job '%1'").arg(shown), false);
        // A stopped child reports only a crash or an interrupt; the reason is the stall.
        job->appendOutput(stalled ? QStringLiteral("Git job '%1' made no progress: the no-progress limit of %2 ms "
                                                   "was exceeded")
                                        .arg(shown)
                                        .arg(stallLimitMs)
                                  : withoutPasswords(runner->errorMessage(), arguments));
    }
    emit job->finishedGitCommand(shown, success);
    if (started)
        job->setExitCode(runner->exitCode());
    emit job->jobComplete(success);
    disconnect(runner, nullptr, this, nullptr);
    job->deleteLater();
    runner->deleteLater();
    if (frame.orphaned())
        return;
    processQueue();
}

void GitJobMgr::processStandardOutReady(GitJob* job, const QString& text)
{
    RunningJob* entry = runningEntry(job);
    if (!entry)
        return;
    entry->sinceActivity.start();
    entry->outputCarry += text;
    relayStandardOut(job, takeRedacted(entry->outputCarry, entry->secrets, entry->secretHold));
}

void GitJobMgr::relayStandardOut(GitJob* job, const QString& text)
{
    if (text.isEmpty())
        return;
    job->appendOutput(text);
    if (job->verbosity() != 0)
        emit job->standardOutReady(text);
}

void GitJobMgr::processStandardErrorReady(GitJob* job, const QString& text)
{
    RunningJob* entry = runningEntry(job);
    if (!entry)
        return;
    entry->sinceActivity.start();
    relayStandardError(
        job, redacted(progressFreeLines(entry->errorCarry, text, entry->secrets, entry->secretHold), entry->secrets));
}

void GitJobMgr::relayStandardError(GitJob* job, const QString& text)
{
    if (text.isEmpty())
        return;
    job->appendOutput(text);
    emit job->standardErrorReady(text);
}

QString GitJobMgr::progressFreeLines(QString& carry, const QString& text, const QStringList& secrets, int hold)
{
    carry += text;
    QString lines;
    int start = 0;
    for (int i = 0; i < carry.size(); ++i) {
        if (carry.at(i) == QLatin1Char('\n')) {
            lines += carry.midRef(start, i + 1 - start);
            start = i + 1;
        } else if (carry.at(i) == QLatin1Char('\r') && i + 1 < carry.size() && carry.at(i + 1) != QLatin1Char('\n')) {
            // A progress update, which the next text replaces.
            start = i + 1;
        }
    }
    carry.remove(0, start);
    // A line without end goes on once it is long, so the carry stays small;
    // its end waits for the rest of a password it may begin.
    if (carry.size() > GitJob::kKeptOutputChars)
        lines += takeRedacted(carry, secrets, hold);
    return lines;
}

QString GitJobMgr::finalLine(QString& carry)
{
    // The last progress update tells how far a stopped transfer came.
    QString line = carry;
    carry.clear();
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    if (!line.isEmpty() && !line.endsWith(QLatin1Char('\n')))
        line += QLatin1Char('\n');
    return line;
}

void GitJobMgr::logStartStep(int level, const QString& text)
{
    logMessage(mLogger, QueryAPIError::SeverityDebug, level, text);
    emit startStep(level, text);
}

void GitJobMgr::logFinishStep(int level, const QString& text, bool success)
{
    logMessage(mLogger, QueryAPIError::SeverityDebug, level, text);
    emit finishStep(level, text, success);
}

void GitJobMgr::logVerboseOutput(int level, const QString& text)
{
    logMessage(mLogger, QueryAPIError::SeverityDebug, level, text);
    emit verboseOutput(level, text);
}

QStringList GitJobMgr::quoteArguments(const QStringList& arguments)
{
    // \A and \z: "$" would also match before a final line feed, and such an
    // argument would go out unquoted with its line feed ending the command.
    static const QRegularExpression plain(QStringLiteral("\\A[-a-z0-9_+,./:=]+\\z"),
                                          QRegularExpression::CaseInsensitiveOption
                                              | QRegularExpression::DontCaptureOption);
    QStringList quoted;
    quoted.reserve(arguments.size());
    for (const QString& argument : arguments) {
        if (plain.match(argument).hasMatch()) {
            quoted.append(argument);
            continue;
        }
        QString text(QLatin1Char('"'));
        for (const QChar c : argument) {
            if (c == QLatin1Char('\\') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$'))
                text += QLatin1Char('\\');
            text += c;
        }
        text += QLatin1Char('"');
        quoted.append(text);
    }
    return quoted;
}

QString GitJobMgr::commandText(const QStringList& arguments)
{
    return quoteArguments(arguments).join(QLatin1Char(' '));
}

QString GitJobMgr::displayCommandText(const QStringList& arguments)
{
    QStringList shown = arguments;
    for (QString& argument : shown) {
        const QVector<QUrl> secret = urlsWithPasswords({argument});
        if (!secret.isEmpty())
            argument = displayUrl(secret.first());
    }
    return commandText(shown);
}

QString GitJobMgr::withoutPasswords(const QString& text, const QStringList& arguments)
{
    return redacted(text, passwordForms(arguments));
}

QString GitJobMgr::proxyUrl(const QNetworkProxy& proxy)
{
    QUrl url;
    switch (proxy.type()) {
    case QNetworkProxy::Socks5Proxy:
        url.setScheme(QStringLiteral("socks5"));
        break;
    case QNetworkProxy::HttpProxy:
    case QNetworkProxy::HttpCachingProxy:
        url.setScheme(QStringLiteral("http"));
        break;
    default:
        return QString();
    }
    url.setUserName(proxy.user(), QUrl::DecodedMode);
    url.setPassword(proxy.password(), QUrl::DecodedMode);
    url.setHost(proxy.hostName());
    url.setPort(proxy.port());
    return url.toString(QUrl::FullyEncoded);
}

QString GitJobMgr::allowedProtocols(const QString& preset, bool presetSet, bool allowFile)
{
    QStringList allowed {QStringLiteral("git"), QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ssh")};
    if (allowFile)
        allowed.prepend(QStringLiteral("file"));
    // A list the user set narrows ours; it never widens it.
    if (presetSet) {
        const QStringList own = preset.split(QLatin1Char(':'));
        allowed.erase(std::remove_if(allowed.begin(), allowed.end(),
                                     [&own](const QString& protocol) { return !own.contains(protocol); }),
                      allowed.end());
    }
    return allowed.join(QLatin1Char(':'));
}

void GitJobMgr::restrictTransports(QProcessEnvironment& environment, bool allowFile)
{
    const QString list = QStringLiteral("GIT_ALLOW_PROTOCOL");
    if (environment.contains(list))
        environment.insert(list, allowedProtocols(environment.value(list), true, allowFile));
    // Items override what the configuration files and the user's own items
    // say of the same transport, and leave git, http, https and ssh to them.
    // Of the other transports git brings, "ext" runs a command and "fd" uses
    // inherited descriptors; the ftp ones are no source of ours either.
    QStringList items;
    QStringList refused {QStringLiteral("ext"), QStringLiteral("fd"), QStringLiteral("ftp"), QStringLiteral("ftps")};
    if (!allowFile)
        refused << QStringLiteral("file");
    for (const QString& transport : qAsConst(refused))
        items << configParameter(QStringLiteral("protocol.%1.allow=never").arg(transport));
    const QString parameters = QStringLiteral("GIT_CONFIG_PARAMETERS");
    const QString own = environment.value(parameters).trimmed();
    if (!own.isEmpty())
        items.prepend(own);
    environment.insert(parameters, items.join(QLatin1Char(' ')));
}

QProcessEnvironment GitJobMgr::childEnvironment(const QProcessEnvironment& system, const QString& toolsDir,
                                                const QNetworkProxy& applicationProxy)
{
    QProcessEnvironment environment = system;
    const QString httpProxy = QStringLiteral("http_proxy");
    const QString httpsProxy = QStringLiteral("https_proxy");
    if (!environment.contains(httpProxy) && !environment.contains(httpsProxy)) {
        const QString proxy = proxyUrl(applicationProxy);
        if (!proxy.isEmpty()) {
            insertUnlessSet(environment, httpProxy, proxy);
            insertUnlessSet(environment, httpsProxy, proxy);
        }
    }
    // Git never asks for credentials: its standard input is the null device.
    insertUnlessSet(environment, QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    environment.remove(QStringLiteral("SHELLOPTS"));
    const QString shellBin = shellBinDir(toolsDir);
    if (!shellBin.isEmpty())
        environment.insert(QStringLiteral("PATH"), shellBin);
    // A server that stops sending would otherwise hold the process and its
    // slot in the queue for ever: less than a byte a second for a minute ends it.
    insertUnlessSet(environment, QStringLiteral("GIT_HTTP_LOW_SPEED_LIMIT"), QStringLiteral("1"));
    insertUnlessSet(environment, QStringLiteral("GIT_HTTP_LOW_SPEED_TIME"), QStringLiteral("60"));
    return environment;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
