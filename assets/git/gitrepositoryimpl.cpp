/*
 * Wraps one libgit2 repository handle, owned from construction to destruction, and answers the
 * GitRepository queries by resolving revisions, peeling them to commits or trees and reading tree
 * entries, the index, the configuration and the working tree. Each libgit2 object taken on the way
 * is held by a typed unique_ptr handle, so early returns free it. The two checkout checks compare
 * the working tree entry by entry: changesLostByCheckout walks a diff of HEAD against the working
 * tree and hashes each changed file, while untrackedLostByCheckout walks the target tree and looks
 * at the working tree under it. Failures become error-list entries through reportGitError, which
 * adds libgit2's last message.
 */
#include "assets/git/gitrepositoryimpl.h"

#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/platform/rawentries.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QtDebug>

#include <git2.h>

#include <memory>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

QString text(const char* utf8)
{
    // A null pointer from libgit2, such as a missing name or URL, becomes a null QString, which
    // callers test with isEmpty.
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

QString idText(const git_oid* id)
{
    if (!id)
        return QString();
    // GIT_OID_HEXSZ is the 40 hex digits of an id; the extra byte takes the terminator
    // git_oid_tostr writes, so the full id fits.
    char buffer[GIT_OID_HEXSZ + 1] = {};
    git_oid_tostr(buffer, sizeof buffer, id);
    return QString::fromLatin1(buffer);
}

QString lastGitMessage()
{
    const git_error* error = git_error_last();
    // Empty when libgit2 recorded no error, so reportGitError then uses its own message alone.
    return error && error->message ? QString::fromUtf8(error->message) : QString();
}

// Owning handles, so that every early return frees what it holds.
template <typename T, void (*Free)(T*)> struct Deleter
{
    void operator()(T* handle) const { Free(handle); }
};
// The free function is a template argument, so no deleter is stored, and a null handle frees
// nothing.
template <typename T, void (*Free)(T*)> using Handle = std::unique_ptr<T, Deleter<T, Free>>;
using ObjectHandle = Handle<git_object, git_object_free>;
using ReferenceHandle = Handle<git_reference, git_reference_free>;
using TreeHandle = Handle<git_tree, git_tree_free>;
using TreeEntryHandle = Handle<git_tree_entry, git_tree_entry_free>;
using SubmoduleHandle = Handle<git_submodule, git_submodule_free>;
using ConfigHandle = Handle<git_config, git_config_free>;
using RemoteHandle = Handle<git_remote, git_remote_free>;
using BlobHandle = Handle<git_blob, git_blob_free>;
using DiffHandle = Handle<git_diff, git_diff_free>;
using IndexHandle = Handle<git_index, git_index_free>;

// Whether the folder at `path`, at `relative` in the working tree, holds at
// any depth an entry that `untracked` answers true for. Listed by bytes: a
// name Qt cannot read is in no QDir listing, and a forced checkout removes
// it all the same. A link is an entry, never entered; a folder that cannot
// be listed counts, since what it holds is not known.
template <typename Untracked>
bool holdsUntracked(const QByteArray& path, const QByteArray& relative, const Untracked& untracked)
{
    QVector<RawEntry> entries;
    if (!listRawEntries(path, entries))
        return true;
    for (const RawEntry& entry : qAsConst(entries)) {
        // `relative` starts at the folder's own path in the working tree, so for folder "a"
        // holding "b/c" the check is asked about "a/b/c", the form the index and ignore rules
        // take.
        const QByteArray inside = relative + '/' + entry.name;
        // The search stops at the first untracked entry at any depth; a folder holding only
        // tracked or ignored entries answers false.
        if (entry.type == RawEntryType::Folder ? holdsUntracked(path + '/' + entry.name, inside, untracked)
                                               : untracked(inside))
            return true;
    }
    return false;
}

QString referenceId(git_repository* repository, const char* name)
{
    git_oid id;
    // Symbolic references such as HEAD are followed to the final id; a name that resolves to
    // nothing, such as an unborn branch, gives an empty id.
    return git_reference_name_to_id(&id, repository, name) == 0 ? idText(&id) : QString();
}

// The entries whose names match `pattern`. libgit2 1.5 matches with PCRE2 and
// loses the match data of every entry that does not match (a leak per entry),
// so the names are matched here instead of by git_config_foreach_match.
int collectMatching(git_config* config, const QRegularExpression& pattern, QMap<QString, QString>* entries)
{
    // The callback is a lambda without captures, so it converts to the C function pointer
    // git_config_foreach takes; the pattern and the result map travel in `payload`.
    struct Walk
    {
        const QRegularExpression* pattern;
        QMap<QString, QString>* entries;
    } walk {&pattern, entries};
    return git_config_foreach(
        config,
        [](const git_config_entry* entry, void* payload) -> int {
            auto* state = static_cast<Walk*>(payload);
            const QString name = text(entry->name);
            // An entry name seen again replaces the earlier value in the map, so for a repeated
            // key the value visited last is kept.
            if (state->pattern->match(name).hasMatch())
                state->entries->insert(name, text(entry->value));
            // Returning 0 continues the walk over every entry.
            return 0;
        },
        &walk);
}

// The blob id of a symbolic link: git stores the link's target text.
bool linkId(const QString& path, git_oid* id)
{
#ifdef Q_OS_UNIX
    // A link target of 4096 bytes or more fails the size check below instead of being hashed cut
    // short, since readlink does not say it truncated.
    char target[4096];
    const ssize_t size = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
    // readlink writes no terminator; exactly `size` bytes are hashed as a blob, the id git records
    // for a link with that target text.
    return size >= 0 && size_t(size) < sizeof target && git_odb_hash(id, target, size_t(size), GIT_OBJECT_BLOB) == 0;
#else
    // Without readlink no link can be hashed, and callers then count every link as changed.
    Q_UNUSED(path)
    Q_UNUSED(id)
    return false;
#endif
}

} // namespace

