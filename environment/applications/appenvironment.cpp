/*
 * Collects the build variables of an application and its projects by running "make get_app_info"
 * through the tools' bash in each folder, or from the folder's cache file when no make file is
 * newer. Control runs load → startQuery → runMake, then from the Runner's finished signal through
 * onMakeFinished and the stored completion into processData. An application answer queues its
 * project names, which are queried one at a time until the queue is empty and dataReady fires
 * once. Errors go to the shared list, and fail() emits errorOccurred at most once. The lookups and
 * fillProjectInfo then read the stored per-project sets.
 */
#include "environment/applications/appenvironment.h"

#include "environment/applications/appstructure.h"
#include "environment/applications/makeanswer.h"
#include "environment/applications/projectinfo.h"
#include "environment/errors_and_log/logger.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/contentfolders.h"
#include "environment/installation/errorreporting.h"
#include "environment/installation/toolsfoldersearch.h"
#include "environment/installation/wellknownfolders.h"
#include "environment/platform/regularfile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSet>

#include <chrono>
#include <limits>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// Its value sorts an answer: "APPLICATION" marks application data, and "PROJECT" and "COMBINED"
// decide where the application folder lies (handleProjectData, projectFolderOf).
const QString kType = QStringLiteral("NBK_TYPE");
const QString kToolsDirName = QStringLiteral("NBK_TOOLS_DIR");

// A make file is a few kilobytes; the include scan reads at most this much
// of one, and follows at most this many files, so that a hostile tree costs
// little.
constexpr qint64 kMaxMakefileBytes = 4 * 1024 * 1024;
constexpr int kMaxMakefiles = 4096;

int64_t monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// cleanPath folds "." and ".." segments, so one folder gives one string, as the tools-path
// comparison in commonToolsDir needs.
QString absolutePathIn(const QDir& folder, const QString& name)
{
    return QDir::cleanPath(folder.absoluteFilePath(name));
}

} // namespace

// A missing token is replaced by a new one, so later isCanceled() calls and the cancel connection
// always have an object.
AppEnvironment::AppEnvironment(Logger* logger, QueryAPIErrorList* errors, int64_t timeoutMs, bool cancellable,
                               NbkCancelToken::ptr_t cancelToken, const QDir& toolsDir)
    : m_logger(logger)
    , m_errors(errors)
    , m_timeoutMs(timeoutMs)
    , m_cancellable(cancellable)
    , m_cancelToken(cancelToken ? std::move(cancelToken) : std::make_shared<NbkCancelToken>())
    , m_toolsDir(toolsDir)
{
    // The static local runs the registration on the first construction only. The direct connection
    // below runs onMakeFinished in the emitting thread, before the signal call returns.
    static const int structureType = qRegisterMetaType<AppStructure>("AppStructure");
    Q_UNUSED(structureType)
    connect(&m_runner, &Runner::finished, this, &AppEnvironment::onMakeFinished, Qt::DirectConnection);
}

AppEnvironment::~AppEnvironment() = default;

void AppEnvironment::reportError(const QString& message, int logLevel)
{
    nbkqueryapi::reportError(m_errors, m_logger, message, QueryAPIError::SeverityError, logLevel);
}

void AppEnvironment::fail()
{
    // One faulty answer may find several problems; each is in the list, but
    // the load ends once.
    if (m_failed || m_ready)
        return;
    // m_failed also stops processData, and m_ready makes this a no-op after dataReady, so
    // dataReady and errorOccurred never both fire.
    m_failed = true;
    emit errorOccurred();
}

// Returns false when the folder is missing or make could not be started; otherwise the answer
// reaches onMakeData, at once on a cache hit or later from make. Any other overrides are taken as
// the full answer and processed without make.
bool AppEnvironment::load(const QDir& folder, const QMap<QString, QString>& overrides)
{
    if (!folder.exists()) {
        reportError(tr("the directory '%1' does not exist").arg(folder.absolutePath()), QueryAPIError::SeverityError);
        return false;
    }
    if (overrides.isEmpty() || onlyMakeOverrides(overrides)) {
        m_overrides = overrides;
        return startQuery(
            folder, [this](bool success, const QMap<QString, QString>& answer) { onMakeData(success, answer); },
            overrides);
    }
    processData(folder, overrides);
    return true;
}

