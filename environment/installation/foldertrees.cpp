#include "environment/installation/foldertrees.h"

#include "environment/errors_and_log/queryapierror.h"
#include "environment/installation/nametexts.h"
#include "environment/platform/rawentries.h"
#include "environment/platform/regularfile.h"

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

bool isSameOrInside(const QString& path, const QString& folder)
{
    if (path == folder)
        return true;
    return path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

bool existsOrIsLink(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The one rule of the walks for the symbolic links they meet. A link to a
// folder is never entered: one inside the tree names a folder that is walked
// at its own place (and a link to the tree itself would be walked without
// end); one that leads out names what is no part of the tree (a home folder,
// /usr). A link to a file is taken only when the file lies inside the tree,
// so no walk reads, lists or copies what a link names outside it.
class TreeWalk
{
public:
    explicit TreeWalk(const QString& root)
        : m_root(QFileInfo(root).canonicalFilePath())
    { }

    // Whether the sub-folder `entry` is walked.
    bool enters(const QFileInfo& entry) const { return !entry.isSymLink(); }

    // Whether the file `entry` is taken. A link to a FIFO, socket or device
    // is not a file: reading one may wait for ever.
    bool takes(const QFileInfo& entry) const
    {
        if (!entry.isSymLink())
            return true;
        if (!entry.isFile())
            return false;
        const QString target = entry.canonicalFilePath();
        return !target.isEmpty() && !m_root.isEmpty() && target != m_root && isSameOrInside(target, m_root);
    }

private:
    QString m_root;
};

// Copies the regular file `from` (through links) to `to`, which must not
// exist: a link there fails the copy as a file does. QFile::copy opens
// whatever the name leads to, and a FIFO there waits for a writer that never
// comes; the regular-file opener refuses it without waiting. As QFile::copy,
// the copy gets the source's permissions (a BSP's scripts stay executable)
// and a failed one leaves nothing at `to`.
bool copyRegularFile(const QString& from, const QString& to)
{
    QFile in(from);
    if (!openRegularFileForReading(in))
        return false;
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        return false;
    bool copied = true;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 length = in.read(buffer.data(), buffer.size());
        if (length <= 0) {
            copied = length == 0;
            break;
        }
        // A short write sets no error: keep writing until the call fails.
        qint64 written = 0;
        while (copied && written < length) {
            const qint64 n = out.write(buffer.constData() + written, length - written);
            copied = n > 0;
            written += n;
        }
        if (!copied)
            break;
    }
    copied = copied && out.setPermissions(in.permissions());
    out.close();
    if (!copied || out.error() != QFileDevice::NoError) {
        QFile::remove(to);
        return false;
    }
    return true;
}

// Whether `entry` (not followed) is a regular file: a FIFO, socket or device
// is no part of a copy or a digest.
bool isRegularFile(const QFileInfo& entry)
{
    return !entry.isSymLink() && entry.isFile();
}

// An entry whose name Qt cannot read, with everything below it: its name,
// then what it holds, a link by its text (nothing is followed), a folder by
// its entries in the byte order of their names. Hidden entries are left out
// as everywhere in the digest.
void hashRawEntry(const QByteArray& path, const RawEntry& entry, QCryptographicHash& hash)
{
    hash.addData(entry.name);
    if (entry.type == RawEntryType::File) {
        QFile file;
        if (openRegularFileByBytes(path, file))
            hash.addData(&file);
    } else if (entry.type == RawEntryType::Link) {
        hash.addData(rawLinkText(path));
    } else if (entry.type == RawEntryType::Folder) {
        QVector<RawEntry> entries;
        listRawEntries(path, entries);
        for (const RawEntry& inner : qAsConst(entries)) {
            if (!inner.name.startsWith('.'))
                hashRawEntry(path + '/' + inner.name, inner, hash);
        }
    }
}

// The entries of `folder` that no QDir listing shows come after the rest of
// it: a tree without them keeps the digest it had, and an edit in one is
// not taken for no change.
void hashUnreadableEntries(const QString& folder, QCryptographicHash& hash)
{
    const QByteArray path = QFile::encodeName(folder);
    QVector<RawEntry> entries;
    listRawEntries(path, entries);
    for (const RawEntry& entry : qAsConst(entries)) {
        if (!entry.name.startsWith('.') && !isReadableName(entry.name))
            hashRawEntry(path + '/' + entry.name, entry, hash);
    }
}

void hashTree(const QString& path, QCryptographicHash& hash, const TreeWalk& walk, bool keepLinks)
{
    const QFileInfo info(path);
    if (keepLinks && info.isSymLink()) {
        // By its bytes: two texts that differ only where they do not read
        // name different files.
        hash.addData(rawLinkText(QFile::encodeName(path)));
        return;
    }
    if (!info.isDir()) {
        QFile file(path);
        if (openRegularFileForReading(file))
            hash.addData(&file);
        return;
    }
    const QFileInfoList entries = QDir(path).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, kNameOrder);
    for (const QFileInfo& entry : entries) {
        if (keepLinks && entry.isSymLink())
            hashTree(entry.filePath(), hash, walk, keepLinks);
        else if (entry.isDir() ? walk.enters(entry) : walk.takes(entry))
            hashTree(entry.filePath(), hash, walk, keepLinks);
    }
    hashUnreadableEntries(path, hash);
}

