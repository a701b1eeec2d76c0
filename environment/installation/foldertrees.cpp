#include "environment/installation/foldertrees.h"

#include "environment/errors_and_log/queryapierror.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cstdio>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

constexpr QDir::SortFlags kNameOrder = QDir::Name | QDir::IgnoreCase;

void hashTree(const QString& path, QCryptographicHash& hash)
{
    const QFileInfo info(path);
    if (!info.isDir()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            hash.addData(&file);
        return;
    }
    const QFileInfoList entries = QDir(path).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, kNameOrder);
    for (const QFileInfo& entry : entries)
        hashTree(entry.filePath(), hash);
}

} // namespace

bool copyDirectory(const QDir& source, const QDir& target, bool overwrite)
{
    if (!source.exists())
        return true;
    if (!target.exists() && !QDir().mkpath(target.absolutePath()))
        return false;

    const QStringList folders = source.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, kNameOrder);
    for (const QString& name : folders) {
        if (!copyDirectory(QDir(source.filePath(name)), QDir(target.filePath(name)), overwrite))
            return false;
    }

    const QStringList files = source.entryList(QDir::Files | QDir::Hidden, kNameOrder);
    for (const QString& name : files) {
        const QString to = target.filePath(name);
        if (overwrite && QFileInfo::exists(to))
            QFile::remove(to);
        if (!QFile::copy(source.filePath(name), to))
            return false;
        touchFile(to);
    }
    return true;
}

QString directoryMd5(const QDir& dir)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    hashTree(dir.path(), hash);
    return QString::fromLatin1(hash.result().toHex());
}

bool touchFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return false;
    return file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
}

bool existsInParentListing(const QDir& dir)
{
    const QString name = dir.dirName();
    if (name.isEmpty())
        return false;
    const QDir parent = QFileInfo(dir.absolutePath()).dir();
    const QStringList folders = parent.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, kNameOrder);
    for (const QString& folder : folders) {
        if (folder.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void printDirectoryListing(const QDir& dir)
{
    QString text = QStringLiteral("Dir listing: ") + dir.absolutePath() + QLatin1Char('\n');
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden, kNameOrder);
    for (const QString& name : names)
        text += name + QLatin1Char('\n');
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

bool moveWithRetry(const QString& source, const QString& target, int attempts, const ErrorReporter& reporter)
{
    QString reason;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        QFile file(source);
        if (file.rename(target))
            return true;
        reason = file.errorString();
        if (attempt < attempts && reporter) {
            reporter(QueryAPIError(QueryAPIError::SeverityWarning,
                                   QStringLiteral("Retry moving %1 to %2: %3").arg(source, target, reason)));
        }
        // Another program (a virus scanner, an indexer) often holds the file briefly.
        QThread::msleep(500);
    }
    if (reporter) {
        reporter(QueryAPIError(QueryAPIError::SeverityError,
                               QStringLiteral("Failed to move %1 to %2: %3").arg(source, target, reason)));
    }
    return false;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
