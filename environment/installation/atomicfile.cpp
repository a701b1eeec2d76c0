#include "environment/installation/atomicfile.h"

#include "environment/installation/nametexts.h"
#include "environment/platform/rawentries.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// As many links as the system itself follows before it gives up.
constexpr int kMaxLinkDepth = 40;

QString tr(const char* text)
{
    return QCoreApplication::translate("AtomicFile", text);
}

// The file a chain of symbolic links ends at (the path itself when it is no
// link), or an empty text with the cause in `failure`. Writing through keeps
// the user's link and replaces the file it names; replacing the link by a
// file would quietly cut the two apart. Each link is read by its bytes: as Qt
// reads it, a text that does not read as a file name names another file (each
// such byte turned into U+FFFD), which would be written in its stead.
QString resolveLinks(const QString& path, QString* failure)
{
    QFileInfo info(path);
    for (int depth = 0; info.isSymLink(); ++depth) {
        if (depth == kMaxLinkDepth) {
            *failure = tr("Too many levels of symbolic links");
            return QString();
        }
        const QByteArray text = rawLinkText(QFile::encodeName(info.filePath()));
        if (!isReadableName(text)) {
            *failure = tr("The symbolic link %1 names a file whose name cannot be read in the file name encoding: %2")
                           .arg(QDir::toNativeSeparators(info.filePath()), shownName(text));
            return QString();
        }
        info.setFile(QDir::cleanPath(QDir(info.absolutePath()).absoluteFilePath(QFile::decodeName(text))));
    }
    return info.filePath();
}

bool fail(QString* reason, const QString& text)
{
    if (reason)
        *reason = text;
    return false;
}

} // namespace

bool writeFileAtomically(const QString& path, const QByteArray& data, QString* reason, QIODevice::OpenMode extraMode,
                         bool* notOpened)
{
    if (notOpened)
        *notOpened = true;
    QString failure;
    const QString target = resolveLinks(path, &failure);
    if (target.isEmpty())
        return fail(reason, failure);
    const QFileInfo info(target);
    if (info.isDir())
        return fail(reason, tr("The path names a folder, not a file"));
    // A FIFO or a device would be replaced by a regular file.
    if (info.exists() && !info.isFile())
        return fail(reason, tr("The path names no regular file"));

    // No direct-write fallback: writing in place when no temporary file can be
    // made beside the target would destroy the old content on a failed write.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly | extraMode)) {
        const QFileInfo folder(info.absolutePath());
        if (folder.isDir() && !folder.isWritable()) {
            return fail(reason,
                        tr("The folder %1 is not writable (%2)")
                            .arg(QDir::toNativeSeparators(folder.filePath()), file.errorString()));
        }
        return fail(reason, file.errorString());
    }
    if (notOpened)
        *notOpened = false;
    // A short write sets no error in QFileDevice, so keep writing until the
    // system call itself fails and names the cause (for example a full disk).
    qint64 written = 0;
    while (written < data.size()) {
        const qint64 n = file.write(data.constData() + written, data.size() - written);
        if (n <= 0) {
            const QString cause = file.errorString();
            file.cancelWriting();
            return fail(reason, cause);
        }
        written += n;
    }
    // A buffered write that fails inside commit() still renames the cut-off
    // file into place, so the buffer is flushed (and checked) first.
    if (!file.flush()) {
        const QString cause = file.errorString();
        file.cancelWriting();
        return fail(reason, cause);
    }
    if (!file.commit())
        return fail(reason, file.errorString());
    return true;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
