// Folder walks of a project: every file below its search roots, or the files
// or folders whose names match a pattern, honouring the ignore and add-me
// sets, the folder filter of targets, toolchains, components and
// configurations, and a depth limit.

#include "environment/applications/projectinfo.h"

#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/platform/filenamecase.h"
#include "manifests/bspinstance.h"

#include <QSet>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

constexpr int kDepthBudget = 20;

const QString kTargetPrefix = QStringLiteral("TARGET_");
const QString kToolchainPrefix = QStringLiteral("TOOLCHAIN_");
const QString kComponentPrefix = QStringLiteral("COMPONENT_");
const QString kConfigPrefix = QStringLiteral("CONFIG_");

// One listing of a folder, split into its files and its sub-folders, each in
// name order ignoring case (reading the folder once costs half of two reads).
void listed(const QString& folder, QFileInfoList& files, QFileInfoList& folders)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                                                             QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries)
        (entry.isDir() ? folders : files).append(entry);
}

} // namespace

struct ProjectInfo::Walk
{
    bool filterFolders = false;
    const FileSet* ignore = nullptr;
    // Null for the walk that collects every file.
    const QRegularExpression* pattern = nullptr;
    bool matchFiles = true;
    QueryAPIErrorList* errors = nullptr;
    QVector<QFileInfo> result;
    // Equal entries (the same file, reached under another name through a
    // link) are kept once; the key is the file in its canonical folder.
    QSet<QString> resultKeys;
    // Folders visited, by absolute path compared as the file system compares
    // names: on Linux "Src" beside "src" are two folders, both walked.
    QSet<QString> visited;
    // Canonical paths of the folders entered so far: each is entered once
    // however many links lead to it, so neither a link loop nor a fan of
    // links multiplies the folders walked.
    QSet<QString> entered;
    // Canonical paths of the folders the walk starts from. A link that leads
    // out of all of them is not followed: a link to /usr would add the whole
    // system to a project's files.
    QStringList roots;

    bool matches(const QFileInfo& entry) const { return !pattern || pattern->match(entry.fileName()).hasMatch(); }

    static QString visitKey(const QFileInfo& folder)
    {
        const QString path = folder.absoluteFilePath();
        return fileNameCaseSensitivity() == Qt::CaseSensitive ? path : path.toCaseFolded();
    }

    void addRoot(const QFileInfo& root)
    {
        const QString canonical = root.canonicalFilePath();
        if (!canonical.isEmpty() && !roots.contains(canonical))
            roots.append(canonical);
    }

    bool insideRoots(const QString& canonical) const
    {
        for (const QString& root : roots) {
            const QString base = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
            if (canonical == root || canonical.startsWith(base))
                return true;
        }
        return false;
    }

    void append(const QFileInfo& entry, const QString& canonicalFolder)
    {
        const QString key = canonicalFolder.isEmpty() ? entry.absoluteFilePath()
                                                      : canonicalFolder + QLatin1Char('/') + entry.fileName();
        if (!resultKeys.contains(key)) {
            resultKeys.insert(key);
            result.append(entry);
        }
    }
};

void ProjectInfo::walkFiles(Walk& walk, const QFileInfo& folder, int budget) const
{
    if (walk.visited.contains(Walk::visitKey(folder)))
        return;
    if (budget < 0) {
        const QString message = QStringLiteral("%1: Directory depth limit exceeded").arg(folder.absoluteFilePath());
        if (walk.errors)
            walk.errors->append(QueryAPIError(QueryAPIError::SeverityError, message), false);
        qWarning("%s", qUtf8Printable(message));
        return;
    }
    if (!walk.ignore->contains(folder) || m_addmeSet.contains(folder)) {
        const QString canonical = folder.canonicalFilePath();
        if (!canonical.isEmpty() && (walk.entered.contains(canonical) || !walk.insideRoots(canonical)))
            return;
        walk.visited.insert(Walk::visitKey(folder));
        walk.entered.insert(canonical);
        QFileInfoList files;
        QFileInfoList folders;
        listed(folder.absoluteFilePath(), files, folders);
        const bool listFiles = !walk.pattern || walk.matchFiles;
        for (const QFileInfo& entry : qAsConst(listFiles ? files : folders)) {
            if (walk.matches(entry) && !walk.ignore->contains(entry))
                walk.append(entry, canonical);
        }
        for (const QFileInfo& sub : qAsConst(folders)) {
            if (m_ignoredFolderNames.contains(sub.fileName()) || m_searchRoots.contains(sub))
                continue;
            if (!walk.filterFolders || isFolderEnabled(sub))
                walkFiles(walk, sub, budget - 1);
        }
        return;
    }
    // An ignored folder: only its add-me exceptions.
    for (const QFileInfo& addme : m_addmeSet) {
        if (!isInside(addme, folder))
            continue;
        if (addme.isDir())
            walkFiles(walk, addme, budget - 1);
        else if (walk.matchFiles && walk.matches(addme))
            walk.append(addme, addme.canonicalPath());
    }
}

