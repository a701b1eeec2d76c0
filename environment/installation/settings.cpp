/*
 * Keeps the user's settings for this program in a JSON file, under an "nbk" member keyed by each
 * definition's key, next to any members other tools put there. Each setting's effective value is a
 * pair of value and read-only flag: an environment variable fixes the value and makes it
 * read-only; otherwise the file's value, or a default, applies. Reads re-parse the file only when
 * its modification time is newer than the last read, while setValue takes a lock file, forces a
 * fresh read, merges into the existing root and writes the whole file atomically. The constructor
 * forces the first read, so values exist before any query.
 */
#include "environment/installation/settings.h"

#include "environment/errors_and_log/logger.h"
#include "environment/errors_and_log/queryapierror.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/atomicfile.h"
#include "environment/installation/errorreporting.h"
#include "environment/installation/jsonscanner.h"
#include "environment/installation/wellknownfolders.h"
#include "environment/platform/regularfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QLockFile>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// Name of the member holding this program's settings; other members of the root stay untouched.
const QString kNbk = QStringLiteral("nbk");

QString tr(const char* text)
{
    return QCoreApplication::translate("Settings", text);
}

} // namespace

// TEST_SETTINGS_FILE, when set and non-empty, replaces the default path in the user environment
// folder.
Settings::Settings(QueryAPIErrorList* errors, Logger* logger)
    : m_errors(errors)
    , m_logger(logger)
{
    m_filePath = qEnvironmentVariable("TEST_SETTINGS_FILE");
    if (m_filePath.isEmpty())
        m_filePath = userEnvironmentDir().filePath(QStringLiteral("settings.json"));

    // Only these four ids are known; setting, hasValue and setValue treat any other id as unknown.
    m_definitions.insert(OperatingModeSetting,
                         {QStringLiteral("Operating Mode"),
                          QStringLiteral("operating_mode"),
                          {QByteArrayLiteral("NBK_USE_LOCAL_CONTENT")}});
    m_definitions.insert(ProxyModeSetting, {QStringLiteral("Proxy Mode"), QStringLiteral("proxy_mode"), {}});
    m_definitions.insert(ProxyServerSetting, {QStringLiteral("Proxy Server"), QStringLiteral("proxy_server"), {}});
    m_definitions.insert(LcsPathSetting,
                         {QStringLiteral("Local Content Storage Location"),
                          QStringLiteral("lcs_path"),
                          {QByteArrayLiteral("TEST_LCS_DIR"), QByteArrayLiteral("NBK_LOCAL_CONTENT_PATH")}});
    refresh(true);
}

QVariant Settings::value(int id)
{
    return setting(id).value();
}

// Unknown ids return a default SettingValue, whose empty name is what hasValue tests.
SettingValue Settings::setting(int id)
{
    refresh(false);
    const auto definition = m_definitions.constFind(id);
    if (definition == m_definitions.constEnd())
        return SettingValue();
    // An id without an effective value yields an invalid QVariant that is not read-only.
    const QPair<QVariant, bool> effective = m_effectiveValues.value(id);
    return SettingValue(definition->displayName, effective.first, effective.second);
}

bool Settings::hasValue(int id)
{
    return !setting(id).name().isEmpty();
}

// Stores one setting's new value in the file. Returns false for an unknown id, a lock path that is
// not a regular file, a lock timeout, a read-only value or a failed write; an unchanged value
// returns true without writing.
bool Settings::setValue(int id, const QVariant& value)
{
    if (!hasValue(id)) {
        report(tr("Attempting to set an unknown setting."));
        return false;
    }
    const SettingDefinition& definition = m_definitions[id];
    const QString prefix
        = tr("Failed to set the value for setting '%1 (%2)': ").arg(definition.displayName, definition.key);

    const QFileInfo file(m_filePath);
    QDir().mkpath(file.absolutePath());

    // Bounded: a tool that hangs while holding the lock must not freeze this one.
    const QString lockPath = file.absoluteFilePath() + QStringLiteral(".lock");
    // QLockFile reads an existing lock file: a FIFO there would block it for
    // ever and /dev/zero would fill memory, whatever the time-out.
    const QFileInfo existingLock(lockPath);
    if (existingLock.exists() && !existingLock.isFile()) {
        report(
            prefix
            + tr("Unable to create lock file for the settings file for writing ('%1')").arg(file.absoluteFilePath()));
        return false;
    }
    // The lock is released when this object goes out of scope, after write() returns, so the
    // forced read, merge and write all happen under it.
    QLockFile lock(lockPath);
    if (!lock.tryLock(m_lockTimeoutMs)) {
        if (lock.error() == QLockFile::LockFailedError) {
            qint64 pid = 0;
            QString host;
            QString application;
            QString holder;
            // The holder's process and host are named only when the lock file's details can be
            // read.
            if (lock.getLockInfo(&pid, &host, &application))
                holder = tr(" (held by process %1 on '%2')").arg(pid).arg(host);
            report(prefix
                   + tr("Timed out after %1 ms waiting for the lock file of the settings file ('%2')%3")
                         .arg(m_lockTimeoutMs)
                         .arg(file.absoluteFilePath(), holder));
        } else {
            report(prefix
                   + tr("Unable to create lock file for the settings file for writing ('%1')")
                         .arg(file.absoluteFilePath()));
        }
        return false;
    }

    // Forced: a change another tool wrote within the same clock tick as our
    // last read or write would otherwise go unseen and be overwritten.
    refresh(true);

    const QPair<QVariant, bool> current = m_effectiveValues.value(id);
    // Read-only means an environment variable fixes the value, so a write could not change what
    // the program sees.
    if (current.second) {
        report(prefix + tr("It is readonly"));
        return false;
    }
    if (current.first == value)
        return true;
    // write() saves every value not fixed by a variable, not only this one.
    m_effectiveValues.insert(id, qMakePair(value, false));
    return write();
}

