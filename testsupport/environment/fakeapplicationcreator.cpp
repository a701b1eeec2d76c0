/*
 * Each call of the creator becomes one line of text in `calls` that names which overload ran, with
 * the app and BSP names; the folders and manifest items themselves are not kept. All five methods
 * end in record, which also appends the scripted `callErrors` to the error list it shares with the
 * environment and returns the scripted `result`. A test sets those fields before the call and
 * reads `calls` after it.
 */
#include "testsupport/environment/fakeapplicationcreator.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

FakeApplicationCreator::FakeApplicationCreator(QueryAPIErrorList* environmentErrors)
    : m_environmentErrors(environmentErrors)
{ }

bool FakeApplicationCreator::createApplication(QDir, QDir, QDir, QString appName, QString bspName)
{
    // With appName "app" and bspName "bsp" this records "dir/dir app bsp".
    return record(QStringLiteral("dir/dir %1 %2").arg(appName, bspName));
}

bool FakeApplicationCreator::createApplication(std::shared_ptr<ManifestItem>, QDir, QDir, QString appName,
                                               QString bspName)
{
    return record(QStringLiteral("item/dir %1 %2").arg(appName, bspName));
}

bool FakeApplicationCreator::createApplication(QDir, std::shared_ptr<ManifestItem>, QDir, QString appName,
                                               QString bspName)
{
    return record(QStringLiteral("dir/item %1 %2").arg(appName, bspName));
}

bool FakeApplicationCreator::createApplication(std::shared_ptr<ManifestItem>, std::shared_ptr<ManifestItem>, QDir,
                                               QString appName, QString bspName)
{
    return record(QStringLiteral("item/item %1 %2").arg(appName, bspName));
}

bool FakeApplicationCreator::loadAppStructure(QDir appDir)
{
    // Only the last folder name is kept: a folder "/tmp/x/app" is recorded as "structure app".
    return record(QStringLiteral("structure ") + appDir.dirName());
}

bool FakeApplicationCreator::record(const QString& call)
{
    calls << call;
    // The list belongs to the environment that made this creator, so the errors show up in that
    // environment's errors(). They are added on every call, whatever `result` is, and the
    // environment must still exist when the call is made.
    m_environmentErrors->appendList(callErrors, false);
    return result;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