void reportGitError(QueryAPIErrorList* errors, const QString& message)
{
    if (!errors)
        return;
    // Read when the report is made, so it carries the latest libgit2 failure; callers clear the
    // error before work whose expected failures must not leak into it.
    const QString detail = lastGitMessage();
    errors->append(QueryAPIError(QueryAPIError::SeverityError,
                                 detail.isEmpty() ? message : message + QStringLiteral(": ") + detail),
                   false);
}

GitRepositoryImpl::GitRepositoryImpl(git_repository* repository)
    : m_repository(repository)
{ }

GitRepositoryImpl::~GitRepositoryImpl()
{
    // Frees the handle passed to the constructor, which open hands over on success.
    git_repository_free(m_repository);
}

QString GitRepositoryImpl::path() const
{
    // git_repository_path gives the path of the .git folder, not of the working tree; the error
    // messages below begin with it.
    return text(git_repository_path(m_repository));
}

ReferenceList GitRepositoryImpl::references()
{
    struct Walk
    {
        git_repository* repository;
        ReferenceList list;
    } walk {m_repository, {}};
    // git_reference_foreach hands each reference over to the callback, which must free it; `owned`
    // does so on return.
    const auto visit = [](git_reference* reference, void* payload) -> int {
        auto* state = static_cast<Walk*>(payload);
        const ReferenceHandle owned(reference);
        const char* name = git_reference_name(reference);
        if (name && *name)
            state->list.append(qMakePair(text(name), referenceId(state->repository, name)));
        return 0;
    };
    // A failed walk is only logged, and the references gathered before it are still returned.
    if (git_reference_foreach(m_repository, visit, &walk) < 0)
        qDebug().noquote() << lastGitMessage();
    return walk.list;
}

QPair<QString, QString> GitRepositoryImpl::head()
{
    git_reference* reference = nullptr;
    // An unborn or missing HEAD gives an empty pair.
    if (git_repository_head(&reference, m_repository) < 0)
        return {};
    const ReferenceHandle owned(reference);
    const char* name = git_reference_name(reference);
    // The name is the full reference name, such as "refs/heads/main", and its id is resolved from
    // that name.
    return qMakePair(text(name), name ? referenceId(m_repository, name) : QString());
}

QString GitRepositoryImpl::revParse(const QString& revision)
{
    git_object* object = nullptr;
    if (git_revparse_single(&object, m_repository, revision.toUtf8().constData()) < 0)
        return QString();
    const ObjectHandle owned(object);
    if (git_object_type(object) == GIT_OBJECT_COMMIT)
        return idText(git_object_id(object));
    // An annotated tag is peeled to its commit; an object that cannot be peeled to one, such as a
    // tree or a blob, is answered with its own id, not empty.
    git_object* commit = nullptr;
    if (git_object_peel(&commit, object, GIT_OBJECT_COMMIT) < 0)
        return idText(git_object_id(object));
    const ObjectHandle ownedCommit(commit);
    return idText(git_object_id(commit));
}

