#pragma once

#include "environment/errors_and_log/queryapierrorlist.h"
#include "projects/creator/iapplicationcreator.h"

#include <QStringList>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// An application creator that records each call ("<template kind>/<BSP
// kind> <appName> <bspName>", kinds "dir" or "item"; "structure <folder>"), adds
// `callErrors` to the environment's errors and returns `result`. The test
// emits its signals itself.
class FakeApplicationCreator : public IApplicationCreator
{
    Q_OBJECT

public:
    explicit FakeApplicationCreator(QueryAPIErrorList* environmentErrors);

    bool createApplication(QDir templateFolder, QDir bspFolder, QDir targetDir, QString appName,
                           QString bspName) override;
    bool createApplication(std::shared_ptr<ManifestItem> templateItem, QDir bspFolder, QDir targetDir, QString appName,
                           QString bspName) override;
    bool createApplication(QDir templateFolder, std::shared_ptr<ManifestItem> bspItem, QDir targetDir, QString appName,
                           QString bspName) override;
    bool createApplication(std::shared_ptr<ManifestItem> templateItem, std::shared_ptr<ManifestItem> bspItem,
                           QDir targetDir, QString appName, QString bspName) override;
    bool loadAppStructure(QDir appDir) override;

    bool result = true;
    QueryAPIErrorList callErrors;
    QStringList calls;

private:
    bool record(const QString& call);

    QueryAPIErrorList* m_environmentErrors;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
