/*
 * Builds the environment object and finds its tools folder. Construction registers metatypes and
 * reads the operating mode and local content folder from settings. It then applies "@" arguments,
 * each a NAME=VALUE variable or a response file of such lines; test variables among them redirect
 * the tools and application folders and change checks. The database accessors throw until their
 * load step has produced them, with the message chosen by whether the step was requested.
 * ensureToolsDir resolves the tools folder once through resolveToolsDir's chain of sources, checks
 * its programs unless bypassed, reads the version from the folder name and only then stores it.
 */
#include "environment/installation/nimbarraenv.h"

#include "assets/git/gitjobmgr.h"
#include "environment/applications/appinfo.h"
#include "environment/applications/apploader.h"
#include "environment/applications/appprojectdataset.h"
#include "environment/installation/contentfolders.h"
#include "environment/installation/errorreporting.h"
#include "environment/installation/settings.h"
#include "environment/installation/toolsfoldersearch.h"
#include "environment/installation/wellknownfolders.h"
#include "environment/packs_and_tools/nimbarrapackdb.h"
#include "environment/packs_and_tools/tooldb.h"
#include "environment/platform/regularfile.h"
#include "manifests/manifestdbmaker.h"
#include "manifests/manifestloader.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <stdexcept>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// A line of 51 '=' that frames the logged command-line variables.
const QString kRule = QString(51, QLatin1Char('='));

// SYNCHRONOUS and unknown bits name no step: a caller may test the same flag
// word it loaded with.
constexpr int32_t kStepBits = toInt(LoadFlags::APP_INFO) | toInt(LoadFlags::MANIFEST_DATA) | toInt(LoadFlags::NBK_PACKS)
    | toInt(LoadFlags::TOOLS) | toInt(LoadFlags::DEVICE_DB) | toInt(LoadFlags::ASSET_REFS);

// Builds the exception without throwing it, so each accessor can throw the result. The "not
// loaded" text is chosen when the step's bit is in `requested`, the "not requested" text
// otherwise.
std::runtime_error missingData(int32_t requested, LoadFlags step, const char* notLoaded, const char* notRequested)
{
    return std::runtime_error((requested & toInt(step)) ? notLoaded : notRequested);
}

} // namespace