bool AppEnvironment::onlyMakeOverrides(const QMap<QString, QString>& overrides)
{
    // Three or more entries never count as make overrides, even if every key is an accepted name.
    if (overrides.size() > 2)
        return false;
    for (auto it = overrides.constBegin(); it != overrides.constEnd(); ++it) {
        if (it.key() != QLatin1String("NBK_TOOLCHAIN") && it.key() != QLatin1String("NBK_TARGET")
            && it.key() != kToolsDirName)
            return false;
    }
    return true;
}

bool AppEnvironment::startQuery(const QDir& folder, const Completion& completion,
                                const QMap<QString, QString>& overrides)
{
    const QString path = folder.absolutePath();
    emit startStep(4, tr("calling 'make get_app_info' in directory '%1'").arg(path));
    m_runDir = folder;
    // The cache is used only when every make file feeding the answer is older than it and its
    // content fits the overrides.
    const QString cacheFile = folder.absoluteFilePath(QStringLiteral(".nbkqueryapi"));
    const QStringList makefiles = makefileDependencies(cacheFile);
    if (isCacheFresh(cacheFile, makefiles)) {
        AppProjectDataSet cached;
        if (cached.readFromFile(cacheFile) && isCacheUsable(cached, overrides)) {
            emit verboseOutput(0, tr("using cached data from file '%1'").arg(cacheFile));
            // On a cache hit the completion runs before startQuery returns, and m_completion is
            // left untouched.
            completion(true, cached.variables());
            return true;
        }
    }
    m_completion = completion;
    const QString finishedText = tr("finished calling 'make get_app_info' in directory '%1'").arg(path);
    // The tools folder is checked only when make must run, so a cache hit works without it.
    if (!m_toolsDir.exists()) {
        reportError(tr("the tools directory '%1' does not exist").arg(m_toolsDir.absolutePath()),
                    QueryAPIError::SeverityInfo);
        emit finishStep(2, finishedText, false);
        return false;
    }
    QString refused;
    // refused receives the name of an override whose value holds a '$'; the query then stops
    // before make starts and returns false.
    const QStringList arguments = makeArguments(overrides, &refused);
    if (!refused.isEmpty()) {
        reportError(tr("the value of '%1' holds a '$', which make would expand; 'make get_app_info' was not run")
                        .arg(refused),
                    QueryAPIError::SeverityError);
        emit finishStep(2, finishedText, false);
        return false;
    }
    runMake(arguments, folder);
    return true;
}

void AppEnvironment::runMake(const QStringList& arguments, const QDir& folder)
{
    m_runStartNs = monotonicNs();
    m_runner.setWorkingDirectory(folder.absolutePath());
    // Make inherits the system environment with VX_TOOLS_PATHS added and PATH replaced by
    // shellBinDir's result for the tools folder.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VX_TOOLS_PATHS"), m_toolsDir.absolutePath());
    environment.insert(QStringLiteral("PATH"), shellBinDir(m_toolsDir.absolutePath()));
    m_runner.setProcessEnvironment(environment);
    // The connection is unique because each project query runs make again, and repeated
    // connections would deliver one cancel several times.
    if (m_cancellable) {
        m_runner.setCancellable(true);
        connect(m_cancelToken.get(), &NbkCancelToken::canceled, &m_runner, &Runner::sendQuitSignal,
                Qt::UniqueConnection);
    }
    // A make that hangs or floods must not hold the caller for ever.
    m_runner.setTimeLimit(static_cast<int>(qBound<int64_t>(0, m_timeoutMs, std::numeric_limits<int>::max())));
    // The time limit above is clamped to 0..INT_MAX for the int setter: 5,000,000,000 ms becomes
    // 2,147,483,647, and a negative timeout becomes 0.
    m_runner.setOutputLimit(kOutputLimitBytes);
    const QString shell = m_toolsDir.absoluteFilePath(QStringLiteral("nimbar-shell/bin/bash"));
    m_runner.run(shell, makeShellArguments(arguments), false);
}

