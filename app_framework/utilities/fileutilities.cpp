#include "app_framework/utilities/fileutilities.h"

#include "configurator_core/log/vxlogcategory.h"
#include "environment/installation/atomicfile.h"
#include "environment/platform/regularfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTextStream>

namespace nimbar {
namespace config_toolkit {

using tessaro::nbk::nbkqueryapi::writeFileAtomically;

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("VxFileUtilities", text);
}

// Why no file can be made in the lock file's folder, in the system's words
// (QLockFile keeps them to itself); empty when a file can be made there.
QString lockFolderProblem(const QString& lockPath)
{
    QTemporaryFile probe(QFileInfo(lockPath).absolutePath() + QStringLiteral("/.lockprobe-XXXXXX"));
    if (probe.open())
        return QString();
    return probe.errorString();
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

    const auto lockedElsewhere = [&lockPath] {
        return VxError(tr("A lock file exists on disk for this file indicating that the file is locked by another "
                          "application. The file can only be loaded into one application at a time.\nLock file: %1"),
                       lockPath);
    };
    // QLockFile reads an existing lock file to see whether its owner still
    // runs: a FIFO there would block it for ever, /dev/zero would fill memory.
    const QFileInfo existing(lockPath);
    if (!lockPath.startsWith(QLatin1Char(':')) && existing.exists() && !existing.isFile())
        return lockedElsewhere();

    auto lock = std::make_unique<QLockFile>(lockPath);
    lock->setStaleLockTime(0);
    if (lockPath.startsWith(QLatin1Char(':')))
        return lock;
    if (lock->tryLock(500))
        return lock;

    lock.reset();
    if (QFileInfo::exists(lockPath))
        return lockedElsewhere();
    const QString cause = lockFolderProblem(lockPath);
    if (cause.isEmpty())
        return VxError(tr("Failed to create lock file: %1"), lockPath);
    return VxError(tr("Failed to create lock file: %1 (%2)"), lockPath, cause);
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
    // Only a regular file is read for the comparison: opening a FIFO would block.
    if (QFileInfo(path).isFile() && readTextFile(path) == text)
        return false;

    // Written aside and renamed into place: truncating in place and ignoring
    // write errors would let a full disk destroy the user's document while
    // reporting success. The bytes are UTF-8 without byte-order mark; text
    // mode converts line ends.
    QString reason;
    if (writeFileAtomically(path, text.toUtf8(), &reason, QIODevice::Text))
        return true;
    qCWarning(lcLocal).noquote() << tr("%1: %2").arg(path, reason);
    return VxError(tr("The file cannot be written to. It may be read-only or locked by another process. (%1)"), path);
}

VxResult<bool> writeFileIfChanged(const QString& path, const QByteArray& data)
{
    {
        QFile current(path);
        if (tessaro::nbk::nbkqueryapi::openRegularFileForReading(current) && current.size() == data.size()
            && current.readAll() == data)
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
    if (!writeFileAtomically(path, data, &reason, extraMode))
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