NimbarraEnv::NimbarraEnv(const QStringList& arguments)
    : m_cancelToken(std::make_shared<NbkCancelToken>())
    , m_globalDir(globalContentDir())
    , m_downloadManager(&m_logger, nullptr)
{
    // This runs on every construction; Qt accepts a repeated registration of the same type under
    // the same name.
    qRegisterMetaType<QueryAPIErrorList>("QueryAPIErrorList");
    // Known by name from the first environment on, for queued signals that
    // carry it and for lookups by name.
    qRegisterMetaType<OperatingMode>();
    AppProjectDataSet::initNameTables();

    // Made before parseCommandLine, which may set its fail count through
    // TEST_GIT_JOB_MGR_FAIL_COUNT.
    m_gitJobMgr = std::make_shared<GitJobMgr>(&m_logger, nullptr);
    // Unanchored on purpose: a folder such as my-tools_2.4-copy still names version 2.4.
    m_toolsFolderPattern.setPattern(QStringLiteral("tools_([0-9]+)\\.([0-9]+)"));
    // Both patterns are used by toolsDirFromExecutable and parseToolsVersion; the two-part pattern
    // also matches inside "tools_2.4.1", so parsing tries this one first.
    m_toolsFolderPattern3.setPattern(QStringLiteral("tools_([0-9]+)\\.([0-9]+)\\.([0-9]+)"));
    // Only TEST_BYPASS_TOOLS_CHECKS=TRUE in the arguments sets this, and it makes ensureToolsDir
    // skip checkToolsDir.
    m_bypassToolsChecks = false;

    m_settings = std::make_shared<Settings>(&m_errors, &m_logger);
    // Only the exact lower-case value "local" selects Local; any other or missing value gives
    // Direct.
    m_operatingMode = m_settings->value(OperatingModeSetting).toString() == QLatin1String("local") ? Local : Direct;
    const QString lcsPath = m_settings->value(LcsPathSetting).toString();
    // An empty LcsPathSetting falls back to lcsDir().
    m_lcsDir = QDir(lcsPath.isEmpty() ? lcsDir() : lcsPath);

    QStringList args = arguments;
    // An empty list means the real process arguments; a non-empty one comes from a test and is
    // logged as an override.
    if (args.isEmpty()) {
        args = QCoreApplication::arguments();
    } else {
        logMessage(QueryAPIError::SeverityDebug,
                   QStringLiteral("nbkqueryapi command line arguments overridden by unit test: %1")
                       .arg(arguments.join(QLatin1Char(' '))));
    }

    QueryAPIErrorList commandLineErrors;
    // Only an unreadable response file makes this false, and the constructor then throws with
    // every collected message line joined by newlines. Bad lines alone do not stop construction
    // and are logged as warnings below.
    if (!parseCommandLine(args, commandLineErrors)) {
        QString text;
        for (const QueryAPIError& error : qAsConst(commandLineErrors)) {
            for (const QString& line : error.messageLines())
                text += line + QLatin1Char('\n');
        }
        throw std::runtime_error(text.trimmed().toUtf8().toStdString());
    }
    logMessage(QueryAPIError::SeverityDebug, QStringLiteral("Command Line Arguments"));
    logMessage(QueryAPIError::SeverityDebug, kRule);
    // Only names kept in m_testVariables are listed, which are unknown names and NBK_TOOLS_DIR;
    // the TEST_ names were already logged as overrides when they were applied.
    for (auto it = m_testVariables.constBegin(); it != m_testVariables.constEnd(); ++it)
        logMessage(QueryAPIError::SeverityDebug, it.key() + QStringLiteral(" = ") + it.value());
    logMessage(QueryAPIError::SeverityDebug, kRule);
    // A response-file line without "=" changes nothing; say so where a support
    // log shows it instead of dropping it silently.
    for (const QueryAPIError& error : qAsConst(commandLineErrors))
        logMessage(QueryAPIError::SeverityWarning, QString::fromUtf8(error.what()));

    m_downloadManager.setMessageLevel(3);

    // A load ends with exactly one of these two signals (or waits for an
    // asynchronous step); either ends the running load.
    connect(this, &INimbarraEnv::dataReady, this, [this] { m_loading = false; });
    // m_loading is cleared here rather than at each emit site, so every path that ends a load with
    // either signal clears it.
    connect(this, &INimbarraEnv::dataLoadError, this, [this] { m_loading = false; });
}

NimbarraEnv::~NimbarraEnv() = default;

QString NimbarraEnv::platformName() const
{
    return QStringLiteral("windows");
}

void NimbarraEnv::setCancelMode(int32_t mode)
{
    m_cancelMode = mode;
    // Only mode 1 turns on process groups in the git job manager; every other value turns them
    // off.
    m_gitJobMgr->setUseProcessGroups(mode == 1);
}

void NimbarraEnv::log(int32_t level, int32_t detail, const QString& text)
{
    // Each call writes one whole message: beginMessage opens it with the level and detail, and
    // end(EndMessage) closes it.
    m_logger.beginMessage(LogMessage(level, detail)) << text;
    m_logger.end(EndMessage);
}

void NimbarraEnv::logMessage(int32_t level, const QString& text)
{
    // Detail 0 is used for every message sent through this helper.
    log(level, 0, text);
}

void NimbarraEnv::logTestOverride(const QString& text)
{
    // Test hooks redirect which shell programs run and skip checks; a support
    // log must show that they were active.
    logMessage(QueryAPIError::SeverityWarning, text);
    // Also sent to Qt's warning output, so the override shows even where the environment's log is
    // not read.
    qWarning("%s", qUtf8Printable(text));
}

bool NimbarraEnv::isDataLoaded(LoadFlags flags) const
{
    // Bits outside kStepBits are masked off, so NONE or SYNCHRONOUS alone tests true. For example,
    // TOOLS|SYNCHRONOUS with m_loadedFlags 16 gives steps 16 and the result true.
    const int32_t steps = toInt(flags) & kStepBits;
    return (m_loadedFlags & steps) == steps;
}