// True when the file is gone, when nothing has been read yet, or when the file's modification time
// is later than the last read.
bool Settings::fileChanged() const
{
    const QFileInfo info(m_filePath);
    // A vanished file counts as changed, so the store falls back to the
    // defaults and the environment variables.
    if (!info.exists())
        return true;
    return !m_lastReadTime.isValid() || m_lastReadTime < info.lastModified();
}

// Checks, in order: the file exists, it opens as a regular file, it changed (unless forced), it
// has no duplicate members, and it parses as a non-empty JSON object. An unreadable file is
// reported even when unchanged, because opening comes before the change check.
Settings::FileRead Settings::readFile(bool force)
{
    debug(QStringLiteral("Checking to see if we should read the settings file (") + m_filePath + QStringLiteral(")."));
    FileRead result;
    QFile file(m_filePath);
    if (!file.exists()) {
        result.status = ReadStatus::Missing;
        return result;
    }
    if (!openRegularFileForReading(file)) {
        report(tr("Can't open settings file '%1' for reading").arg(m_filePath));
        result.status = ReadStatus::Failed;
        return result;
    }
    if (!force && !fileChanged()) {
        result.status = ReadStatus::Unchanged;
        return result;
    }
    debug(QStringLiteral("Reading the settings file."));
    const QByteArray bytes = file.readAll();
    // A member given twice would keep only one of its values, and the next
    // write would drop the other without a word.
    const JsonScanner::Finding finding = JsonScanner::scan(bytes);
    if (finding.problem != JsonScanner::Problem::None) {
        report(tr("Error parsing the settings file '%1' - %2").arg(m_filePath, JsonScanner::describe(finding)));
        result.status = ReadStatus::Failed;
        return result;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // A file holding only an empty object counts as failed as well.
    if (document.isNull() || document.isEmpty() || !document.isObject()) {
        report(tr("Error parsing the settings file '%1' - %2").arg(m_filePath, parseError.errorString()));
        result.status = ReadStatus::Failed;
        return result;
    }
    // Records the file's own modification time rather than the current time, so a later change
    // with a newer time is seen.
    m_lastReadTime = QFileInfo(m_filePath).lastModified();
    result.status = ReadStatus::Read;
    result.root = document.object();
    return result;
}

// Collects the values of known keys from the "nbk" member; a missing or non-object member gives no
// values and success, and unknown keys are ignored.
bool Settings::parseValues(const QJsonObject& root, QMap<int, QVariant>& values)
{
    const QJsonValue nbk = root.value(kNbk);
    if (!nbk.isObject())
        return true;
    const QJsonObject object = nbk.toObject();
    bool ok = true;
    // Every id is checked, so each wrong type is reported.
    for (auto it = m_definitions.constBegin(); it != m_definitions.constEnd(); ++it) {
        const auto member = object.constFind(it->key);
        if (member == object.constEnd())
            continue;
        const QJsonValue v = member.value();
        // Strings, numbers and booleans are kept as they are, so "lcs_path": 5 is stored as the
        // number 5; null, arrays and objects are wrong types.
        if (v.isString()) {
            values.insert(it.key(), v.toString());
        } else if (v.isDouble()) {
            values.insert(it.key(), v.toDouble());
        } else if (v.isBool()) {
            values.insert(it.key(), v.toBool());
        } else {
            report(tr("Invalid settings type for setting '%1'. It must be a string, double, or boolean.").arg(it->key));
            ok = false;
        }
    }
    return ok;
}

Settings::ValuesRead Settings::readValues(bool force)
{
    ValuesRead result;
    const FileRead file = readFile(force);
    result.status = file.status;
    // One wrong type discards all values of the file, and the read counts as failed.
    if (file.status == ReadStatus::Read && !parseValues(file.root, result.values)) {
        result.status = ReadStatus::Failed;
        result.values.clear();
    }
    return result;
}

// Updates the effective values from the file when it changed or when forced; unchanged and failed
// reads keep them.
void Settings::refresh(bool force)
{
    if (!force && !fileChanged())
        return;
    const ValuesRead read = readValues(force);
    if (read.status == ReadStatus::Missing) {
        // Re-read the file whenever it shows up again, whatever its time.
        m_lastReadTime = QDateTime();
        resolve({});
    } else if (read.status == ReadStatus::Read) {
        resolve(read.values);
    }
    // A file that exists but cannot be read, parsed or typed leaves the
    // effective values as they were.
}

void Settings::resolve(const QMap<int, QVariant>& fileValues)
{
    m_effectiveValues.clear();

    // Only "true", in any case, selects local; any other non-empty text, such as "yes", fixes the
    // mode to direct.
    const QString localContent = qEnvironmentVariable("NBK_USE_LOCAL_CONTENT");
    if (!localContent.isEmpty()) {
        const bool local = localContent.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        m_effectiveValues.insert(OperatingModeSetting,
                                 qMakePair(QVariant(local ? QStringLiteral("local") : QStringLiteral("direct")), true));
    } else {
        // Without the variable the file's mode applies, or "direct" when the file has none.
        const QString mode = fileValues.contains(OperatingModeSetting)
            ? fileValues.value(OperatingModeSetting).toString()
            : QStringLiteral("direct");
        m_effectiveValues.insert(OperatingModeSetting, qMakePair(QVariant(mode), false));
    }

    // For each of the other settings the first non-empty variable in definition order wins: for
    // the content storage path TEST_LCS_DIR comes before NBK_LOCAL_CONTENT_PATH. The proxy
    // settings list no variables and always come from the file, as an invalid QVariant when it has
    // none.
    for (int id : {ProxyModeSetting, ProxyServerSetting, LcsPathSetting}) {
        QString fixed;
        for (const QByteArray& variable : m_definitions.value(id).environmentVariables) {
            fixed = qEnvironmentVariable(variable.constData());
            if (!fixed.isEmpty())
                break;
        }
        if (!fixed.isEmpty())
            m_effectiveValues.insert(id, qMakePair(QVariant(fixed), true));
        else
            m_effectiveValues.insert(id, qMakePair(fileValues.value(id), false));
    }
}

// Writes the effective values into the file's current contents rather than a fresh object. Returns
// false without writing when the file exists but cannot be read or holds a wrong type.
bool Settings::write()
{
    QJsonObject root;
    QJsonObject nbk;
    const FileRead file = readFile(true);
    if (file.status == ReadStatus::Failed) {
        // Writing now would replace the whole file and lose every member of
        // the other tools; the reason was reported by the read.
        report(tr("Unable to write the settings file '%1': it exists but could not be read").arg(m_filePath));
        return false;
    }
    if (file.status == ReadStatus::Read) {
        QMap<int, QVariant> ignored;
        if (!parseValues(file.root, ignored)) {
            report(tr("Unable to write the settings file '%1': it holds a setting of a wrong type").arg(m_filePath));
            return false;
        }
        root = file.root;
        nbk = root.value(kNbk).toObject();
    }

    for (auto it = m_definitions.constBegin(); it != m_definitions.constEnd(); ++it) {
        const QPair<QVariant, bool> effective = m_effectiveValues.value(it.key());
        // A value fixed by an environment variable is a temporary override
        // of this process, not the user's choice: the file keeps its own.
        if (effective.second)
            continue;
        const QJsonValue json = QJsonValue::fromVariant(effective.first);
        // An invalid QVariant turns into null and is skipped, so a setting that never had a value
        // leaves the file's member, if any, as it was.
        if (!json.isNull() && !json.isUndefined())
            nbk.insert(it->key, json);
    }
    // Members of the root other than "nbk", and unknown keys inside it, come back from the read
    // unchanged.
    root.insert(kNbk, nbk);

    QString reason;
    if (!writeFileAtomically(m_filePath, QJsonDocument(root).toJson(QJsonDocument::Indented), &reason)) {
        // The writer fails before it writes anything exactly when the file or
        // its folder cannot be written; everything else failed on the way.
        const QFileInfo file(m_filePath);
        const QFileInfo folder(file.absolutePath());
        const bool opened = folder.isWritable() && (!file.exists() || (file.isFile() && file.isWritable()));
        if (opened)
            report(tr("Unable to write settings to temporary file: %1").arg(reason));
        else
            report(tr("Unable to open the settings file for writing ('%1'): %2").arg(m_filePath, reason));
        return false;
    }
    // The write's own modification time is normally not later than this, so the next unforced
    // refresh does not re-read what was just written.
    m_lastReadTime = QDateTime::currentDateTimeUtc();
    return true;
}

void Settings::report(const QString& message)
{
    reportError(m_errors, m_logger, message, QueryAPIError::SeverityError, QueryAPIError::SeverityError);
}

void Settings::debug(const QString& message)
{
    // Debug messages go only to the logger; without one they are dropped.
    if (!m_logger)
        return;
    m_logger->beginMessage(LogMessage(QueryAPIError::SeverityDebug, 1)) << message;
    m_logger->end(EndMessage);
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
