#pragma once

#include "assets/git/gitjob.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// "git clone" of `source` into `target` inside the work folder. A mirror is
// bare; an asset is cloned without checkout and names its remote "arvelle".
class GitCloneJob : public GitJob
{
    Q_OBJECT

public:
    // A source beginning with "file://" is kept as its local path.
    GitCloneJob(const QDir& workDir, const QString& source, const QString& target, int32_t verbosity,
                NbkCancelToken::ptr_t cancelToken);

    // "--" stands before source and target, so that neither is read as an option.
    QStringList arguments() const override;

    QString source() const { return mSource; }
    QString target() const { return mTarget; }
    QString repositoryPath() const override { return workDir().absoluteFilePath(mTarget); }
    void setBare(bool bare) { mBare = bare; }
    void setNoCheckout(bool noCheckout) { mNoCheckout = noCheckout; }

private:
    QString mSource;
    QString mTarget;
    bool mBare = false;
    bool mNoCheckout = false;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