bool NimbarraEnv::isDataRequested(LoadFlags flags) const
{
    const int32_t steps = toInt(flags) & kStepBits;
    // The same test as isDataLoaded, made against m_requestedFlags.
    return (m_requestedFlags & steps) == steps;
}

std::shared_ptr<const ManifestDb> NimbarraEnv::manifestDb() const
{
    // A database that exists is returned whatever the flags say; only a missing one consults
    // m_requestedFlags to choose the message.
    if (m_manifestDb)
        return m_manifestDb;
    throw missingData(m_requestedFlags, LoadFlags::MANIFEST_DATA, "The manifest database was not loaded sucessfully",
                      "Retrieving the manifest database, but it was not requested in the call to "
                      "loadEnvironmentData()");
}

std::shared_ptr<const IToolDb> NimbarraEnv::toolDb() const
{
    if (m_toolDb)
        return m_toolDb;
    throw missingData(m_requestedFlags, LoadFlags::TOOLS, "The tools database was not loaded sucessfully",
                      "Retrieving the tools database, but it was not requested in the call to "
                      "loadEnvironmentData()");
}

std::shared_ptr<const INimbarraPackDb> NimbarraEnv::packDb() const
{
    if (m_packDb)
        return m_packDb;
    throw missingData(m_requestedFlags, LoadFlags::NBK_PACKS, "The Nimbarra Packs database was not loaded sucessfully",
                      "Retrieving the Nimbarra database, but it was not requested in the call to "
                      "loadEnvironmentData()");
}

std::shared_ptr<const AppInfo> NimbarraEnv::appInfo() const
{
    if (m_appInfo)
        return m_appInfo;
    throw missingData(m_requestedFlags, LoadFlags::APP_INFO, "The Application Information was not loaded sucessfully",
                      "Retrieving the Application Information, but it was not requested in the call to "
                      "loadEnvironmentData()");
}

std::shared_ptr<ISettings> NimbarraEnv::settings() const
{
    // Settings are made in the constructor, so this never throws.
    return m_settings;
}

const QString& NimbarraEnv::toolsDir() const
{
    // An empty path means ensureToolsDir has not yet succeeded; only its success makes
    // m_toolsDirPath non-empty.
    if (m_toolsDirPath.isEmpty())
        throw std::runtime_error("the toolsDir() method is only valid after loading data");
    return m_toolsDirPath;
}

// ---- Command line -------------------------------------------------------

bool NimbarraEnv::parseCommandLine(const QStringList& arguments, QueryAPIErrorList& errors)
{
    // The program path is walked too: only "@" arguments mean anything here.
    for (const QString& argument : arguments) {
        // Arguments without a leading '@' are skipped, the program path among them. "@a=b" is a
        // variable and "@file" a response file; "@dir/x=y" counts as a variable because any '='
        // decides.
        if (!argument.startsWith(QLatin1Char('@')))
            continue;
        const QString rest = argument.mid(1);
        if (!rest.contains(QLatin1Char('='))) {
            // Only an unreadable response file stops the parse, and the arguments after it are
            // then not looked at.
            if (!readResponseFile(rest, errors))
                return false;
        } else {
            applyVariable(QStringLiteral("CMDLINE"), 0, rest, errors);
        }
    }
    return true;
}

bool NimbarraEnv::readResponseFile(const QString& path, QueryAPIErrorList& errors)
{
    QFile file(path);
    // Text mode turns CRLF into LF, so a value read from the file does not keep a trailing
    // carriage return.
    if (!openRegularFileForReading(file, QIODevice::ReadOnly | QIODevice::Text)) {
        errors.append(QueryAPIError(QueryAPIError::SeverityError,
                                    QStringLiteral("cannot open response file '%1' for reading").arg(path)),
                      false);
        return false;
    }
    QTextStream stream(&file);
    int32_t lineNumber = 0;
    QString line;
    while (stream.readLineInto(&line)) {
        // Empty lines still count, so reported line numbers match the file, but they never reach
        // applyVariable as lines without '='.
        ++lineNumber;
        // A bad line is reported and the reading goes on.
        if (!line.isEmpty())
            applyVariable(path, lineNumber, line, errors);
    }
    return true;
}

