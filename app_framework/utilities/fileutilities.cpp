#include "app_framework/utilities/fileutilities.h"

#include "configurator_core/log/vxlogcategory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

namespace nimbar {
namespace config_toolkit {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("VxFileUtilities", text);
}

// Replaces the file as a whole through QSaveFile (direct writing only where
// no temporary file can be made beside it). On failure the old file stays and
// reason holds the device's error text.
bool replaceFile(const QString& path, const QByteArray& data, QIODevice::OpenMode extraMode, QString* reason)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly | extraMode)) {
        *reason = file.errorString();
        return false;
    }
    // A short write sets no error in QFileDevice, so keep writing until the
    // system call itself fails and names the cause (for example a full disk).
    qint64 written = 0;
    while (written < data.size()) {
        const qint64 n = file.write(data.constData() + written, data.size() - written);
        if (n <= 0) {
            *reason = file.errorString();
            file.cancelWriting();
            return false;
        }
        written += n;
    }
    // A buffered write that fails inside commit() still renames the cut-off
    // file into place, so the buffer is flushed (and checked) first.
    if (!file.flush()) {
        *reason = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *reason = file.errorString();
        return false;
    }
    return true;
}

} // namespace

QString lockFilePath(const QString& path)
{
    return path + QLatin1String(".lock");
}

VxResult<std::unique_ptr<QLockFile>> createFileLock(const QString& lockPath)
{
    if (!QFileInfo(lockPath).absoluteDir().exists())
        return VxError(tr("Failed to create lock file; path does not exist: %1"), lockPath);

    auto lock = std::make_unique<QLockFile>(lockPath);
    lock->setStaleLockTime(0);
    if (lockPath.startsWith(QLatin1Char(':')))
        return lock;
    if (lock->tryLock(500))
        return lock;

    lock.reset();
    if (QFileInfo::exists(lockPath)) {
        return VxError(tr("A lock file exists on disk for this file indicating that the file is locked by another "
                          "application. The file can only be loaded into one application at a time.\nLock file: %1"),
                       lockPath);
    }
    return VxError(tr("Failed to create lock file: %1"), lockPath);
}

bool hasFileExtension(const QString& path, const QString& extension, Qt::CaseSensitivity cs)
{
    const QString dotted = extension.startsWith(QLatin1Char('.')) ? extension : QLatin1Char('.') + extension;
    return path.endsWith(dotted, cs);
}

QString readTextFile(const QString& path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    return stream.readAll();
}

VxResult<bool> writeTextFileIfChanged(const QString& path, const QString& text)
{
    if (QFileInfo::exists(path) && readTextFile(path) == text)
        return false;

    // Written through a save file: truncating in place and ignoring write
    // errors would let a full disk destroy the user's document while reporting
    // success. The bytes are UTF-8 without byte-order mark; text mode converts
    // line ends.
    QString reason;
    if (replaceFile(path, text.toUtf8(), QIODevice::Text, &reason))
        return true;
    qCWarning(lcLocal).noquote() << tr("%1: %2").arg(path, reason);
    return VxError(tr("The file cannot be written to. It may be read-only or locked by another process. (%1)"), path);
}

VxResult<bool> writeFileIfChanged(const QString& path, const QByteArray& data)
{
    {
        QFile current(path);
        if (current.open(QIODevice::ReadOnly) && current.size() == data.size() && current.readAll() == data)
            return false;
    }
    const VxError replaced = replaceFileContents(path, data);
    if (replaced.isFailure())
        return replaced;
    return true;
}

VxError replaceFileContents(const QString& path, const QByteArray& data, QIODevice::OpenMode extraMode)
{
    QString reason;
    if (!replaceFile(path, data, extraMode, &reason))
        return VxError(tr("%1: %2"), path, reason);
    return VxError::success();
}

VxError saveFileWithDirectory(const QByteArray& data, const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return VxError(tr("Failed to create directory: %1"), folder);

    const VxResult<bool> written = writeFileIfChanged(path, data);
    if (written.isSuccess())
        qCInfo(lcLocal).noquote() << tr("Successfully saved file %1.").arg(path);
    return written.error();
}

} // namespace config_toolkit
} // namespace nimbar