bool copyTreeKeepingLinks(const QDir& source, const QDir& target, bool overwrite)
{
    if (!target.exists() && !QDir().mkpath(target.absolutePath()))
        return false;
    const QFileInfoList entries
        = source.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, kNameOrder);
    for (const QFileInfo& entry : entries) {
        const QString to = target.filePath(entry.fileName());
        if (entry.isSymLink()) {
            if (QFileInfo(to).isSymLink() || QFileInfo::exists(to)) {
                if (!overwrite || QFileInfo(to).isDir() || !QFile::remove(to))
                    return false;
            }
            // The link is made again from the bytes it holds, not from its
            // text as Qt reads it, which turns each byte that does not read
            // into U+FFFD.
            if (!createRawLink(rawLinkText(QFile::encodeName(entry.filePath())), QFile::encodeName(to)))
                return false;
        } else if (entry.isDir()) {
            if (!copyTreeKeepingLinks(QDir(entry.filePath()), QDir(to), overwrite))
                return false;
        } else if (isRegularFile(entry)) {
            if (overwrite && (QFileInfo::exists(to) || QFileInfo(to).isSymLink()))
                QFile::remove(to);
            if (!copyRegularFile(entry.filePath(), to))
                return false;
            touchFile(to);
        }
        // A FIFO, socket or device is left out, as the copy that follows
        // links leaves it out.
    }
    return true;
}

// The links a copy leaves out, named by their paths inside the copied
// folder; does nothing without a list to fill.
class LeftOutLinks
{
public:
    LeftOutLinks(const QDir& root, QStringList* links)
        : m_root(root.absolutePath())
        , m_links(links)
    { }

    void note(const QFileInfo& link) const
    {
        if (m_links)
            m_links->append(m_root.relativeFilePath(link.absoluteFilePath()));
    }

    // A link that leads nowhere is listed by no walk of files or folders.
    void noteDangling(const QDir& folder) const
    {
        if (!m_links)
            return;
        const QFileInfoList entries
            = folder.entryInfoList(QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, kNameOrder);
        for (const QFileInfo& entry : entries) {
            if (entry.isSymLink() && !entry.exists())
                note(entry);
        }
    }

private:
    QDir m_root;
    QStringList* m_links;
};

bool copyTree(const QDir& source, const QDir& target, bool overwrite, const TreeWalk& walk, const LeftOutLinks& leftOut)
{
    if (!target.exists() && !QDir().mkpath(target.absolutePath()))
        return false;

    const QFileInfoList folders = source.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, kNameOrder);
    for (const QFileInfo& folder : folders) {
        // A link to a FIFO, socket or device is listed with the folders as
        // well as with the files; the file walk below takes it.
        if (!folder.isDir())
            continue;
        if (!walk.enters(folder)) {
            leftOut.note(folder);
            continue;
        }
        if (!copyTree(QDir(folder.filePath()), QDir(target.filePath(folder.fileName())), overwrite, walk, leftOut))
            return false;
    }

    const QFileInfoList files = source.entryInfoList(QDir::Files | QDir::Hidden, kNameOrder);
    for (const QFileInfo& file : files) {
        if (!walk.takes(file)) {
            leftOut.note(file);
            continue;
        }
        const QString to = target.filePath(file.fileName());
        // A link in the way goes as a link, whatever it names.
        if (overwrite && existsOrIsLink(to))
            QFile::remove(to);
        if (!copyRegularFile(file.filePath(), to))
            return false;
        touchFile(to);
    }
    leftOut.noteDangling(source);
    return true;
}