QString GitRepositoryImpl::fileId(const QString& revision, const QString& path)
{
    git_object* object = nullptr;
    if (git_revparse_single(&object, m_repository, revision.toUtf8().constData()) < 0)
        return QString();
    const ObjectHandle owned(object);
    git_object* tree = nullptr;
    // Peeling to a tree accepts a commit, a tag or a tree, so `revision` may also name a tree
    // directly.
    if (git_object_peel(&tree, object, GIT_OBJECT_TREE) < 0)
        return QString();
    const ObjectHandle ownedTree(tree);
    git_tree_entry* entry = nullptr;
    // `path` may run through sub-folders; for a submodule entry the id is its recorded commit,
    // which is how readGitmodules fills SubmoduleInfo::id.
    if (git_tree_entry_bypath(&entry, reinterpret_cast<git_tree*>(tree), path.toUtf8().constData()) < 0)
        return QString();
    const TreeEntryHandle ownedEntry(entry);
    return idText(git_tree_entry_id(entry));
}

void GitRepositoryImpl::addRemote(const QString& name, const QString& url, QueryAPIErrorList* errors)
{
    git_remote* remote = nullptr;
    // git_remote_create fails when a remote of that name already exists or the name is invalid;
    // both are reported the same way.
    if (git_remote_create(&remote, m_repository, name.toUtf8().constData(), url.toUtf8().constData()) < 0) {
        reportGitError(errors, QStringLiteral("%1: failed to add remote \"%2\"").arg(path(), name));
        return;
    }
    // Only the change to the configuration is wanted, so the remote object is freed at once.
    git_remote_free(remote);
}

void GitRepositoryImpl::setRemoteUrl(const QString& name, const QString& url, QueryAPIErrorList* errors)
{
    if (git_remote_set_url(m_repository, name.toUtf8().constData(), url.toUtf8().constData()) < 0)
        reportGitError(errors, QStringLiteral("%1: remote not found: \"%2\"").arg(path(), name));
}

bool GitRepositoryImpl::hasRemote(const QString& name)
{
    git_remote* remote = nullptr;
    // Any lookup failure, not just a missing remote, answers false.
    if (git_remote_lookup(&remote, m_repository, name.toUtf8().constData()) < 0)
        return false;
    git_remote_free(remote);
    return true;
}

bool GitRepositoryImpl::isCleanAt(const QString& revision)
{
    const QString headId = head().second;
    // An unborn HEAD or a revision naming nothing answers false before any diff; revParse peels
    // tags, so a tag at HEAD's commit passes.
    if (headId.isEmpty() || headId != revParse(revision))
        return false;
    git_object* object = nullptr;
    if (git_revparse_single(&object, m_repository, "HEAD^{tree}") < 0)
        return false;
    const ObjectHandle owned(object);
    git_tree* tree = nullptr;
    // The object is looked up again as a git_tree, the type the diff call takes.
    if (git_tree_lookup(&tree, m_repository, git_object_id(object)) < 0)
        return false;
    const TreeHandle ownedTree(tree);
    git_diff_options options;
    git_diff_options_init(&options, GIT_DIFF_OPTIONS_VERSION);
    options.flags = GIT_DIFF_SKIP_BINARY_CHECK | GIT_DIFF_ENABLE_FAST_UNTRACKED_DIRS;
    // No untracked files are requested in the options, so only tracked changes make deltas; a
    // submodule counts when its commit or tracked content differs, not for untracked files inside
    // it.
    options.ignore_submodules = GIT_SUBMODULE_IGNORE_UNTRACKED;
    git_diff* diff = nullptr;
    if (git_diff_tree_to_workdir(&diff, m_repository, tree, &options) < 0)
        return false;
    const DiffHandle ownedDiff(diff);
    return git_diff_num_deltas(diff) == 0;
}

