/*
 * Describes one asset: its repository URL, its commit, the kind of root folder it lives under and
 * its path below that root. Requests are built from the name, kind and path, from a location text
 * with a macro prefix, from a manifest item, or by copying another request with a new URL, commit
 * or kind. A reference file holds one line, "url#commit#location". `readReferenceFile` and
 * `fromReferenceBytes` parse that line and check that the location stays below its root and that
 * the name is a single folder name; `referenceLine` and `writeReferenceFile` produce it again.
 * `resolvedPath` joins the root of the kind with the path to give the asset's folder.
 */
#include "assets/assetrequest.h"

#include "assets/assetchecks.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/atomicfile.h"
#include "environment/installation/foldertrees.h"
#include "environment/installation/nametexts.h"
#include "environment/platform/regularfile.h"
#include "manifests/libitem.h"
#include "manifests/manifestdb.h"
#include "manifests/manifestgroup.h"
#include "manifests/manifestitem.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextCodec>
#include <QTextStream>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// A reference file holds one short line; anything this large is not one.
constexpr qint64 kMaxReferenceFileBytes = 64 * 1024;

QString tr(const char* text)
{
    // Messages are translated under the "AssetRequest" context.
    return QCoreApplication::translate("AssetRequest", text);
}

void report(QueryAPIErrorList* errors, const QString& text)
{
    // Without an error list the message is dropped, and the caller only sees the failed return
    // value.
    if (errors)
        errors->append(QueryAPIError(QueryAPIError::SeverityError, text), false);
}

bool takesRootPrefix(int kind)
{
    // Every kind except absolute is joined below a root folder.
    return kind == LocationLocal || kind == LocationShared || kind == LocationGlobal || kind == LocationProject;
}

QString withoutLeadingSlash(const QString& path)
{
    // Only one slash is removed: "//a" becomes "/a".
    return path.startsWith(QLatin1Char('/')) ? path.mid(1) : path;
}

QString withoutTrailingSlashes(QString text)
{
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

} // namespace

// The name always comes from the URL. A path given for any kind but absolute loses one leading
// slash, so it stays relative to its root.
AssetRequest::AssetRequest(const QUrl& url, const QString& commit, const QString& displayName, AssetLocationKind kind,
                           const QString& path, bool direct)
    : m_name(repoNameFromUrl(url))
    , m_displayName(displayName)
    , m_url(url)
    , m_commit(commit)
    , m_direct(direct)
    , m_locationKind(kind)
    , m_path(kind == LocationAbsolute ? path : withoutLeadingSlash(path))
{ }

// The order here matters. The kind is set in the initializer list before the body runs;
// `nameFromLocation` needs that kind, and `pathFromLocation` reads both `m_locationKind` and
// `m_name`.
AssetRequest::AssetRequest(const QUrl& url, const QString& commit, const QString& location, bool direct)
    : m_url(url)
    , m_commit(commit)
    , m_direct(direct)
    , m_locationKind(locationKindFromText(location))
{
    m_name = nameFromLocation(m_locationKind, location);
    m_displayName = m_name;
    m_path = pathFromLocation(location);
}

AssetRequest::~AssetRequest() = default;

std::shared_ptr<AssetRequest> AssetRequest::clone() const
{
    return std::make_shared<AssetRequest>(*this);
}

int AssetRequest::locationKindFromText(const QString& location)
{
    // Only a prefix counts, and any text without a known macro, empty text included, is a project
    // location.
    if (location.startsWith(QLatin1String("$$ASSET_REPO$$")))
        return LocationShared;
    if (location.startsWith(QLatin1String("$$LOCAL$$")))
        return LocationLocal;
    if (location.startsWith(QLatin1String("$$GLOBAL$$")))
        return LocationGlobal;
    if (location.startsWith(QLatin1String("$$ABSOLUTE$$")))
        return LocationAbsolute;
    return LocationProject;
}

QString AssetRequest::locationKindName(int kind)
{
    static const char* const names[] = {"local", "shared", "global", "absolute", "project"};
    // The table is indexed by the kind itself, so it follows the enum's order from local to
    // project.
    return kind >= LocationLocal && kind <= LocationProject ? QLatin1String(names[kind]) : QString();
}

QString AssetRequest::locationMacro(int kind)
{
    // The project kind has no macro: its location is the path itself.
    static const char* const macros[] = {"$$LOCAL$$", "$$ASSET_REPO$$", "$$GLOBAL$$", "$$ABSOLUTE$$"};
    return kind >= LocationLocal && kind <= LocationAbsolute ? QLatin1String(macros[kind]) : QString();
}