// The links below the copy's destination `root` (canonical) that a copy of
// `source` into `target` would enter as folders and that lead out of `root`
// or nowhere, by their paths inside `root`. Both copies enter the same
// folders of `source`: the ones that are no links.
void collectLinksLeadingOut(const QDir& source, const QDir& target, const QString& root, const QDir& top,
                            QStringList& links)
{
    const QFileInfoList folders = source.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, kNameOrder);
    for (const QFileInfo& folder : folders) {
        if (folder.isSymLink() || !folder.isDir())
            continue;
        const QString to = target.filePath(folder.fileName());
        const QFileInfo entry(to);
        if (entry.isSymLink()) {
            const QString canonical = entry.canonicalFilePath();
            if (canonical.isEmpty() || root.isEmpty() || !isSameOrInside(canonical, root)) {
                links.append(top.relativeFilePath(to));
                continue;
            }
        }
        if (entry.isDir())
            collectLinksLeadingOut(QDir(folder.filePath()), QDir(to), root, top, links);
    }
}

// An entry that no QDir listing shows: its name does not read as a file name.
struct UnreadableEntry
{
    QString shown; // its path inside the walked tree, the name as shownName shows it
    RawEntryType type;
};

// The entries below `folder` whose names do not read, in the folders the
// walks enter: those that are no links. Such an entry is not entered: it is
// named whole.
void collectUnreadable(const QString& folder, const QString& relative, QVector<UnreadableEntry>& found)
{
    QVector<RawEntry> entries;
    if (!listRawEntries(QFile::encodeName(folder), entries))
        return;
    const QString prefix = relative.isEmpty() ? QString() : relative + QLatin1Char('/');
    for (const RawEntry& entry : qAsConst(entries)) {
        if (!isReadableName(entry.name)) {
            found.append({prefix + shownName(entry.name), entry.type});
        } else if (entry.type == RawEntryType::Folder) {
            const QString name = QFile::decodeName(entry.name);
            collectUnreadable(folder + QLatin1Char('/') + name, prefix + name, found);
        }
    }
}

void collectFiles(const QString& folder, const QStringList& patterns, const TreeWalk& walk, QStringList& files)
{
    const QFileInfoList entries
        = QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, kNameOrder);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir()) {
            if (walk.enters(entry))
                collectFiles(entry.filePath(), patterns, walk, files);
        } else if (walk.takes(entry) && QDir::match(patterns, entry.fileName())) {
            files.append(entry.absoluteFilePath());
        }
    }
}

bool isStrictlyBelow(const QString& path, const QString& folder)
{
    if (path == folder)
        return false;
    return path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

} // namespace

QString canonicalOfDeepestPart(const QString& path)
{
    QString existing = QDir::cleanPath(QDir(path).absolutePath());
    QStringList missing;
    while (!existsOrIsLink(existing)) {
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        missing.prepend(existing.mid(slash + 1));
        existing = slash <= 0 ? QStringLiteral("/") : existing.left(slash);
    }
    const QString rest = missing.join(QLatin1Char('/'));
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty())
        return QString();
    if (rest.isEmpty())
        return canonical;
    return canonical.endsWith(QLatin1Char('/')) ? canonical + rest : canonical + QLatin1Char('/') + rest;
}

