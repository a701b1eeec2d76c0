#pragma once

#include <QDir>
#include <QString>
#include <QUrl>
#include <QVector>

#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class ManifestDb;
class ManifestGroup;
class ManifestItem;
class QueryAPIErrorList;

// The root below which an asset's location lies, and the macro that names
// it in a reference line. Stored as an int: any other value has no name, no
// macro and no resolved path.
enum AssetLocationKind : int {
    LocationLocal = 0, // "$$LOCAL$$", the project's local folder
    LocationShared = 1, // "$$ASSET_REPO$$", the shared folder
    LocationGlobal = 2, // "$$GLOBAL$$", the per-user global folder
    LocationAbsolute = 3, // "$$ABSOLUTE$$", path is the whole location
    LocationProject = 4 // no macro, below the project folder
};

// One asset a project uses: its repository URL, the commit to check out,
// where it lives and whether the project asked for it directly. Made once
// and never changed; shared as std::shared_ptr (mostly to const).
//
// A project keeps each request as one line in a reference file named after
// the asset: "<name>.nbk" for a direct one, "<name>.nbkx" for one computed
// from the manifests' dependency lists:
//
//     <url>#<commit>#<macro>/<path>
//
// Nothing here throws; failures are reported into the caller's error list.
class AssetRequest
{
public:
    AssetRequest(const QUrl& url, const QString& commit, const QString& displayName, AssetLocationKind kind,
                 const QString& path, bool direct);
    // Kind, name and path from a reference line's location text.
    AssetRequest(const QUrl& url, const QString& commit, const QString& location, bool direct);
    virtual std::shared_ptr<AssetRequest> clone() const;
    virtual ~AssetRequest();

    // The three "#"-separated parts of a reference line.
    static std::shared_ptr<AssetRequest> fromReferenceParts(const QString& urlText, const QString& commit,
                                                            const QString& location, bool direct);
    // Local: "<prefix>/<repo>"; shared and global: "<prefix>/<repo>/<commit>".
    static std::shared_ptr<AssetRequest> fromManifestItem(const std::shared_ptr<ManifestItem>& item,
                                                          AssetLocationKind kind, bool direct);
    static std::shared_ptr<AssetRequest> fromManifestItemAt(const std::shared_ptr<ManifestItem>& item,
                                                            const QString& absolutePath);
    // Empty texts keep other's; a shared path ending in the old commit takes the new one.
    static std::shared_ptr<AssetRequest> withUrlAndCommit(const std::shared_ptr<const AssetRequest>& other,
                                                          const QString& urlText, const QString& commit);
    // Local paths lack the commit folder that shared and global ones end in.
    static std::shared_ptr<AssetRequest> withLocationKind(const std::shared_ptr<const AssetRequest>& other,
                                                          AssetLocationKind kind);
    // Null when the file cannot be used; the reason goes to `errors`.
    static std::shared_ptr<AssetRequest> readReferenceFile(const QString& filePath, bool direct,
                                                           QueryAPIErrorList* errors);
    // The reader's work on the bytes of a file; `filePath` only names it in messages.
    static std::shared_ptr<AssetRequest> fromReferenceBytes(const QByteArray& bytes, const QString& filePath,
                                                            bool direct, QueryAPIErrorList* errors);

    // Every "*.nbkx" below `dir`, as indirect requests in walk order. A file
    // that cannot be read is left out and makes the result false.
    static bool readIndirectReferenceFiles(const QDir& dir, QVector<std::shared_ptr<AssetRequest>>& out,
                                           QueryAPIErrorList* errors);
    // The same; `out` is replaced whole.
    static bool loadIndirectReferences(const QDir& dir, QVector<std::shared_ptr<const AssetRequest>>& out,
                                       QueryAPIErrorList* errors);

    static int locationKindFromText(const QString& location);
    static QString locationKindName(int kind);
    static QString locationMacro(int kind);

    QString name() const { return m_name; }
    QString displayName() const { return m_displayName; }
    QUrl url() const { return m_url; }
    QString commit() const { return m_commit; }
    bool isDirect() const { return m_direct; }
    int locationKind() const { return m_locationKind; }
    QString path() const { return m_path; }
    QString locationKindName() const { return locationKindName(m_locationKind); }
    // The name begins with "TARGET_".
    bool isBsp() const;
    QString bspName() const;
    // "<displayName> version <commit>".
    QString versionText() const;

    std::shared_ptr<ManifestGroup> manifestGroup(const std::shared_ptr<ManifestDb>& db) const;
    std::shared_ptr<ManifestItem> manifestItem(const std::shared_ptr<ManifestDb>& db) const;
    // For an "nbk:" URL the repository of the manifest group it names.
    QUrl repositoryUrl(const std::shared_ptr<ManifestDb>& db) const;
    // The indirect assets the manifest lists for this asset's own version.
    QVector<std::shared_ptr<const AssetRequest>> dependencies(const std::shared_ptr<ManifestDb>& db) const;
    // The line a reference file holds, without its line end and without the
    // URL's password (a credential helper supplies it).
    QString referenceLine(const std::shared_ptr<ManifestDb>& db) const;

    // Writes "<name>.nbk" (or ".nbkx") in `dir`, made when missing, through
    // the atomic writer: a failed write keeps the old file.
    bool writeReferenceFile(const std::shared_ptr<ManifestDb>& db, const QDir& dir, bool indirect,
                            QueryAPIErrorList* errors) const;
    bool deleteReferenceFile(const QDir& dir, bool indirect, QueryAPIErrorList* errors) const;

    // The root of the kind, "/", path (nothing cleaned); path itself for an
    // absolute request; empty for an unknown kind.
    QString resolvedPath(const QDir& project, const QDir& local, const QDir& shared, const QDir& global) const;
    QString parentDirectory(const QDir& project, const QDir& local, const QDir& shared, const QDir& global) const;
    QString directoryName(const QDir& project, const QDir& local, const QDir& shared, const QDir& global) const;
    // The folder `resolvedPath` is taken below; empty for absolute and unknown kinds.
    QString rootPath(const QDir& project, const QDir& local, const QDir& shared, const QDir& global) const;

    // Equal name, commit, direct flag and location kind; URL, path and
    // display name do not count.
    bool operator==(const AssetRequest& other) const;
    bool operator!=(const AssetRequest& other) const { return !(*this == other); }

private:
    static QString nameFromLocation(int kind, const QString& location);
    QString pathFromLocation(const QString& location) const;
    // Why the writer and the deleter must not use this request's name or
    // location as a file or folder; empty when they may.
    QString unsafeForFiles(bool checkLocation) const;

    QString m_name;
    QString m_displayName;
    QUrl m_url;
    QString m_commit;
    bool m_direct = false;
    int m_locationKind = LocationProject;
    QString m_path;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
