#pragma once

#include "environment/applications/projectinfo.h"

#include <QObject>

#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class GitJobMgr;
class ProjectInfo;
class QueryAPIErrorList;

// Lists the references of every asset of one project that is a git
// repository on disk, keyed by the asset's name. The work is done inside
// `loadReferences`; `loadReferencesFinished` follows from the event loop,
// after which the owner takes `references` and deletes the loader.
class AssetRefLoader : public QObject
{
    Q_OBJECT

public:
    // `project` and `errors` are not owned; the project is read only inside `loadReferences`.
    AssetRefLoader(std::shared_ptr<GitJobMgr> gitJobMgr, ProjectInfo* project, QueryAPIErrorList* errors,
                   QObject* parent = nullptr);
    ~AssetRefLoader() override;

    void loadReferences();
    RepositoryReferences references() const { return mReferences; }

signals:
    void loadReferencesFinished();

private:
    std::shared_ptr<GitJobMgr> mGitJobMgr;
    ProjectInfo* mProject;
    QueryAPIErrorList* mErrors;
    RepositoryReferences mReferences;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
