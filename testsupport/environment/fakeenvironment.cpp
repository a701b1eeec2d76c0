/*
 * FakeEnvironment answers most questions with fixed values and records the calls a test asks
 * about: loads, cancel modes, factory verbosities and clears. The four loadEnvironmentData
 * overloads all go through recordLoad. Loads and both factories add scripted errors to the one
 * list m_errors, and FakeSettings and each FakeApplicationCreator hold a pointer to that same
 * list, so their errors appear in errors() too. A load emits nothing; the test calls finishLoad
 * afterwards. The manifest, tool and pack accessors and toolsDir throw, so code under test that
 * needs them fails at once.
 */
#include "testsupport/environment/fakeenvironment.h"

#include "manifests/imanifestwriter.h"
#include "testsupport/environment/fakeapplicationcreator.h"

#include <stdexcept>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

FakeSettings::FakeSettings(QueryAPIErrorList* environmentErrors)
    : m_environmentErrors(environmentErrors)
{ }

QVariant FakeSettings::value(int id)
{
    // Only the operating-mode id has a value, and it stays a null QVariant until a successful
    // setValue stores one.
    return id == OperatingModeSetting ? m_operatingMode : QVariant();
}

SettingValue FakeSettings::setting(int id)
{
    if (id != OperatingModeSetting)
        return SettingValue();
    // `readOnly` is read on each call, so a test can change it between two reads.
    return SettingValue(QStringLiteral("Operating mode"), m_operatingMode, readOnly);
}

bool FakeSettings::hasValue(int id)
{
    return id == OperatingModeSetting;
}

bool FakeSettings::setValue(int id, const QVariant& value)
{
    // The write is recorded before its result is decided, so failed writes appear in `writes` as
    // well.
    writes.append({id, value});
    if (!writeResult) {
        if (writeFailureError)
            m_environmentErrors->append(*writeFailureError, false);
        return false;
    }
    // A failed write keeps the old value. A write to any other id succeeds but changes nothing
    // that value() returns.
    if (id == OperatingModeSetting)
        m_operatingMode = value;
    return true;
}

FakeEnvironment::FakeEnvironment()
    : m_settings(std::make_shared<FakeSettings>(&m_errors))
{ }

FakeEnvironment::~FakeEnvironment() = default;

void FakeEnvironment::finishLoad(bool success)
{
    // With no load recorded, dataReady carries NONE; otherwise it carries the flags of the most
    // recent load, whichever overload made it.
    if (success)
        emit dataReady(loads.isEmpty() ? LoadFlags::NONE : loads.last().flags);
    else
        emit dataLoadError(m_errors);
}

QString FakeEnvironment::platformName() const
{
    return QStringLiteral("windows");
}

int32_t FakeEnvironment::timeout() const
{
    return 0;
}

void FakeEnvironment::setTimeout(int32_t)
{ }

bool FakeEnvironment::queryFlag() const
{
    return false;
}

OperatingMode FakeEnvironment::operatingMode() const
{
    return m_mode;
}

void FakeEnvironment::setOperatingMode(OperatingMode mode)
{
    m_mode = mode;
}

void FakeEnvironment::setCancelMode(int32_t mode)
{
    // The mode is only recorded; nothing here reads it back.
    cancelModes << mode;
}

bool FakeEnvironment::findApplicationDir(const QString&, QString&)
{
    return false;
}

void FakeEnvironment::log(int32_t, int32_t, const QString&)
{ }

std::shared_ptr<GlobalContentMgr> FakeEnvironment::globalContentMgr()
{
    return nullptr;
}

// The call is stored before `loadErrors` are appended, so `loads` grows even when `loadResult` is
// false.
bool FakeEnvironment::recordLoad(LoadCall call)
{
    loads << std::move(call);
    m_errors.appendList(loadErrors, false);
    return loadResult;
}

bool FakeEnvironment::loadEnvironmentData(LoadFlags flags, NbkCancelToken::ptr_t token)
{
    // The token is kept in the record so a test can check which token the code passed.
    return recordLoad({flags, std::nullopt, true, std::move(token)});
}

bool FakeEnvironment::loadEnvironmentData(LoadFlags flags)
{
    return recordLoad({flags, std::nullopt, false, nullptr});
}