QVector<QFileInfo> ProjectInfo::walkFrom(const QFileInfo& start, bool filterFolders, const FileSet& ignore,
                                         const QRegularExpression* pattern, bool matchFiles,
                                         QueryAPIErrorList* errors) const
{
    Walk walk;
    walk.filterFolders = filterFolders;
    walk.ignore = &ignore;
    walk.pattern = pattern;
    walk.matchFiles = matchFiles;
    walk.errors = errors;
    walk.addRoot(start);
    walkFiles(walk, start, kDepthBudget);
    return walk.result;
}

QVector<QFileInfo> ProjectInfo::allFiles(bool filterFolders, QueryAPIErrorList* errors) const
{
    Walk walk;
    walk.filterFolders = filterFolders;
    walk.ignore = &m_ignoreSet;
    walk.errors = errors;
    for (const QFileInfo& root : m_searchRoots)
        walk.addRoot(root);
    for (const QFileInfo& root : m_searchRoots)
        walkFiles(walk, root, kDepthBudget);
    return walk.result;
}

QVector<QFileInfo> ProjectInfo::findInSearchRoots(bool filterFolders, const QRegularExpression& pattern,
                                                  bool matchFiles, const QString& within,
                                                  QueryAPIErrorList* errors) const
{
    Walk walk;
    walk.filterFolders = filterFolders;
    walk.ignore = &m_ignoreSet;
    walk.pattern = &pattern;
    walk.matchFiles = matchFiles;
    walk.errors = errors;
    QVector<QFileInfo> starts;
    for (const QFileInfo& root : m_searchRoots) {
        if (!within.isEmpty() && !isInside(root, QFileInfo(within)))
            continue;
        starts.append(root);
        walk.addRoot(root);
    }
    for (const QFileInfo& root : qAsConst(starts))
        walkFiles(walk, root, kDepthBudget);
    return walk.result;
}

QVector<QFileInfo> ProjectInfo::findInActiveBsp(const QRegularExpression& pattern, QueryAPIErrorList* errors) const
{
    const std::shared_ptr<BspInstance> bsp = activeBsp();
    if (!bsp)
        return {};
    return walkFrom(QFileInfo(bsp->directoryPath()), true, m_ignoreSet, &pattern, true, errors);
}

QVector<QFileInfo> ProjectInfo::findInProject(const QRegularExpression& pattern, QueryAPIErrorList* errors) const
{
    FileSet ignore = m_ignoreSet;
    if (const std::shared_ptr<BspInstance> bsp = activeBsp())
        ignore.insert(QFileInfo(bsp->directoryPath()));
    return walkFrom(QFileInfo(m_projectDir.absolutePath()), true, ignore, &pattern, true, errors);
}

QVector<QFileInfo> ProjectInfo::findDirsInProject(const QRegularExpression& pattern, QueryAPIErrorList* errors) const
{
    return walkFrom(QFileInfo(m_projectDir.absolutePath()), true, m_ignoreSet, &pattern, false, errors);
}

QVector<QFileInfo> ProjectInfo::findDirsInBspDir(const QRegularExpression& pattern, QueryAPIErrorList* errors) const
{
    return walkFrom(QFileInfo(m_bspsDir.absolutePath()), true, m_ignoreSet, &pattern, false, errors);
}

bool ProjectInfo::isFolderEnabled(const QFileInfo& folder) const
{
    const QString name = folder.fileName();
    if (name.startsWith(kTargetPrefix))
        return name.mid(kTargetPrefix.size()) == m_target;
    if (name.startsWith(kToolchainPrefix))
        return name.mid(kToolchainPrefix.size()) == m_toolchain;
    if (name.startsWith(kComponentPrefix))
        return m_components.contains(name.mid(kComponentPrefix.size()));
    if (name.startsWith(kConfigPrefix))
        return name.mid(kConfigPrefix.size()) == m_config;
    return true;
}

bool ProjectInfo::isInside(const QFileInfo& entry, const QFileInfo& folder)
{
    if (entry.filePath().isEmpty() || folder.filePath().isEmpty() || entry.isRelative() || folder.isRelative())
        return false;
    QString base = QDir::fromNativeSeparators(folder.absoluteFilePath());
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return QDir::fromNativeSeparators(entry.absoluteFilePath()).startsWith(base, Qt::CaseInsensitive);
}

QString ProjectInfo::resolvePath(const QString& text, const QDir& base)
{
    return QDir::cleanPath(base.absoluteFilePath(text));
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