QString AssetRequest::nameFromLocation(int kind, const QString& location)
{
    // For "$$ASSET_REPO$$/libs/foo/abc" the pieces are "ASSET_REPO" and "/libs/foo/abc", giving
    // the segments libs, foo and abc. A text with more than two pieces, such as one with "$$"
    // inside its path, gives an empty name.
    const QStringList pieces = location.split(QStringLiteral("$$"), Qt::SkipEmptyParts);
    QStringList segments;
    if (pieces.size() == 1 || pieces.size() == 2)
        segments = pieces.last().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Shared and global locations end in the commit folder; the asset is the one above.
    const int fromEnd = (kind == LocationShared || kind == LocationGlobal) ? 2 : 1;
    // Shared takes the second segment from the end: "foo" in the example above. "$$LOCAL$$/foo"
    // and the project location "libs/foo" both give "foo".
    return segments.size() >= fromEnd ? segments.at(segments.size() - fromEnd) : QString();
}

QString AssetRequest::pathFromLocation(const QString& location) const
{
    // The first macro found in the text is split from what follows it. Text without one, as with
    // project locations, is the path unchanged.
    static const QRegularExpression macro(QStringLiteral("(\\$\\$[A-Z_]+\\$\\$)(.*)"));
    const QRegularExpressionMatch match = macro.match(location);
    if (!match.hasMatch())
        return location;
    const QString rest = match.captured(2);
    // A bare "$$LOCAL$$" places the asset in a folder named after the asset.
    if (match.captured(1) == QLatin1String("$$LOCAL$$") && rest.isEmpty())
        return m_name;
    // Rooted kinds lose one leading slash. An absolute location keeps the rest as it is:
    // "$$ABSOLUTE$$/opt/x" gives "/opt/x".
    if (m_locationKind == LocationLocal || m_locationKind == LocationShared || m_locationKind == LocationGlobal)
        return withoutLeadingSlash(rest);
    return rest;
}

std::shared_ptr<AssetRequest> AssetRequest::fromReferenceParts(const QString& urlText, const QString& commit,
                                                               const QString& location, bool direct)
{
    const QString text = withoutTrailingSlashes(urlText);
    QUrl url(text, QUrl::TolerantMode);
    // QUrl lowers the case of a host; the manifest ID in an "nbk:" URL keeps it here.
    if (text.startsWith(QLatin1String("nbk:")))
        url.setFragment(text, QUrl::TolerantMode);
    return std::make_shared<AssetRequest>(url, commit, location, direct);
}

std::shared_ptr<AssetRequest> AssetRequest::fromManifestItem(const std::shared_ptr<ManifestItem>& item,
                                                             AssetLocationKind kind, bool direct)
{
    const QString repo = repoNameFromUrl(item->uri());
    // With prefix "libs", repository "foo" and commit "abc", a local path is "libs/foo" and a
    // shared or global one is "libs/foo/abc". Any other kind gets an empty path.
    QString path;
    if (kind == LocationLocal)
        path = item->prefix() + QLatin1Char('/') + repo;
    else if (kind == LocationShared || kind == LocationGlobal)
        path = item->prefix() + QLatin1Char('/') + repo + QLatin1Char('/') + item->commit();
    return std::make_shared<AssetRequest>(item->uri(), item->commit(), item->name(), kind, path, direct);
}

std::shared_ptr<AssetRequest> AssetRequest::fromManifestItemAt(const std::shared_ptr<ManifestItem>& item,
                                                               const QString& absolutePath)
{
    return std::make_shared<AssetRequest>(item->uri(), item->commit(), item->name(), LocationAbsolute, absolutePath,
                                          false);
}

std::shared_ptr<AssetRequest> AssetRequest::withUrlAndCommit(const std::shared_ptr<const AssetRequest>& other,
                                                             const QString& urlText, const QString& commit)
{
    // An empty URL text or commit keeps the other request's value.
    const QString url = withoutTrailingSlashes(urlText.isEmpty() ? other->url().toString() : urlText);
    const QString newCommit = commit.isEmpty() ? other->commit() : commit;
    QString path = other->path();
    // Only a shared path ending in the old commit has it replaced: "libs/foo/abc" with new commit
    // "def" becomes "libs/foo/def". A global path keeps its old commit folder.
    if (other->locationKind() == LocationShared && path.endsWith(other->commit())) {
        path.chop(other->commit().size());
        path += newCommit;
    }
    return std::make_shared<AssetRequest>(QUrl(url, QUrl::TolerantMode), newCommit, other->displayName(),
                                          AssetLocationKind(other->locationKind()), path, other->isDirect());
}