QStringList GitRepositoryImpl::changesLostByCheckout(const QString& revision, QueryAPIErrorList* errors)
{
    QStringList lost;
    // Yields a null handle when `name` names no tree; entryId then answers false, so every path is
    // treated as absent from that side.
    const auto treeOf = [this](const QString& name) -> TreeHandle {
        git_object* object = nullptr;
        if (git_revparse_single(&object, m_repository, (name + QStringLiteral("^{tree}")).toUtf8().constData()) < 0)
            return TreeHandle();
        return TreeHandle(reinterpret_cast<git_tree*>(object));
    };
    const auto entryId = [](git_tree* tree, const char* path, git_oid* id) {
        git_tree_entry* entry = nullptr;
        if (!tree || git_tree_entry_bypath(&entry, tree, path) < 0)
            return false;
        const TreeEntryHandle owned(entry);
        git_oid_cpy(id, git_tree_entry_id(entry));
        return true;
    };
    const TreeHandle headTree = treeOf(QStringLiteral("HEAD"));
    const TreeHandle targetTree = treeOf(revision);
    // Clears the error a failed treeOf may leave, since a revision naming nothing is not a failure
    // here and its message must not join a later report.
    git_error_clear();
    git_diff_options options;
    git_diff_options_init(&options, GIT_DIFF_OPTIONS_VERSION);
    options.flags = GIT_DIFF_SKIP_BINARY_CHECK;
    // Submodules are left out of the diff; entries whose mode marks a submodule are also skipped
    // below.
    options.ignore_submodules = GIT_SUBMODULE_IGNORE_ALL;
    git_diff* diff = nullptr;
    // With the index its file times spare hashing the files that did not change.
    if (git_diff_tree_to_workdir_with_index(&diff, m_repository, headTree.get(), &options) < 0) {
        reportGitError(errors, QStringLiteral("%1: failed to compare the working tree with HEAD").arg(path()));
        return lost;
    }
    const DiffHandle ownedDiff(diff);
    const char* workdir = git_repository_workdir(m_repository);
    for (size_t i = 0; i < git_diff_num_deltas(diff); ++i) {
        const git_diff_delta* delta = git_diff_get_delta(diff, i);
        // A file deleted from the working tree loses nothing to a checkout, and a submodule entry
        // on either side is skipped, since submodule contents are not looked at.
        if (delta->status == GIT_DELTA_DELETED || delta->new_file.mode == GIT_FILEMODE_COMMIT
            || delta->old_file.mode == GIT_FILEMODE_COMMIT)
            continue;
        const char* file = delta->new_file.path;
        const QString fullPath = text(workdir) + text(file);
        const QFileInfo info(fullPath);
        // QFileInfo follows links, so a dangling link reads as missing; isSymLink keeps it in.
        if (!info.exists() && !info.isSymLink())
            continue;
        git_oid work;
        bool hashed = false;
        // A link is hashed by its target text, as git stores it; git_repository_hashfile gets the
        // path relative to the working tree so attribute filters such as line-ending conversion
        // apply.
        if (info.isSymLink())
            hashed = linkId(fullPath, &work);
        else
            hashed = git_repository_hashfile(&work, m_repository, fullPath.toUtf8().constData(), GIT_OBJECT_BLOB, file)
                == 0;
        git_oid headId;
        git_oid targetId;
        const bool inHead = entryId(headTree.get(), file, &headId);
        const bool inTarget = entryId(targetTree.get(), file, &targetId);
        // A file only the index holds stays where it is.
        if (!inHead && !inTarget)
            continue;
        // A file is lost unless its hash equals the id on a side that holds it. E.g. edited after
        // HEAD but equal to the target's version: kept, the checkout writes the same bytes; edited
        // and absent from the target: lost. A file that could not be hashed always counts.
        if (!hashed || ((!inHead || !git_oid_equal(&work, &headId)) && (!inTarget || !git_oid_equal(&work, &targetId))))
            lost.append(text(file));
    }
    // Drops the errors of the per-file lookups that fail as expected, such as a path missing from
    // one tree.
    git_error_clear();
    return lost;
}