void AppEnvironment::onMakeFinished(bool success)
{
    QMap<QString, QString> answer;
    if (success) {
        // The total grows across runs, so the log shows the sum of all successful make runs: runs
        // of 300 and 200 ms log 300, then 500.
        m_totalMakeMs += m_runner.elapsedMs();
        m_logger->beginMessage(LogMessage(QueryAPIError::SeverityInfo))
            << tr("make get_app_info took %1 ms").arg(m_totalMakeMs);
        m_logger->end(EndMessage);
        answer = parseMakeAnswer(m_runner.standardOutputLines());
    } else {
        emit verboseOutput(5, m_runner.errorMessage());
        QString text;
        // A run ended by its time or output limit says so first.
        if (m_runner.limitExceeded())
            text = m_runner.errorMessage() + QLatin1Char('\n');
        for (const QString& line : m_runner.standardErrorLines())
            text += line + QLatin1Char('\n');
        // A failed run's answer holds only ERROR, which onMakeData reports, using a generic text
        // when it is empty.
        answer.insert(QStringLiteral("ERROR"), text);
    }
    // Nanoseconds are divided down to milliseconds, so 1,250,000,000 ns shows as 1250.
    emit finishStep(4,
                    tr("finished calling 'make get_app_info' in directory '%1' (%2)")
                        .arg(m_runner.workingDirectory())
                        .arg((monotonicNs() - m_runStartNs) / 1000000),
                    success);
    if (m_completion) {
        // A copy is called because the completion can start the next project's query, which
        // assigns m_completion while the call is still running.
        const Completion completion = m_completion;
        completion(success, answer);
    }
}

void AppEnvironment::onMakeData(bool success, const QMap<QString, QString>& answer)
{
    if (success) {
        processData(m_runDir, answer);
        return;
    }
    QString text = answer.value(QStringLiteral("ERROR"));
    if (text.isEmpty())
        text = tr("make failed with no error message");
    reportError(text, QueryAPIError::SeverityError);
    fail();
}

void AppEnvironment::processData(const QDir& folder, const QMap<QString, QString>& answer)
{
    AppProjectDataSet set;
    for (auto it = answer.constBegin(); it != answer.constEnd(); ++it)
        set.set(it.key(), it.value());
    set.applyDefaults();
    bool ok = true;

    if (!set.hasValidType()) {
        reportError(tr("The NBK_TYPE is included with the project data but it is set to an invalid value: %1.")
                        .arg(set.value(kType)),
                    QueryAPIError::SeverityError);
        fail();
        return;
    }
    // A type marks version-2 data. A protocol failure is recorded, yet the set is still stored
    // below before the m_failed check ends the load.
    if (set.hasType()) {
        m_dataVersion = 2;
        const QString problem = protocolError(set);
        if (!problem.isEmpty()) {
            reportError(problem, QueryAPIError::SeverityError);
            fail();
            ok = false;
        }
    } else {
        // Without a type the data is version 1, whose projects all share the application folder.
        m_dataVersion = 1;
    }

    const QString where = QStringLiteral("Directory '") + folder.absolutePath() + QStringLiteral("' - application");
    if (set.isApplication()) {
        if (!set.hasAllApplicationNames()) {
            reportIncomplete(where, set.missingApplicationNames());
            fail();
            return;
        }
        handleApplicationData(folder, set);
    } else {
        if (!set.hasAllProjectNames()) {
            reportIncomplete(where, set.missingProjectNames());
            fail();
            return;
        }
        if (!handleProjectData(folder, set)) {
            fail();
            return;
        }
    }
    if (!ok || m_failed)
        return;
    // An empty queue means every project has answered; m_ready lets dataReady fire only once.
    if (m_pendingProjects.isEmpty()) {
        if (!m_ready) {
            m_ready = true;
            emit dataReady();
        }
        return;
    }
    // Cancellation is checked here only between projects; a running make is stopped through the
    // runner's quit connection when the environment is cancellable.
    if (m_cancelToken->isCanceled()) {
        reportError(tr("Operation canceled"), QueryAPIError::SeverityError);
        fail();
        return;
    }
    processNextProject();
}

void AppEnvironment::reportIncomplete(const QString& where, const QStringList& names)
{
    // With missing names A and B the text reads "project data set is not complete, Directory
    // '/app' - application, missing: A B".
    QString message = QStringLiteral("project data set is not complete, ") + where + QStringLiteral(", missing:");
    for (const QString& name : names)
        message += QLatin1Char(' ') + name;
    reportError(message, QueryAPIError::SeverityError);
}