bool FakeEnvironment::loadEnvironmentData(LoadFlags flags, const QDir& applicationDir, NbkCancelToken::ptr_t token)
{
    // The folder is stored as its path text; overloads without a folder leave `appPath` empty, so
    // a test can tell the two kinds apart.
    return recordLoad({flags, applicationDir.path(), true, std::move(token)});
}

bool FakeEnvironment::loadEnvironmentData(LoadFlags flags, const QDir& applicationDir)
{
    return recordLoad({flags, applicationDir.path(), false, nullptr});
}

const QueryAPIErrorList& FakeEnvironment::errors() const
{
    return m_errors;
}

void FakeEnvironment::clearErrors()
{
    // Counted so a test can check that the code cleared the list before a new step.
    ++clearCount;
    m_errors.clear();
}

bool FakeEnvironment::isDataLoaded(LoadFlags flags) const
{
    // Only a request for nothing counts as loaded, so code that checks for any real data finds
    // none.
    return flags == LoadFlags::NONE;
}

bool FakeEnvironment::isDataRequested(LoadFlags flags) const
{
    return flags == LoadFlags::NONE;
}

bool FakeEnvironment::flushAppInfo()
{
    return true;
}

bool FakeEnvironment::runCodeGenerators(QueryAPIErrorList&, const QString&, std::shared_ptr<const ProjectInfo>)
{
    return false;
}

QString FakeEnvironment::evaluateMacros(QueryAPIErrorList&, std::shared_ptr<const Tool>, const QString& text,
                                        const QString&)
{
    // The text comes back unchanged, so any macros in it stay as written.
    return text;
}

std::shared_ptr<const ManifestDb> FakeEnvironment::manifestDb() const
{
    throw std::runtime_error("The fake environment loads no manifests.");
}

std::shared_ptr<ILocalContentStorage> FakeEnvironment::localContentStorage()
{
    return nullptr;
}

std::shared_ptr<const IToolDb> FakeEnvironment::toolDb() const
{
    throw std::runtime_error("The fake environment loads no tools.");
}

std::shared_ptr<const INimbarraPackDb> FakeEnvironment::packDb() const
{
    throw std::runtime_error("The fake environment loads no packs.");
}

std::shared_ptr<ISettings> FakeEnvironment::settings() const
{
    return m_settings;
}

const Version& FakeEnvironment::toolsVersion() const
{
    return m_toolsVersion;
}

const QString& FakeEnvironment::toolsDirPath() const
{
    return m_toolsDirPath;
}

std::shared_ptr<const AppInfo> FakeEnvironment::appInfo() const
{
    return nullptr;
}

QString FakeEnvironment::docsDir()
{
    return QString();
}

QFileInfo FakeEnvironment::docLandingPage()
{
    return QFileInfo();
}

std::unique_ptr<IManifestWriter> FakeEnvironment::createManifestWriter()
{
    return nullptr;
}

std::shared_ptr<ProjectChangeMgr> FakeEnvironment::createProjectChangeMgr(std::shared_ptr<const ProjectInfo>,
                                                                          int32_t verbosity)
{
    // The verbosity and the errors are recorded, but no manager is ever returned.
    changeMgrLevels << verbosity;
    m_errors.appendList(factoryErrors, false);
    return nullptr;
}

std::shared_ptr<IApplicationCreator> FakeEnvironment::createApplicationCreator(bool, NbkCancelToken::ptr_t,
                                                                               int32_t verbosity)
{
    creatorLevels << verbosity;
    m_errors.appendList(factoryErrors, false);
    // With `makeCreator` false the verbosity and the errors are still recorded before the null
    // result.
    if (!makeCreator)
        return nullptr;
    auto creator = std::make_shared<FakeApplicationCreator>(&m_errors);
    // Only a weak pointer is kept: the creator lives as long as the caller's shared pointer, after
    // which `lastCreator` locks to null.
    lastCreator = creator;
    return creator;
}

QString FakeEnvironment::queryText() const
{
    return QString();
}

const QString& FakeEnvironment::toolsDir() const
{
    throw std::runtime_error("The fake environment has no tools folder.");
}

void destroyFakeEnvironment(INimbarraEnv* env)
{
    // The destructor of INimbarraEnv is virtual (FakeEnvironment's overrides it), so deleting
    // through the interface runs ~FakeEnvironment.
    delete env;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