QStringList GitRepositoryImpl::untrackedLostByCheckout(const QString& revision, QueryAPIErrorList* errors)
{
    struct Walk
    {
        git_repository* repository;
        git_index* index;
        QString workdir;
        QStringList lost;
    } walk {m_repository, nullptr, text(git_repository_workdir(m_repository)), {}};
    // A bare repository has no working tree, so nothing can be lost.
    if (walk.workdir.isEmpty())
        return walk.lost;
    git_object* object = nullptr;
    if (git_revparse_single(&object, m_repository, (revision + QStringLiteral("^{tree}")).toUtf8().constData()) < 0) {
        // A revision naming no commit is not an error: the result is empty and the failure's
        // message is dropped.
        git_error_clear();
        return walk.lost;
    }
    const TreeHandle target(reinterpret_cast<git_tree*>(object));
    // The index goes into `walk` for the callback and is freed by `ownedIndex` from here on.
    if (git_repository_index(&walk.index, m_repository) < 0) {
        reportGitError(errors, QStringLiteral("%1: failed to read the index").arg(path()));
        return walk.lost;
    }
    const IndexHandle ownedIndex(walk.index);

    // Only what the index does not hold can be untracked. git_tree_walk
    // skips the entries below a folder when the callback answers 1: the walk
    // enters only folders the working tree has, so it goes no deeper than it.
    const auto visit = [](const char* root, const git_tree_entry* entry, void* payload) -> int {
        auto* state = static_cast<Walk*>(payload);
        // `root` is the parent folder with a trailing slash, or empty at the top, so entry "b"
        // under "a/" gives "a/b".
        const QString relative = text(root) + text(git_tree_entry_name(entry));
        const QByteArray utf8 = relative.toUtf8();
        const git_filemode_t mode = git_tree_entry_filemode(entry);
        const bool isTree = git_tree_entry_type(entry) == GIT_OBJECT_TREE;
        // Stage 0 is the normal, unconflicted entry; a file tracked there is left to
        // changesLostByCheckout.
        if (!isTree && git_index_get_bypath(state->index, utf8.constData(), 0))
            return 0;
        const QString full = state->workdir + relative;
        const QFileInfo info(full);
        // A dangling link does not exist to QFileInfo yet still occupies the path, so it counts as
        // present; a link to a folder is not taken as a folder.
        const bool present = info.exists() || info.isSymLink();
        const bool folder = present && info.isDir() && !info.isSymLink();
        const auto untracked = [state](const QByteArray& path) {
            int ignored = 0;
            // A path counts only when the index lacks it and the ignore check succeeds and says
            // not ignored; a failed ignore check leaves the path out.
            return !git_index_get_bypath(state->index, path.constData(), 0)
                && git_ignore_path_is_ignored(&ignored, state->repository, path.constData()) == 0 && !ignored;
        };
        if (isTree) {
            // A file where the folder goes is removed; nothing below exists then.
            if (present && !folder && untracked(utf8))
                state->lost.append(relative);
            // E.g. the target has folder "doc/" and the working tree an untracked file "doc": the
            // file is reported once and the walk does not descend into "doc/".
            return folder ? 0 : 1;
        }
        if (!present)
            return 0;
        if (folder) {
            // A submodule takes the folder as it is; a file replaces it with all it holds.
            if (mode == GIT_FILEMODE_COMMIT)
                return 0;
            // The folder is reported once with a trailing "/" rather than file by file; tracked
            // and ignored entries inside do not make it count.
            if (holdsUntracked(QFile::encodeName(full), utf8, untracked))
                state->lost.append(relative + QLatin1Char('/'));
            return 0;
        }
        if (!untracked(utf8))
            return 0;
        git_oid work;
        bool same = false;
        // A link entry matches only a link whose target hashes to the recorded id; a submodule
        // entry never matches a file, and a regular file entry never matches a link, so these are
        // reported.
        if (mode == GIT_FILEMODE_LINK)
            same = info.isSymLink() && linkId(full, &work) && git_oid_equal(&work, git_tree_entry_id(entry));
        else if (mode != GIT_FILEMODE_COMMIT && !info.isSymLink())
            same = git_repository_hashfile(&work, state->repository, full.toUtf8().constData(), GIT_OBJECT_BLOB,
                                           utf8.constData())
                    == 0
                && git_oid_equal(&work, git_tree_entry_id(entry));
        if (!same)
            state->lost.append(relative);
        return 0;
    };
    // Pre-order visits a folder before its entries, which lets the callback skip a subtree by
    // answering 1.
    if (git_tree_walk(target.get(), GIT_TREEWALK_PRE, visit, &walk) < 0)
        reportGitError(errors,
                       QStringLiteral("%1: failed to compare the working tree with \"%2\"").arg(path(), revision));
    git_error_clear();
    return walk.lost;
}