void AppEnvironment::handleApplicationData(const QDir& folder, const AppProjectDataSet& set)
{
    m_appDir = folder;
    // Names are split on single spaces and trimmed, so "a  b " gives a and b, with the empty
    // pieces skipped.
    for (const QString& piece : set.value(QStringLiteral("NBK_PROJECTS")).split(QLatin1Char(' '))) {
        const QString name = piece.trimmed();
        if (!name.isEmpty())
            m_pendingProjects.append(name);
    }
    m_buildSupport = set.value(QStringLiteral("NBK_BUILD_SUPPORT"));
}

bool AppEnvironment::handleProjectData(const QDir& folder, const AppProjectDataSet& set)
{
    // A project's build support is used only while m_buildSupport is still empty, as when no
    // application gave one.
    if (m_buildSupport.isEmpty())
        m_buildSupport = set.value(QStringLiteral("NBK_BUILD_SUPPORT"));
    const QString path = folder.absolutePath();
    // Version-2 PROJECT data lies in a subfolder, so its parent is the application folder; a root
    // folder has none and fails. COMBINED and version-1 data use the folder itself.
    if (m_dataVersion == 2 && set.value(kType) == QLatin1String("PROJECT")) {
        const QString parent = QFileInfo(path).path();
        if (QDir(path).isRoot() || parent == path) {
            reportError(tr("cannot find parent of directory '%1'").arg(path), QueryAPIError::SeverityError);
            return false;
        }
        m_appDir = QDir(parent);
    } else {
        m_appDir = folder;
    }
    // The set is keyed by the folder's last name, as projectFolderOf and the lookups expect; a
    // second folder with the same name replaces the first set.
    m_projectSets.insert(QFileInfo(path).fileName(), set);
    bool ok = false;
    // The flow version is 2 only when the value parses and equals 2, else 1. The left operand runs
    // first, so ok is set before it is read.
    m_flowVersion = set.intValue(QStringLiteral("NBK_FLOW_VERSION"), &ok) == 2 && ok ? 2 : 1;
    return true;
}

void AppEnvironment::processNextProject()
{
    const QString name = m_pendingProjects.takeFirst();
    const QDir folder(absolutePathIn(m_appDir, name));
    if (!startQuery(
            folder, [this](bool success, const QMap<QString, QString>& answer) { onMakeData(success, answer); },
            m_overrides))
        fail();
}

QString AppEnvironment::projectFolderOf(const QString& name) const
{
    // Version-1 data and COMBINED projects live in the application folder; other projects live in
    // a subfolder of their name.
    if (m_dataVersion == 1 || m_projectSets.value(name).value(kType) == QLatin1String("COMBINED"))
        return m_appDir.absolutePath();
    return absolutePathIn(m_appDir, name);
}

// Each project must name the same tools folder, each value resolved against its own project
// folder: "../tools" from /app/a and from /app/b both give /app/tools. With no project sets the
// result is true and an empty path.
bool AppEnvironment::commonToolsDir(QString& toolsDir)
{
    toolsDir.clear();
    QString first;
    for (auto it = m_projectSets.constBegin(); it != m_projectSets.constEnd(); ++it) {
        const QString& name = it.key();
        if (!it.value().variables().contains(kToolsDirName)) {
            reportError(tr("project '%1' does not contains the variable '%2'").arg(name, kToolsDirName),
                        QueryAPIError::SeverityError);
            return false;
        }
        const QString value = absolutePathIn(QDir(projectFolderOf(name)), it.value().value(kToolsDirName));
        if (toolsDir.isEmpty()) {
            toolsDir = value;
            first = name;
        } else if (value != toolsDir) {
            reportError(tr("project '%1' and project '%2' returned different values for '%3' \n").arg(name, first,
                                                                                                     kToolsDirName)
                            + tr("proj = %1\n").arg(value) + tr("prevproj = %1\n").arg(toolsDir),
                        QueryAPIError::SeverityError);
            return false;
        }
    }
    return true;
}

