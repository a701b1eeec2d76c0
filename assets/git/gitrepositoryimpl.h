#pragma once

#include "assets/git/gitoperations.h"

struct git_repository;

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// Appends the ERROR `text`, followed by ": " and libgit2's last error message when there is one.
void reportGitError(QueryAPIErrorList* errors, const QString& text);

// One repository opened through libgit2; the handle is freed with the object.
class GitRepositoryImpl : public GitRepository
{
public:
    // Takes over `repository`.
    explicit GitRepositoryImpl(git_repository* repository);
    ~GitRepositoryImpl() override;

    GitRepositoryImpl(const GitRepositoryImpl&) = delete;
    GitRepositoryImpl& operator=(const GitRepositoryImpl&) = delete;

    ReferenceList references() override;
    QPair<QString, QString> head() override;
    QString revParse(const QString& revision) override;
    QString fileId(const QString& revision, const QString& path) override;
    void addRemote(const QString& name, const QString& url, QueryAPIErrorList* errors) override;
    void setRemoteUrl(const QString& name, const QString& url, QueryAPIErrorList* errors) override;
    bool hasRemote(const QString& name) override;
    bool isCleanAt(const QString& revision) override;
    QStringList changesLostByCheckout(const QString& revision, QueryAPIErrorList* errors) override;
    QStringList untrackedLostByCheckout(const QString& revision, QueryAPIErrorList* errors) override;
    QVector<SubmoduleInfo> submodules() override;
    QVector<SubmoduleInfo> readGitmodules(const QString& revision, QueryAPIErrorList* errors) override;
    void setSubmoduleUrl(const QString& name, const QString& url, QueryAPIErrorList* errors) override;
    void deinitSubmodule(const QString& name, QueryAPIErrorList* errors) override;
    void checkoutHead(const QStringList& paths, QueryAPIErrorList* errors) override;

private:
    // The ".git" folder, as messages name the repository.
    QString path() const;

    git_repository* m_repository;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