bool NimbarraEnv::applyVariable(const QString& source, int32_t lineNumber, const QString& line,
                                QueryAPIErrorList& errors)
{
    // The first '=' splits the line, so "A=b=c" gives A the value "b=c".
    const int equal = line.indexOf(QLatin1Char('='));
    if (equal < 0) {
        errors.append(
            QueryAPIError(QueryAPIError::SeverityError,
                          QStringLiteral("invalid line in response file '%1', line %2 - no equal sign in line")
                              .arg(source)
                              .arg(lineNumber)),
            false);
        return false;
    }
    // Neither part is trimmed: blanks belong to the name or the value.
    const QString name = line.left(equal);
    const QString value = line.mid(equal + 1);

    // Names are compared exactly and case-sensitively; for a name given twice the later assignment
    // wins, since each one overwrites the member or map entry.
    if (name == QLatin1String("TEST_GIT_JOB_MGR_FAIL_COUNT")) {
        bool ok = false;
        // Base 10 only; a value such as "3x" or "" leaves the fail count unchanged and is logged
        // at debug level only.
        const int count = value.toInt(&ok, 10);
        if (ok) {
            m_gitJobMgr->setFailAtRunningCount(count);
            logTestOverride(QStringLiteral("TESTVAR OVERRIDE: Set git job fail count to %1").arg(count));
        } else {
            logMessage(QueryAPIError::SeverityDebug,
                       QStringLiteral("TESTVAR OVERRIDE: Git job fail count value '") + value
                           + QStringLiteral("' was invalid"));
        }
    } else if (name == QLatin1String("TEST_CVN_ALL_DIR")) {
        setAllUsersPackDirOverride(value);
        logTestOverride(QStringLiteral("TESTVAR OVERRIDE: Set the Corvane Tech Pack Directory (all users) to '") + value
                        + QLatin1Char('\''));
    } else if (name == QLatin1String("TEST_CVN_USER_DIR")) {
        setUserPackDirOverride(value);
        logTestOverride(QStringLiteral("TESTVAR OVERRIDE: Set the Corvane Tech Pack Directory (current users) to '")
                        + value + QLatin1Char('\''));
    } else if (name == QLatin1String("TEST_TOOLS_DIR")) {
        m_testToolsDir = value;
        logTestOverride(QStringLiteral("TESTVAR OVERRIDE: Set test tools directory (mTestToolsDir) to '") + value
                        + QLatin1Char('\''));
    } else if (name == QLatin1String("NBK_TOOLS_DIR")) {
        m_nbkToolsDir = value;
        m_testVariables.insert(name, value);
    } else if (name == QLatin1String("TEST_APP_DIR")) {
        m_testAppDir = value;
        logTestOverride(QStringLiteral("TESTVAR OVERRIDE: Set test application directory (mTestAppDir) to '") + value
                        + QLatin1Char('\''));
    } else if (name == QLatin1String("TEST_BYPASS_TOOLS_CHECKS")) {
        // Only the exact text "TRUE" turns on the bypass; any other value is ignored without a
        // message.
        if (value == QLatin1String("TRUE")) {
            m_bypassToolsChecks = true;
            logTestOverride(QStringLiteral("TESTVAR OVERRIDE: Bypassing the tools directory integrity check"));
        }
    } else {
        // Every other name is kept for the debug listing in the constructor.
        m_testVariables.insert(name, value);
    }
    return true;
}

// ---- Installation discovery --------------------------------------------

QString NimbarraEnv::toolsDirFromExecutable() const
{
    // Absolute first: going up from a relative path never reaches a root.
    // The walk is on the path text (QDir::cdUp refuses missing folders): a
    // start folder inside a missing tools folder must still name that folder,
    // so that its absence is reported instead of another installation used.
    QString path = QDir(m_testAppDir.isEmpty() ? QCoreApplication::applicationDirPath() : m_testAppDir).absolutePath();
    // Starts at the application folder, or at TEST_APP_DIR, and returns the nearest folder whose
    // own name matches a tools pattern: from "/opt/tools_2.4/bin", "bin" fails and
    // "/opt/tools_2.4" is returned. A root folder itself is never tested.
    while (!QDir(path).isRoot()) {
        const QFileInfo folder(path);
        const QString name = folder.fileName();
        if (m_toolsFolderPattern.match(name).hasMatch() || m_toolsFolderPattern3.match(name).hasMatch())
            return path;
        const QString parent = folder.path();
        // A parent equal to the path would repeat the same step without end, so the walk stops
        // there.
        if (parent == path)
            break;
        path = parent;
    }
    return QString();
}