bool AppEnvironment::fillProjectInfo(const std::shared_ptr<ProjectInfo>& project)
{
    ProjectInfo& p = *project;
    // The set is looked up by the last name of the canonical project folder, the key
    // handleProjectData stored; an unknown name gives an empty set.
    const QString name = QFileInfo(p.m_projectDir.canonicalPath()).fileName();
    const AppProjectDataSet set = m_projectSets.value(name);
    const auto value = [&set](const char* variable) { return set.value(QLatin1String(variable)); };
    const auto words = [](const QString& text) { return text.split(QLatin1Char(' '), Qt::SkipEmptyParts); };

    p.m_buildSupport = value("NBK_BUILD_SUPPORT");
    p.setDataSet(set);
    p.m_componentDataValid = set.hasComponentData();
    if (!value("NBK_APP_PATH").isEmpty())
        p.m_appPath = absolutePathIn(p.m_projectDir, value("NBK_APP_PATH"));
    p.m_target = value("NBK_TARGET");
    p.m_device = value("NBK_DEVICE");
    p.m_appName = value("NBK_APP_NAME");
    p.m_globalDir = QDir(value("NBK_GLOBAL_DIR").isEmpty() ? globalContentDir() : value("NBK_GLOBAL_DIR"));
    p.setDeviceProgramIds(value("NBK_DEVICE_PROGRAM_IDS"));
    // Component, toolchain, config, device and MPN fields are filled only when the set has
    // component data.
    if (p.m_componentDataValid) {
        QStringList components = words(value("NBK_COMPONENTS"));
        // removeAll drops every copy, so "a b a c" with disabled "a" leaves "b c".
        for (const QString& disabled : words(value("NBK_DISABLED_COMPONENTS")))
            components.removeAll(disabled);
        p.m_components = components;
        p.m_toolchain = value("NBK_TOOLCHAIN");
        p.m_config = value("NBK_CONFIG");
        // contains tells a missing variable, which leaves the field unchanged, from an empty one,
        // which gives an empty list.
        if (set.variables().contains(QStringLiteral("NBK_ADDITIONAL_DEVICES")))
            p.m_additionalDevices = words(value("NBK_ADDITIONAL_DEVICES"));
        if (set.variables().contains(QStringLiteral("NBK_MPN_LIST")))
            p.m_mpnList = words(value("NBK_MPN_LIST"));
    }
    p.m_libsDir = QDir(absolutePathIn(p.m_projectDir, value("NBK_LIBS")));
    p.m_depsDir = QDir(absolutePathIn(p.m_projectDir, value("NBK_DEPS")));
    // Version-1 data keeps board support in the application folder, and version 2 keeps it in
    // "bsps".
    p.m_bspsDir = m_dataVersion == 1 ? QDir(m_appDir.absolutePath()) : QDir(absolutePathIn(m_appDir, QStringLiteral("bsps")));
    p.m_importsDir = QDir(absolutePathIn(p.m_projectDir, QStringLiteral("imports")));
    p.m_sharedDir = QDir(absolutePathIn(QDir(absolutePathIn(p.m_projectDir, value("NBK_WKS_SHARED_DIR"))),
                                        value("NBK_WKS_SHARED_NAME")));
    // These splits keep empty parts, so an empty NBK_SEARCH reaches loadAssets as one empty
    // string.
    return p.loadAssets(m_errors, value("NBK_SEARCH").split(QLatin1Char(' ')),
                        value("NBK_IGNORE").split(QLatin1Char(' ')));
}

QString AppEnvironment::projectValue(const QString& project, const QString& name) const
{
    return m_projectSets.value(project).value(name);
}

bool AppEnvironment::projectHasValue(const QString& project, const QString& name) const
{
    const auto it = m_projectSets.constFind(project);
    return it != m_projectSets.constEnd() && it.value().variables().contains(name);
}

bool AppEnvironment::isApplicationData(const QMap<QString, QString>& answer)
{
    return answer.value(kType) == QLatin1String("APPLICATION");
}

bool AppEnvironment::hasBlankTargetDevice(const QMap<QString, QString>& answer)
{
    // Any of these keys rules the blank-target form out. Otherwise TARGET_DEVICE must be present
    // and blank: "  " gives true, and an absent TARGET_DEVICE gives false.
    for (const char* name : {"COMPONENTS", "DISABLE_COMPONENTS", "NBK_TYPE"}) {
        if (answer.contains(QLatin1String(name)))
            return false;
    }
    const auto it = answer.constFind(QStringLiteral("TARGET_DEVICE"));
    return it != answer.constEnd() && it.value().trimmed().isEmpty();
}