bool copyDirectory(const QDir& source, const QDir& target, bool overwrite, TreeLinks links, QStringList* leftOutLinks,
                   QStringList* refusedLinks, QStringList* unreadableNames)
{
    if (!source.exists())
        return true;
    // Asked before anything is written, so that a refused copy leaves the
    // destination as it was.
    QVector<UnreadableEntry> unreadable;
    collectUnreadable(source.absolutePath(), QString(), unreadable);
    QStringList refusedNames;
    QStringList unreadableLinks;
    for (const UnreadableEntry& entry : qAsConst(unreadable)) {
        // A FIFO, socket or device is left out whatever its name.
        if (entry.type == RawEntryType::Other)
            continue;
        // A link the walk would take cannot be told from one it leaves out
        // without reading its name: it is left out, and named.
        if (links == TreeLinks::Follow && entry.type == RawEntryType::Link)
            unreadableLinks << entry.shown;
        else
            refusedNames << entry.shown;
    }
    const QDir top(target.absolutePath());
    QStringList leadingOut;
    collectLinksLeadingOut(source, top, QFileInfo(top.absolutePath()).canonicalFilePath(), top, leadingOut);
    if (!leadingOut.isEmpty() || !refusedNames.isEmpty()) {
        if (refusedLinks)
            *refusedLinks = leadingOut;
        if (unreadableNames)
            *unreadableNames = refusedNames;
        return false;
    }
    if (links == TreeLinks::AsLinks)
        return copyTreeKeepingLinks(source, target, overwrite);
    TreeWalk walk(source.absolutePath());
    const bool copied = copyTree(source, target, overwrite, walk, LeftOutLinks(source, leftOutLinks));
    if (leftOutLinks)
        *leftOutLinks += unreadableLinks;
    return copied;
}

QString leftOutLinksWarning(const QString& source, const QString& target, const QStringList& links)
{
    if (links.isEmpty())
        return QString();
    return QStringLiteral("Symbolic links in %1 were not copied to %2, so the copy holds neither them nor what they "
                          "name outside the copied folder: %3.")
        .arg(source, target, shownNamedList(links, kLeftOutLinksNamed));
}

QString refusedLinksError(const QString& source, const QString& target, const QStringList& links)
{
    if (links.isEmpty())
        return QString();
    return QStringLiteral("Nothing was copied from %1 to %2: symbolic links in %2 lead out of it or nowhere, and the "
                          "copy does not write through them: %3.")
        .arg(source, target, shownNamedList(links, kLeftOutLinksNamed));
}

QString unreadableNamesError(const QString& source, const QString& target, const QStringList& names)
{
    if (names.isEmpty())
        return QString();
    return QStringLiteral("Nothing was copied from %1 to %2: the names of these entries in %1 cannot be read in the "
                          "file name encoding, and the copy does not leave them out: %3.")
        .arg(source, target, shownNamedList(names, kLeftOutLinksNamed));
}

QStringList unreadableNamesBelow(const QDir& dir, bool withLinks)
{
    QVector<UnreadableEntry> unreadable;
    collectUnreadable(dir.absolutePath(), QString(), unreadable);
    QStringList names;
    for (const UnreadableEntry& entry : qAsConst(unreadable)) {
        if (entry.type != RawEntryType::Other && (withLinks || entry.type != RawEntryType::Link))
            names << entry.shown;
    }
    return names;
}

QString directoryMd5(const QDir& dir, TreeLinks links)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    TreeWalk walk(dir.path());
    hashTree(dir.path(), hash, walk, links == TreeLinks::AsLinks);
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

bool isPlainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

bool resolvesInside(const QString& path, const QString& root)
{
    const QString cleanRoot = QDir::cleanPath(QDir(root).absolutePath());
    const QString cleanPath = QDir::cleanPath(QDir(cleanRoot).absoluteFilePath(path));
    if (!isStrictlyBelow(cleanPath, cleanRoot))
        return false;
    const QString canonicalRoot = canonicalOfDeepestPart(cleanRoot);
    const QString canonicalPath = canonicalOfDeepestPart(cleanPath);
    return !canonicalRoot.isEmpty() && !canonicalPath.isEmpty() && isStrictlyBelow(canonicalPath, canonicalRoot);
}

bool removeTreeNoFollow(const QString& path)
{
    // By bytes: a QDir listing leaves out every name Qt cannot read, and
    // the folder holding one would stay.
    return removeRawTree(QFile::encodeName(path));
}

QStringList filesBelow(const QDir& dir, const QString& pattern)
{
    QStringList files;
    if (!dir.exists())
        return files;
    TreeWalk walk(dir.absolutePath());
    collectFiles(dir.absolutePath(), QStringList {pattern}, walk, files);
    return files;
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