std::shared_ptr<AssetRequest> AssetRequest::withLocationKind(const std::shared_ptr<const AssetRequest>& other,
                                                             AssetLocationKind kind)
{
    const int from = other->locationKind();
    const QString commitFolder = QLatin1Char('/') + other->commit();
    QString path = other->path();
    const bool fromVersioned = from == LocationShared || from == LocationGlobal;
    const bool toVersioned = kind == LocationShared || kind == LocationGlobal;
    // Going from shared or global to local drops the trailing "/<commit>", and going from local to
    // shared or global adds it. Moves between shared and global, or to project or absolute, keep
    // the path as it is.
    if (fromVersioned && kind == LocationLocal && path.endsWith(commitFolder))
        path.chop(commitFolder.size());
    else if (from == LocationLocal && toVersioned && !path.endsWith(commitFolder))
        path += commitFolder;
    return std::make_shared<AssetRequest>(other->url(), other->commit(), other->displayName(), kind, path,
                                          other->isDirect());
}

std::shared_ptr<AssetRequest> AssetRequest::readReferenceFile(const QString& filePath, bool direct,
                                                              QueryAPIErrorList* errors)
{
    QFile file(filePath);
    if (!openRegularFileForReading(file)) {
        report(errors, tr("cannot open NBK file '%1' for reading").arg(filePath));
        return nullptr;
    }
    // Reading one byte past the limit tells an oversized file apart from one of exactly the limit,
    // without reading the whole file.
    const QByteArray bytes = file.read(kMaxReferenceFileBytes + 1);
    if (bytes.size() > kMaxReferenceFileBytes) {
        report(errors, tr("NBK file '%1' is larger than %2 bytes").arg(filePath).arg(kMaxReferenceFileBytes));
        return nullptr;
    }
    return fromReferenceBytes(bytes, filePath, direct, errors);
}

std::shared_ptr<AssetRequest> AssetRequest::fromReferenceBytes(const QByteArray& bytes, const QString& filePath,
                                                               bool direct, QueryAPIErrorList* errors)
{
    QStringList lines;
    QTextStream stream(bytes);
    while (!stream.atEnd()) {
        // Lines are trimmed and blank lines ignored, so surrounding whitespace and extra empty
        // lines are accepted.
        const QString line = stream.readLine().trimmed();
        if (!line.isEmpty())
            lines.append(line);
    }
    if (lines.isEmpty()) {
        report(errors, tr("NBK file '%1' is an empty file").arg(filePath));
        return nullptr;
    }
    if (lines.size() > 1) {
        report(errors, tr("NBK file '%1' contains more than a single line of information").arg(filePath));
        return nullptr;
    }
    // Exactly three parts are required, so a '#' inside the URL or the location makes the line
    // invalid.
    const QStringList parts = lines.first().split(QLatin1Char('#'));
    if (parts.size() != 3) {
        report(errors,
               tr("error creating asset request from file '%1' - expected three parts separated by the '#' character")
                   .arg(filePath));
        return nullptr;
    }
    if (!QUrl(parts.at(0), QUrl::TolerantMode).isValid() || parts.at(0).isEmpty()) {
        report(errors,
               tr("error creating asset request from file '%1' - the first part of the url, '%2' is not a "
                  "valid URI")
                   .arg(filePath, parts.at(0)));
        return nullptr;
    }
    std::shared_ptr<AssetRequest> request = fromReferenceParts(parts.at(0), parts.at(1), parts.at(2), direct);
    // The location becomes a folder that is fetched into and removed: it must
    // stay below its root, and the name is a file name in the libs folder.
    if (request->locationKind() != LocationAbsolute && !staysBelowItsRoot(request->path())) {
        report(errors,
               tr("error creating asset request from file '%1' - the location '%2' leaves its folder")
                   .arg(filePath, parts.at(2)));
        return nullptr;
    }
    // An empty name passes here; a name that is not empty must be a plain folder name.
    if (!request->name().isEmpty() && !isPlainName(request->name())) {
        report(errors,
               tr("error creating asset request from file '%1' - the name '%2' is not a single folder name")
                   .arg(filePath, request->name()));
        return nullptr;
    }
    return request;
}