QString AppEnvironment::newestToolsFolder(const QStringList& names)
{
    return newestToolsFolderName(names);
}

QStringList AppEnvironment::bspMakefiles(const QString& folder)
{
    QStringList files;
    // Only subfolders of "bsps" named TARGET_..., hidden ones included, that hold a bsp.mk count.
    const QDir bsps(folder + QStringLiteral("/bsps"));
    if (!bsps.exists())
        return files;
    for (const QString& name : bsps.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::NoSort)) {
        if (!name.startsWith(QLatin1String("TARGET_")))
            continue;
        const QString makefile = bsps.absoluteFilePath(name + QStringLiteral("/bsp.mk"));
        if (QFileInfo::exists(makefile))
            files.append(makefile);
    }
    return files;
}

QStringList AppEnvironment::includedMakefiles(const QString& makefile)
{
    QFile file(makefile);
    if (!openRegularFileForReading(file, QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // At most kMaxMakefileBytes are decoded, in the local 8-bit codec; includes past that point
    // are not seen.
    const QString text = QString::fromLocal8Bit(file.read(kMaxMakefileBytes));
    return includedMakefilePaths(QFileInfo(makefile).absolutePath(), text);
}

QStringList AppEnvironment::makefileDependencies(const QString& cacheFile)
{
    const QString folder = QFileInfo(cacheFile).absolutePath();
    // Both spellings are queued; where both name one file, the canonical check keeps one.
    QStringList queue {folder + QStringLiteral("/makefile"), folder + QStringLiteral("/Makefile")};
    queue += bspMakefiles(folder);
    QStringList result;
    QSet<QString> seen;
    // The same file under another name (through a link) is one file: a link
    // loop must not yield new names for ever.
    QSet<QString> canonicalSeen;
    // The queue grows while it is walked, so includes are followed breadth-first until
    // kMaxMakefiles files are taken.
    for (int i = 0; i < queue.size() && result.size() < kMaxMakefiles; ++i) {
        const QString entry = queue.at(i);
        if (seen.contains(entry))
            continue;
        seen.insert(entry);
        const QFileInfo info(entry);
        if (!info.isFile())
            continue;
        const QString canonical = info.canonicalFilePath();
        if (canonicalSeen.contains(canonical))
            continue;
        canonicalSeen.insert(canonical);
        result.append(entry);
        queue += includedMakefiles(entry);
    }
    return result;
}

// The cache is fresh only when it exists and no make file is dated in the future or after it: a
// cache from 10:00 and a make file from 10:05 mean make runs again.
bool AppEnvironment::isCacheFresh(const QString& cacheFile, const QStringList& makefiles)
{
    const QFileInfo cache(cacheFile);
    if (!cache.exists())
        return false;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // lastModified is in local time and now is in UTC; QDateTime compares instants, so the
    // comparison still holds.
    const QDateTime cacheTime = cache.lastModified();
    for (const QString& path : makefiles) {
        const QFileInfo file(path);
        const QDateTime modified = file.lastModified();
        const QDateTime born = file.birthTime();
        if (modified > now || (born.isValid() && born > now) || cacheTime < modified)
            return false;
    }
    return true;
}

bool AppEnvironment::isCacheUsable(const AppProjectDataSet& set, const QMap<QString, QString>& overrides)
{
    // A damaged type would fail every load until a make file changed; make
    // gives a sound answer instead.
    if (!set.hasValidType())
        return false;
    // Application data is used as it is. Project data must also match each given override, so
    // NBK_TARGET=X against a cached NBK_TARGET=Y runs make.
    if (set.hasAllApplicationNames())
        return true;
    if (!set.hasAllProjectNames())
        return false;
    for (const char* name : {"NBK_TOOLCHAIN", "NBK_TARGET", "NBK_TOOLS_DIR"}) {
        const QString key = QLatin1String(name);
        const auto it = overrides.constFind(key);
        if (it != overrides.constEnd() && set.value(key) != it.value())
            return false;
    }
    return true;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