bool NimbarraEnv::resolveToolsDir(QString& folder, QString& source)
{
    // Sources are tried in priority order: TEST_TOOLS_DIR, NBK_TOOLS_DIR, the loaded application's
    // toolsDir, the executable's path, VX_TOOLS_PATHS, then defaultToolsDir. Only the last two can
    // make this false, and a clash between two sources adds a warning, not a failure.
    bool found = true;
    if (!m_testToolsDir.isEmpty()) {
        folder = m_testToolsDir;
        source = QStringLiteral("TEST_TOOLS_DIR variable");
    } else if (!m_nbkToolsDir.isEmpty()) {
        folder = m_nbkToolsDir;
        source = QStringLiteral("NBK_TOOLS_DIR variable");
    } else if (m_appLoader && m_appLoader->loaded() && m_appInfo && m_appLoader->appInfo() == m_appInfo) {
        // The application's make data names the tools folder it is built with.
        // Only the loader of the application held now counts: a new load
        // replaces the application before its loader has answered.
        folder = m_appInfo->toolsDir();
        source = QStringLiteral("application settings");
        const QString fromExecutable = toolsDirFromExecutable();
        // The application's folder wins; a different executable folder only adds a warning to
        // m_errors.
        if (!fromExecutable.isEmpty() && fromExecutable != folder) {
            m_errors.append(QueryAPIError(QueryAPIError::SeverityWarning,
                                          QStringLiteral("The application requested the tool directory '%1' but the "
                                                         "executable was run from the '%2' directory. Using the "
                                                         "directory requested by the application.")
                                              .arg(folder, fromExecutable)),
                            false);
        }
    } else {
        const QString fromExecutable = toolsDirFromExecutable();
        if (!fromExecutable.isEmpty()) {
            folder = fromExecutable;
            source = QStringLiteral("executable path");
            const QString fromVariable = toolsDirFromEnvironment();
            // Here the executable's folder wins over VX_TOOLS_PATHS, which is read only for this
            // comparison.
            if (!fromVariable.isEmpty() && fromVariable != fromExecutable) {
                m_errors.append(
                    QueryAPIError(QueryAPIError::SeverityWarning,
                                  QStringLiteral("The executable was a run from the tool directory '%1' but the "
                                                 "VX_TOOLS_PATHS  variable is set to use '%2'. Using the directory "
                                                 "from the executable path.")
                                      .arg(fromExecutable, fromVariable)),
                    false);
            }
        } else if (!qEnvironmentVariable("VX_TOOLS_PATHS").isEmpty()) {
            // A set variable with no existing folder on it is an error; the default location is
            // not tried as a fallback.
            folder = toolsDirFromEnvironment();
            if (!folder.isEmpty()) {
                source = QStringLiteral("VX_TOOLS_PATHS variable");
            } else {
                m_errors.append(QueryAPIError(QueryAPIError::SeverityError,
                                              QStringLiteral("The VX_TOOLS_PATHS variable was set but none of the "
                                                             "directories on that path exist.")),
                                false);
                found = false;
            }
        } else {
            folder = defaultToolsDir();
            if (!folder.isEmpty()) {
                source = QStringLiteral("common install location");
            } else {
                m_errors.append(QueryAPIError(QueryAPIError::SeverityError,
                                              QStringLiteral("Unable to find a tools directory in any location.")),
                                false);
                found = false;
            }
        }
    }
    // Trailing '/' and '\' are removed from whatever source was used; for "C:/tools_2.4/",
    // QFileInfo::fileName would otherwise be empty and the version parse would fail.
    while (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        folder.chop(1);
    return found;
}

bool NimbarraEnv::checkToolsDir(const QString& folder)
{
    // A missing folder is reported once and ends the check before any program is tested.
    if (!QFileInfo(folder).isDir()) {
        reportError(&m_errors, &m_logger,
                    QStringLiteral("The tools directory was resolved to '%1' which does not exist").arg(folder),
                    QueryAPIError::SeverityError, QueryAPIError::SeverityError);
        return false;
    }
    bool complete = true;
    // All three programs are tested, so every missing one is reported and not just the first;
    // executableSuffix() supplies the program name's ending.
    for (const char* program : {"make", "git", "bash"}) {
        const QString name = QString::fromLatin1(program);
        const QString path = QDir(folder).filePath(QStringLiteral("nimbar-shell/bin/") + name + executableSuffix());
        if (!QFileInfo::exists(path)) {
            reportError(&m_errors, &m_logger,
                        QStringLiteral("The tools directory was resolved to '%1' which does not contain "
                                       "'nimbar-shell/bin/%2'")
                            .arg(folder, name),
                        QueryAPIError::SeverityError, QueryAPIError::SeverityError);
            complete = false;
        }
    }
    return complete;
}

bool NimbarraEnv::parseToolsVersion(const QString& folder, Version& version) const
{
    const QString name = QFileInfo(folder).fileName();
    Version parsed;
    // The three-part pattern goes first because the two-part one also matches the start of
    // "tools_2.4.1" and would drop the patch.
    QRegularExpressionMatch match = m_toolsFolderPattern3.match(name);
    const bool threeParts = match.hasMatch();
    if (!threeParts)
        match = m_toolsFolderPattern.match(name);
    if (!match.hasMatch())
        return false;
    bool okMajor = false;
    bool okMinor = false;
    bool okPatch = true;
    parsed.major = match.captured(1).toLongLong(&okMajor);
    parsed.minor = match.captured(2).toLongLong(&okMinor);
    parsed.patch = threeParts ? match.captured(3).toLongLong(&okPatch) : 0;
    parsed.build = 0;
    // A number too large for the version's parts is not a version.
    if (!okMajor || !okMinor || !okPatch)
        return false;
    // validate() rejects a version by throwing; the throw is turned into false, and `version` is
    // written only on success.
    try {
        parsed.validate();
    } catch (const std::exception&) {
        return false;
    }
    version = parsed;
    return true;
}

bool NimbarraEnv::ensureToolsDir()
{
    // Once a folder is stored, later calls return at once, even after a different application has
    // been loaded.
    if (!m_toolsDirPath.isEmpty())
        return true;
    QString folder;
    QString source;
    if (!resolveToolsDir(folder, source)) {
        reportError(&m_errors, &m_logger, QStringLiteral("A suitable tools directory could not be found."),
                    QueryAPIError::SeverityError, QueryAPIError::SeverityError);
        return false;
    }
    // With the bypass set, neither the folder nor its programs are checked, but the folder name
    // must still parse as a version.
    if (!m_bypassToolsChecks && !checkToolsDir(folder))
        return false;
    if (!parseToolsVersion(folder, m_toolsVersion)) {
        reportError(&m_errors, &m_logger,
                    QStringLiteral("The tools directory was resolved to '%1'. This directory name doesn't follow "
                                   "the tools_x.y naming convention.")
                        .arg(folder),
                    QueryAPIError::SeverityError, QueryAPIError::SeverityError);
        return false;
    }
    m_errors.append(QueryAPIError(QueryAPIError::SeverityDebug,
                                  QStringLiteral("Using the %1 for the tools directory: %2").arg(source, folder)),
                    false);
    // Stored only after every check has passed, so a failed attempt leaves toolsDir() throwing and
    // lets the next call resolve again; the git job manager gets the same folder.
    m_toolsDirPath = folder;
    m_gitJobMgr->setToolsDir(folder);
    return true;
}

void NimbarraEnv::setEnvironmentVariable(const QString& name, const QString& value)
{
    // Name and value are converted to the local 8-bit encoding, so characters it cannot represent
    // are not passed on as written.
    qputenv(name.toLocal8Bit().constData(), value.toLocal8Bit());
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