bool AssetRequest::readIndirectReferenceFiles(const QDir& dir, QVector<std::shared_ptr<AssetRequest>>& out,
                                              QueryAPIErrorList* errors)
{
    out.clear();
    bool allRead = true;
    // Every "*.nbkx" file below the folder is read, and a file that fails does not stop the rest.
    // The result is false when any one file failed, while `out` holds the files that could be
    // read.
    for (const QString& file : filesBelow(QDir(dir.absolutePath()), QStringLiteral("*.nbkx"))) {
        if (std::shared_ptr<AssetRequest> request = readReferenceFile(file, false, errors))
            out.append(request);
        else
            allRead = false;
    }
    return allRead;
}

bool AssetRequest::loadIndirectReferences(const QDir& dir, QVector<std::shared_ptr<const AssetRequest>>& out,
                                          QueryAPIErrorList* errors)
{
    // Builds on `readIndirectReferenceFiles` and only turns the results into const pointers.
    QVector<std::shared_ptr<AssetRequest>> found;
    const bool allRead = readIndirectReferenceFiles(dir, found, errors);
    out.clear();
    out.reserve(found.size());
    for (const std::shared_ptr<AssetRequest>& request : qAsConst(found))
        out.append(request);
    return allRead;
}

bool AssetRequest::isBsp() const
{
    return m_name.startsWith(QLatin1String("TARGET_"));
}

QString AssetRequest::bspName() const
{
    return removeTargetPrefix(m_name);
}

QString AssetRequest::versionText() const
{
    return tr("%1 version %2").arg(m_displayName, m_commit);
}

std::shared_ptr<ManifestGroup> AssetRequest::manifestGroup(const std::shared_ptr<ManifestDb>& db) const
{
    if (!db)
        return nullptr;
    QString text = m_url.toString();
    if (text.startsWith(QLatin1String("nbk:")) && m_url.hasFragment())
        text = m_url.fragment();
    if (text.startsWith(QLatin1String("nbk://")))
        return db->group(text.mid(6));
    if (text.startsWith(QLatin1String("nbk:")))
        return db->group(text.mid(4));
    return db->groupByRepoName(m_name);
}

std::shared_ptr<ManifestItem> AssetRequest::manifestItem(const std::shared_ptr<ManifestDb>& db) const
{
    if (!db)
        return nullptr;
    // The item is found through the repository name and the commit, whatever the URL says.
    const std::shared_ptr<ManifestGroup> group = db->groupByRepoName(m_name);
    return group ? group->itemByCommit(m_commit) : nullptr;
}

QUrl AssetRequest::repositoryUrl(const std::shared_ptr<ManifestDb>& db) const
{
    if (m_url.scheme() == QLatin1String("nbk") && db) {
        if (const std::shared_ptr<ManifestGroup> group = db->group(repoNameFromUrl(m_url)))
            return group->uri();
    }
    return m_url;
}

QVector<std::shared_ptr<const AssetRequest>> AssetRequest::dependencies(const std::shared_ptr<ManifestDb>& db) const
{
    QVector<std::shared_ptr<const AssetRequest>> result;
    const std::shared_ptr<ManifestGroup> group = manifestGroup(db);
    const ManifestItemPtr item = group ? group->itemByCommit(m_commit) : nullptr;
    if (!item)
        return result;
    // Each dependee missing from the database is skipped. A device data library goes to the global
    // root, an item whose default location is shared goes to the shared root, and all others go to
    // the local root. None of them is direct.
    for (const ItemKey& key : db->dependees(ItemKey(item->id(), item->commit()))) {
        const std::shared_ptr<ManifestGroup> dependeeGroup = db->group(key.id());
        const ManifestItemPtr dependee = dependeeGroup ? dependeeGroup->itemByCommit(key.commit()) : nullptr;
        if (!dependee)
            continue;
        const auto library = std::dynamic_pointer_cast<LibItem>(dependee);
        AssetLocationKind kind = LocationLocal;
        if (library && library->libType() == LibTypeDeviceData)
            kind = LocationGlobal;
        else if (dependee->defaultLocation() == DefaultLocationShared)
            kind = LocationShared;
        result.append(fromManifestItem(dependee, kind, false));
    }
    return result;
}