QVector<SubmoduleInfo> GitRepositoryImpl::submodules()
{
    QVector<SubmoduleInfo> list;
    const auto visit = [](git_submodule* submodule, const char* name, void* payload) -> int {
        // The id is the commit HEAD's tree records for the submodule, or empty when HEAD has no
        // such entry.
        static_cast<QVector<SubmoduleInfo>*>(payload)->append(
            SubmoduleInfo {text(name), text(git_submodule_path(submodule)), text(git_submodule_url(submodule)),
                           idText(git_submodule_head_id(submodule))});
        return 0;
    };
    // A failed walk is only logged, and the submodules visited before it are still returned.
    if (git_submodule_foreach(m_repository, visit, &list) < 0)
        qDebug().noquote() << lastGitMessage();
    return list;
}

QVector<SubmoduleInfo> GitRepositoryImpl::readGitmodules(const QString& revision, QueryAPIErrorList* errors)
{
    QVector<SubmoduleInfo> result;
    git_object* object = nullptr;
    if (git_revparse_single(&object, m_repository, revision.toUtf8().constData()) < 0) {
        reportGitError(errors, QStringLiteral("%1: rev not found: \"%2\"").arg(path(), revision));
        return result;
    }
    const ObjectHandle owned(object);
    git_object* tree = nullptr;
    if (git_object_peel(&tree, object, GIT_OBJECT_TREE) < 0) {
        reportGitError(errors, QStringLiteral("%1: tree not found for \"%2\"").arg(path(), revision));
        return result;
    }
    const ObjectHandle ownedTree(tree);
    git_tree_entry* entry = nullptr;
    // A revision without ".gitmodules" declares no submodules: the result is empty and no error is
    // added.
    if (git_tree_entry_bypath(&entry, reinterpret_cast<git_tree*>(tree), ".gitmodules") < 0)
        return result;
    const TreeEntryHandle ownedEntry(entry);
    git_blob* blob = nullptr;
    if (git_blob_lookup(&blob, m_repository, git_tree_entry_id(entry)) < 0) {
        reportGitError(errors,
                       QStringLiteral("%1: failed to read file \"%2\"").arg(path(), QStringLiteral(".gitmodules")));
        return result;
    }
    const BlobHandle ownedBlob(blob);

    // libgit2 parses configuration files from disk only.
    QTemporaryFile file;
    if (!file.open()) {
        if (errors) {
            errors->append(QueryAPIError(QueryAPIError::SeverityError,
                                         QStringLiteral("%1: \"%2\"").arg(file.errorString(), file.fileName())),
                           false);
        }
        return result;
    }
    file.write(static_cast<const char*>(git_blob_rawcontent(blob)), qint64(git_blob_rawsize(blob)));
    // Flushed so git_config_open_ondisk, which reads the file by name, sees every byte of the
    // blob.
    file.flush();

    const QString readFailure = QStringLiteral("%1: failed to read configuration file").arg(file.fileName());
    git_config* config = nullptr;
    if (git_config_open_ondisk(&config, file.fileName().toUtf8().constData()) < 0) {
        reportGitError(errors, readFailure);
        return result;
    }
    const ConfigHandle ownedConfig(config);
    QMap<QString, QString> entries;
    static const QRegularExpression submoduleEntry(QStringLiteral("^submodule\\."));
    if (collectMatching(config, submoduleEntry, &entries) < 0) {
        reportGitError(errors, readFailure);
        return result;
    }

    // E.g. "submodule.lib.url" captures "lib": the name is what lies between the prefix and the
    // next dot.
    static const QRegularExpression namePattern(QStringLiteral("^submodule\\.([^.]+)\\."));
    QStringList names;
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        const QRegularExpressionMatch match = namePattern.match(it.key());
        if (match.hasMatch() && !names.contains(match.captured(1)))
            names.append(match.captured(1));
    }
    // Sorted, so the result comes in name order whatever order the file lists the sections in.
    std::sort(names.begin(), names.end());
    for (const QString& name : qAsConst(names)) {
        // A missing path or url key gives an empty value; the id is the entry at that path in
        // `revision`, empty when there is none.
        const QString submodulePath = entries.value(QStringLiteral("submodule.%1.path").arg(name));
        result.append(SubmoduleInfo {name, submodulePath, entries.value(QStringLiteral("submodule.%1.url").arg(name)),
                                     fileId(revision, submodulePath)});
    }
    return result;
}

