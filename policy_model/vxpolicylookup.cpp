#include "policy_model/vxpolicylookup.h"

#include "app_framework/utilities/fileutilities.h"
#include "environment/installation/jsonscanner.h"
#include "environment/platform/regularfile.h"
#include "policy_model/vxrememberedpolicy.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QObject>
#include <QSettings>
#include <QStringList>

namespace nimbar {
namespace security {

using config_toolkit::VxError;
using config_toolkit::VxResult;
using config_toolkit::writeFileIfChanged;

namespace {

const QString kSettingsGroup = QStringLiteral("last-policy-file");
const QString kPreferredFileName = QStringLiteral("policy_single_CM0_CM4.json");
const QString kJsonPattern = QStringLiteral("*.json");
const qint64 kPolicyFileSizeLimit = 1048576;
const qint64 kRememberedPolicyMaxAge = 30 * 24 * 60 * 60;
const qint64 kRememberedTimeStep = 24 * 60 * 60;

// The purge of expired remembered policies runs once per process.
bool purgeDone = false;

// Reads at most one byte past the size limit, so that a huge (or growing)
// file is never read whole.
QByteArray readLimited(QFile& file, bool* tooBig)
{
    const QByteArray bytes = file.read(kPolicyFileSizeLimit + 1);
    *tooBig = bytes.size() > kPolicyFileSizeLimit;
    return bytes;
}

void purgeExpiredPolicies(QSettings& settings)
{
    const qint64 limit = QDateTime::currentSecsSinceEpoch() - kRememberedPolicyMaxAge;
    settings.beginGroup(kSettingsGroup);
    const QStringList keys = settings.allKeys();
    for (const QString& key : keys) {
        if (VxRememberedPolicy::fromText(settings.value(key).toString()).time < limit)
            settings.remove(key);
    }
    settings.endGroup();
}

QString rememberedValue(const QString& fileName)
{
    return VxRememberedPolicy {QDateTime::currentSecsSinceEpoch(), fileName}.toText();
}

// Remembers fileName for the key now. A policy remembered less than a day
// ago keeps its time: its 30 days hardly move, and the settings file is not
// rewritten at every start for it.
void storeRemembered(QSettings& settings, const QString& key, const QString& fileName)
{
    const VxRememberedPolicy stored = VxRememberedPolicy::fromText(settings.value(key).toString());
    const qint64 age = QDateTime::currentSecsSinceEpoch() - stored.time;
    if (stored.fileName == fileName && age >= 0 && age < kRememberedTimeStep)
        return;
    settings.setValue(key, rememberedValue(fileName));
}

// The folder that holds the policies: "secure/policy", "policy" or the folder itself.
QDir policyFolder(const QString& folder)
{
    QDir dir(folder);
    dir.makeAbsolute();
    dir.cd(QStringLiteral("secure"));
    if (!dir.cd(QStringLiteral("policy"))) {
        if (dir.cd(QStringLiteral("secure")))
            dir.cd(QStringLiteral("policy"));
    }
    return dir;
}

QString rememberedPolicyFile(const QDir& dir, QSettings& settings)
{
    const QString key = lastPolicyFileKey(dir.absolutePath());
    const QString value = settings.value(key, QString()).toString();
    if (value.isEmpty())
        return QString();
    const VxRememberedPolicy remembered = VxRememberedPolicy::fromText(value);
    // A name that now names a folder must not be opened as the policy.
    if (!remembered.fileName.isEmpty() && QFileInfo(dir, remembered.fileName).isFile()) {
        // Using it renews it, so a policy in daily use never expires.
        storeRemembered(settings, key, remembered.fileName);
        return dir.absoluteFilePath(remembered.fileName);
    }
    settings.remove(key);
    return QString();
}

// The default policy that the provisioning tool names in ".keltrove" next to
// the policy folder.
QString companionDefaultPolicy(const QDir& dir)
{
    QFile companion(dir.absoluteFilePath(QStringLiteral("../.keltrove")));
    if (!tessaro::nbk::nbkqueryapi::openRegularFileForReading(companion))
        return QString();
    const QByteArray bytes = companion.readAll();
    companion.close();
    // A companion the parser would read other than written (a repeated
    // member, which it also leaks) names no default, like a malformed one.
    using tessaro::nbk::nbkqueryapi::JsonScanner;
    if (JsonScanner::scan(bytes).problem != JsonScanner::Problem::None)
        return QString();
    const QJsonObject settings
        = QJsonDocument::fromJson(bytes).object().value(QStringLiteral("user_settings")).toObject();
    const QString defaultPolicy = settings.value(QStringLiteral("default_policy")).toString();
    if (defaultPolicy.isEmpty())
        return QString();
    const QFileInfo file(QDir(dir.absoluteFilePath(QStringLiteral(".."))), defaultPolicy);
    return file.isFile() ? QDir::cleanPath(file.absoluteFilePath()) : QString();
}

} // namespace

QString findPolicyFile(const QString& folder, QSettings* settings)
{
    const QDir dir = policyFolder(folder);

    if (settings) {
        const QString remembered = rememberedPolicyFile(dir, *settings);
        if (!remembered.isEmpty())
            return remembered;
    }

    const QString defaultPolicy = companionDefaultPolicy(dir);
    if (!defaultPolicy.isEmpty())
        return defaultPolicy;

    // A folder of that name is no policy either.
    const QString preferred = dir.absoluteFilePath(kPreferredFileName);
    if (QFileInfo(preferred).isFile())
        return preferred;

    const QStringList names = dir.entryList({kJsonPattern}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        const QString path = dir.absoluteFilePath(name);
        if (isPolicyFile(path))
            return path;
    }
    return QString();
}

bool isPolicyFile(const QString& filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool tooBig = false;
    const QByteArray bytes = readLimited(file, &tooBig);
    if (tooBig)
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return false;
    return document.object().contains(QStringLiteral("boot_upgrade"));
}

QString lastPolicyFileKey(const QString& folderPath)
{
    QString key = folderPath.toLower();
    key.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (key.endsWith(QLatin1Char('/')))
        key.chop(1);
    key.replace(QLatin1Char('/'), QLatin1Char('|'));
    return kSettingsGroup + QLatin1Char('/') + key;
}

void rememberLastPolicyFile(QSettings& settings, const QString& filePath)
{
    const QFileInfo file(filePath);
    storeRemembered(settings, lastPolicyFileKey(file.absolutePath()), file.fileName());
    if (!purgeDone) {
        purgeDone = true;
        purgeExpiredPolicies(settings);
    }
}

void removeLastPolicyFile(QSettings& settings, const QString& filePath)
{
    settings.remove(lastPolicyFileKey(QFileInfo(filePath).absolutePath()));
}

VxError setPolicyFilesTarget(const QString& target, const QString& folderPath)
{
    const QDir dir(folderPath);
    const QStringList names = dir.entryList({kJsonPattern}, QDir::Files, QDir::Unsorted);
    QStringList errors;
    for (const QString& name : names) {
        const QString path = dir.filePath(name);

        // Opened for writing as well, so that a file the user cannot change
        // is reported rather than replaced behind the user's back.
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite)) {
            errors << QObject::tr("%1: %2").arg(path, file.errorString());
            continue;
        }
        bool tooBig = false;
        const QByteArray bytes = readLimited(file, &tooBig);
        file.close();
        if (tooBig) {
            // Too big to be read as a policy, so it could not be stamped: the
            // caller must hear of it like of any other file left unchanged.
            errors << QObject::tr("%1: %2").arg(
                path,
                QObject::tr("The file is larger than %1 bytes, the limit of a policy file").arg(kPolicyFileSizeLimit));
            continue;
        }

        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            errors << QObject::tr("%1: %2\n").arg(path, parseError.errorString());
            continue;
        }
        // Only policies get the target; any other JSON file stays as it is.
        QJsonObject policy = document.object();
        if (!document.isObject() || !policy.contains(QStringLiteral("boot_upgrade")))
            continue;

        QJsonObject configurator = policy.value(QStringLiteral("configurator")).toObject();
        configurator.insert(QStringLiteral("target"), target);
        policy.insert(QStringLiteral("configurator"), configurator);
        const QByteArray output = QJsonDocument(policy).toJson(QJsonDocument::Indented);

        // Written aside and renamed into place (unchanged files stay untouched):
        // a full disk or a crash leaves the old policy intact.
        const VxResult<bool> written = writeFileIfChanged(path, output);
        if (!written.isSuccess())
            errors << written.error().message();
    }
    if (errors.isEmpty())
        return VxError::success();
    return VxError(-1, errors.join(QLatin1Char('\n')));
}

} // namespace security
} // namespace nimbar
