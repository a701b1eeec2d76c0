#pragma once

#include "assets/sources/appsource.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class QueryAPIErrorList;

// A template folder on disk, copied into the application folder without
// its launch configurations.
class AppSourceFolder : public AppSource
{
    Q_OBJECT

public:
    // `errors` is not owned.
    AppSourceFolder(QueryAPIErrorList* errors, const QDir& folder);

    bool acquire(QDir targetDir, NbkCancelToken::ptr_t cancelToken) override;
    QString displayText() override;

private:
    QDir mDir;
    QueryAPIErrorList* mErrors;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
