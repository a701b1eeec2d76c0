#pragma once

#include <QDir>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class QueryAPIErrorList;

// One submodule as a repository declares it. `path` is relative to the
// working tree; `id` is the recorded commit (40 hex digits) or empty.
struct SubmoduleInfo
{
    QString name;
    QString path;
    QString url;
    QString id;
};

// Reference name and the id it resolves to (40 hex digits, or empty).
using ReferenceList = QVector<QPair<QString, QString>>;

// One open local repository. Reads and small in-place changes only; clone,
// fetch and the checkout of an asset run as git command lines. Failures go
// to the caller's error list; nothing is thrown.
class GitRepository
{
public:
    virtual ~GitRepository() = default;
    virtual ReferenceList references() = 0;
    virtual QPair<QString, QString> head() = 0;
    // The commit a revision names (a tag is peeled); empty when it names nothing.
    virtual QString revParse(const QString& revision) = 0;
    // The id of the entry at `path` in the tree of `revision`.
    virtual QString fileId(const QString& revision, const QString& path) = 0;
    virtual void addRemote(const QString& name, const QString& url, QueryAPIErrorList* errors) = 0;
    virtual void setRemoteUrl(const QString& name, const QString& url, QueryAPIErrorList* errors) = 0;
    virtual bool hasRemote(const QString& name) = 0;
    // HEAD is at `revision` and no tracked file differs (untracked ones do not count).
    virtual bool isCleanAt(const QString& revision) = 0;
    // The tracked files whose content in the working tree is neither HEAD's
    // nor `revision`'s, relative to the working tree: what a forced checkout
    // of `revision` would discard. A missing file loses nothing, and the
    // contents of submodules are not looked at. When `revision` names no
    // commit, every changed file counts. Failures go to `errors`.
    virtual QStringList changesLostByCheckout(const QString& revision, QueryAPIErrorList* errors) = 0;
    // The untracked, not ignored entries of the working tree that a forced
    // checkout of `revision` would overwrite or remove, relative to the
    // working tree: a file where `revision` puts a file or a submodule, a
    // file where it needs a folder, and a folder (named with a trailing "/")
    // holding such files where it puts a file. A file already as `revision`
    // has it loses nothing; ignored files are git's to overwrite, as a plain
    // checkout does. Empty when `revision` names no commit.
    virtual QStringList untrackedLostByCheckout(const QString& revision, QueryAPIErrorList* errors) = 0;
    virtual QVector<SubmoduleInfo> submodules() = 0;
    // The submodules ".gitmodules" declares at `revision`, by name.
    virtual QVector<SubmoduleInfo> readGitmodules(const QString& revision, QueryAPIErrorList* errors) = 0;
    virtual void setSubmoduleUrl(const QString& name, const QString& url, QueryAPIErrorList* errors) = 0;
    // Removes the submodule's entries from the repository's configuration;
    // its files stay, so the next submodule update registers it again.
    virtual void deinitSubmodule(const QString& name, QueryAPIErrorList* errors) = 0;
    // Forced checkout of HEAD, limited to `paths` when not empty.
    virtual void checkoutHead(const QStringList& paths, QueryAPIErrorList* errors) = 0;
};

// The repository library of the process: made once by the git job manager.
class GitOperations
{
public:
    virtual ~GitOperations() = default;
    virtual std::unique_ptr<GitRepository> open(const QDir& folder, QueryAPIErrorList* errors) = 0;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
