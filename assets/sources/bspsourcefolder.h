#pragma once

#include "assets/sources/bspsource.h"

#include <QDir>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class QueryAPIErrorList;

// A BSP folder on disk ("TARGET_<name>"), imported as a custom BSP.
class BspSourceFolder : public BspSource
{
    Q_OBJECT

public:
    // `bspName` may be empty: the folder's name without "TARGET_" is taken.
    BspSourceFolder(QueryAPIErrorList* errors, const QDir& folder, const QString& bspName);

    bool acquire(std::shared_ptr<ProjectChangeMgr> projectChangeMgr) override;
    QString displayText() override;

private:
    QDir mDir;
    QString mBspName;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