void GitRepositoryImpl::setSubmoduleUrl(const QString& name, const QString& url, QueryAPIErrorList* errors)
{
    const QByteArray utf8Name = name.toUtf8();
    // libgit2 1.5 sets the URL of any name, writing a new section into
    // ".gitmodules" for one that is no submodule: such a name is refused first.
    git_submodule* known = nullptr;
    if (git_submodule_lookup(&known, m_repository, utf8Name.constData()) < 0) {
        reportGitError(errors, QStringLiteral("%1: failed to update submodule URL for \"%2\"").arg(path(), name));
        return;
    }
    git_submodule_free(known);
    // Writes the URL into ".gitmodules"; the repository's own configuration still holds the old
    // one until the sync below.
    if (git_submodule_set_url(m_repository, utf8Name.constData(), url.toUtf8().constData()) < 0) {
        reportGitError(errors, QStringLiteral("%1: failed to update submodule URL for \"%2\"").arg(path(), name));
        return;
    }
    git_submodule* submodule = nullptr;
    // Looked up again after the write, so git_submodule_sync copies the new URL into the
    // repository's configuration.
    if (git_submodule_lookup(&submodule, m_repository, utf8Name.constData()) < 0) {
        reportGitError(errors, QStringLiteral("%1: submodule not found \"%2\"").arg(path(), name));
        return;
    }
    const SubmoduleHandle owned(submodule);
    if (git_submodule_sync(submodule) < 0)
        reportGitError(errors, QStringLiteral("%1: failed to sync submodule URL for \"%2\"").arg(path(), name));
}

void GitRepositoryImpl::deinitSubmodule(const QString& name, QueryAPIErrorList* errors)
{
    git_submodule* submodule = nullptr;
    if (git_submodule_lookup(&submodule, m_repository, name.toUtf8().constData()) < 0) {
        reportGitError(errors, QStringLiteral("%1: submodule not found: \"%2\"").arg(path(), name));
        return;
    }
    const SubmoduleHandle owned(submodule);
    git_config* config = nullptr;
    if (git_repository_config(&config, m_repository) < 0) {
        reportGitError(errors, QStringLiteral("%1: failed to open configuration file").arg(path()));
        return;
    }
    const ConfigHandle ownedConfig(config);
    QMap<QString, QString> entries;
    // The name is escaped so its dots match literally: name "a.b" matches "submodule.a.b.url" but
    // not "submodule.aXb.url".
    const QRegularExpression pattern(QStringLiteral("^submodule\\.")
                                     + QRegularExpression::escape(text(git_submodule_name(submodule)))
                                     + QStringLiteral("\\."));
    // A failed read is reported, yet the entries gathered before it are still deleted.
    if (collectMatching(config, pattern, &entries) < 0)
        reportGitError(errors, QStringLiteral("%1: failed to read configuration file").arg(path()));
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        // Each key is deleted on its own, so one failure is reported and the remaining keys are
        // still removed.
        if (git_config_delete_entry(config, it.key().toUtf8().constData()) < 0)
            reportGitError(errors, QStringLiteral("%1: failed to remove %2").arg(path(), it.key()));
    }
}

void GitRepositoryImpl::checkoutHead(const QStringList& paths, QueryAPIErrorList* errors)
{
    // Both vectors must stay alive until git_checkout_head returns, since options.paths points
    // into their bytes.
    QVector<QByteArray> utf8Paths;
    QVector<char*> pointers;
    for (const QString& path : paths)
        utf8Paths.append(path.toUtf8());
    for (QByteArray& path : utf8Paths)
        pointers.append(path.data());
    git_checkout_options options;
    git_checkout_options_init(&options, GIT_CHECKOUT_OPTIONS_VERSION);
    // FORCE overwrites local changes, RECREATE_MISSING restores deleted files, and
    // DONT_UPDATE_INDEX leaves the index as it is.
    options.checkout_strategy = GIT_CHECKOUT_FORCE | GIT_CHECKOUT_RECREATE_MISSING | GIT_CHECKOUT_DONT_UPDATE_INDEX;
    options.paths.strings = pointers.data();
    // With `paths` empty the count is 0, which checks out every path of HEAD.
    options.paths.count = size_t(pointers.size());
    if (git_checkout_head(m_repository, &options) < 0)
        reportGitError(errors, QStringLiteral("%1: checkout failed").arg(path()));
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