QString AssetRequest::referenceLine(const std::shared_ptr<ManifestDb>& db) const
{
    QUrl url = m_url;
    // A "techpack" or "file" URL that belongs to a manifest group is written as "nbk:" with the
    // group ID, so the line does not hold a local path.
    if (db && (url.scheme() == QLatin1String("techpack") || url.scheme() == QLatin1String("file"))) {
        if (const std::shared_ptr<ManifestGroup> group = db->groupByUri(m_url))
            url = QUrl(QStringLiteral("nbk:") + group->id(), QUrl::TolerantMode);
    }
    // Fragment and password are left out. The project kind has no macro, so its location is
    // written as "/" followed by the path.
    return url.toString(QUrl::FullyEncoded | QUrl::RemoveFragment | QUrl::RemovePassword) + QLatin1Char('#') + m_commit
        + QLatin1Char('#') + locationMacro(m_locationKind) + QLatin1Char('/') + m_path;
}

QString AssetRequest::unsafeForFiles(bool checkLocation) const
{
    // The name is always checked. The location is checked only when asked, and never for absolute
    // paths.
    if (!isPlainName(m_name))
        return unsafeAssetText(m_displayName, UnsafeName, m_name);
    if (checkLocation && m_locationKind != LocationAbsolute && !staysBelowItsRoot(m_path))
        return unsafeAssetText(m_displayName, UnsafeLocation, m_path);
    return QString();
}

bool AssetRequest::writeReferenceFile(const std::shared_ptr<ManifestDb>& db, const QDir& dir, bool indirect,
                                      QueryAPIErrorList* errors) const
{
    const QString unsafe = unsafeForFiles(true);
    if (!unsafe.isEmpty()) {
        report(errors, unsafe);
        return false;
    }
    if (!QDir().mkpath(dir.absolutePath())) {
        report(errors, tr("cannot create libs folder '%1'").arg(dir.absolutePath()));
        return false;
    }
    // The file name is the asset name, so the name check above keeps the file inside `dir`.
    const QString filePath = dir.filePath(m_name + (indirect ? QStringLiteral(".nbkx") : QStringLiteral(".nbk")));
    // The line is encoded with the locale's codec and written atomically, so a reader never sees a
    // half-written file.
    const QByteArray bytes = QTextCodec::codecForLocale()->fromUnicode(referenceLine(db) + QLatin1Char('\n'));
    QString reason;
    if (!writeFileAtomically(filePath, bytes, &reason)) {
        report(errors, tr("cannot create nbk file '%1'").arg(filePath));
        return false;
    }
    return true;
}

bool AssetRequest::deleteReferenceFile(const QDir& dir, bool indirect, QueryAPIErrorList* errors) const
{
    // Only the name forms the file path here, so the location is not checked.
    const QString unsafe = unsafeForFiles(false);
    if (!unsafe.isEmpty()) {
        report(errors, unsafe);
        return false;
    }
    const QString filePath
        = dir.absoluteFilePath(m_name + (indirect ? QStringLiteral(".nbkx") : QStringLiteral(".nbk")));
    if (!QFile::remove(filePath)) {
        report(errors, tr("cannot delete file '%1'").arg(filePath));
        return false;
    }
    return true;
}

QString AssetRequest::rootPath(const QDir& project, const QDir& local, const QDir& shared, const QDir& global) const
{
    // An absolute location has no root and gives an empty text.
    switch (m_locationKind) {
    case LocationLocal:
        return local.absolutePath();
    case LocationShared:
        return shared.absolutePath();
    case LocationGlobal:
        return global.absolutePath();
    case LocationProject:
        return project.absolutePath();
    default:
        return QString();
    }
}

QString AssetRequest::resolvedPath(const QDir& project, const QDir& local, const QDir& shared, const QDir& global) const
{
    // For a local kind with path "foo", the result is the local folder followed by "/foo".
    if (takesRootPrefix(m_locationKind))
        return rootPath(project, local, shared, global) + QLatin1Char('/') + m_path;
    if (m_locationKind == LocationAbsolute)
        return m_path;
    return QString();
}

QString AssetRequest::parentDirectory(const QDir& project, const QDir& local, const QDir& shared,
                                      const QDir& global) const
{
    return QFileInfo(resolvedPath(project, local, shared, global)).absolutePath();
}

QString AssetRequest::directoryName(const QDir& project, const QDir& local, const QDir& shared,
                                    const QDir& global) const
{
    return QFileInfo(resolvedPath(project, local, shared, global)).fileName();
}

bool AssetRequest::operator==(const AssetRequest& other) const
{
    // Only name, commit, direct flag and kind are compared, so two requests that differ only in
    // URL, path or display name are equal.
    return m_name == other.m_name && m_commit == other.m_commit && m_direct == other.m_direct
        && m_locationKind == other.m_locationKind;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
