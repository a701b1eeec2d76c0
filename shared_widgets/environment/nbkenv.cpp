/*
 * Holds the process-wide environment state for the tools: one EnvWrapper, weak references to the
 * app creators handed out, a cache of change wrappers per project, and error lists split into new
 * and seen, each either unnamed or keyed by a name. The signals of every wrapper are re-emitted
 * under env, ac and pcm prefixes, and their error signals feed reportErrors, which drops debug
 * entries, files the rest and emits errorsOccurred under the report options in force. reload
 * rebuilds the environment and throws std::runtime_error while a tool still holds a wrapper.
 */
#include "shared_widgets/environment/nbkenv.h"

#include "environment/applications/projectinfo.h"
#include "shared_widgets/console/levelconversions.h"
#include "shared_widgets/environment/appcreatorwrapper.h"
#include "shared_widgets/environment/envwrapper.h"
#include "shared_widgets/environment/projectchangemgrwrapper.h"

#include <QSignalBlocker>

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

using namespace nbkqueryapi;

NbkEnv& NbkEnv::instance()
{
    // Constructed on first call; C++11 makes that initialisation thread-safe.
    static NbkEnv shared;
    return shared;
}

NbkEnv::NbkEnv()
    : m_loggingLevel(defaultLoggingLevel())
{
    // Registered so these types can be carried by queued signal connections, which copy arguments
    // through the meta-type system.
    qRegisterMetaType<LoadFlags>("LoadFlags");
    qRegisterMetaType<QueryAPIErrorList>("QueryAPIErrorList");
    qRegisterMetaType<AppStructure>("AppStructure");
    qRegisterMetaType<std::optional<QString>>("std::optional<QString>");
}

NbkEnv::~NbkEnv() = default;

// The cancellation flag is read only by reload; the level is read at once by keptErrors and by
// every later reload, createAppCreator and projectChangeMgr, while wrappers already made keep the
// level they were given.
void NbkEnv::setEnvironmentOptions(bool disableCancellation, LoggingLevels level)
{
    m_disableCancellation = disableCancellation;
    m_loggingLevel = level;
}

// ---- The environment and the wrappers made from it

void NbkEnv::reload()
{
    // Cached change wrappers are checked and released before the holder count is checked, so the
    // cache's own references do not count against the checks that follow.
    checkProjectChangeMgrsNotShared();
    m_projectChangeMgrs.clear();
    checkEnvNotShared();
    // Creators are kept only as weak references, so any that is still alive means a tool holds it;
    // clear then drops the expired entries.
    checkAppCreatorsReleased();
    m_appCreators.clear();
    clearAllErrors();

    // The mode carries over only from an existing environment; the first reload keeps the new
    // environment's own mode.
    std::optional<bool> localContent;
    if (m_envWrapper)
        localContent = m_envWrapper->isLocalContent();
    QueryAPIErrorList errors;
    std::shared_ptr<EnvWrapper> made = EnvWrapper::create(m_disableCancellation, m_loggingLevel, errors);
    // The old environment goes only now that the new one exists.
    m_envWrapper = std::move(made);
    m_reportEnvironmentErrors = true;
    // Reported even when create returned null, so the reasons for the failure still reach
    // receivers.
    reportErrors(errors);
    if (!m_envWrapper)
        return;
    connectEnvWrapper(m_envWrapper.get());
    if (localContent) {
        // The mode only carries over; receivers learn of no change.
        const QSignalBlocker blocker(this);
        m_envWrapper->setOperatingMode(*localContent, false);
    }
}

// Null without an environment. Only a weak reference is kept, so the caller's pointer decides the
// lifetime, and reload refuses to run while one is alive.
std::shared_ptr<AppCreatorWrapper> NbkEnv::createAppCreator(bool synchronous, NbkCancelToken::ptr_t cancelToken)
{
    if (!m_envWrapper)
        return nullptr;
    QueryAPIErrorList errors;
    auto wrapper = AppCreatorWrapper::create(m_envWrapper->sharedEnv(), m_loggingLevel, errors, synchronous,
                                             std::move(cancelToken));
    reportErrors(errors);
    if (wrapper) {
        m_appCreators.push_back(wrapper);
        connectAppCreator(wrapper.get());
    }
    return wrapper;
}

// The cache is keyed by the ProjectInfo pointer, not by its contents, so two distinct ProjectInfo
// objects for the same project each get their own wrapper.
std::shared_ptr<ProjectChangeMgrWrapper> NbkEnv::projectChangeMgr(std::shared_ptr<const ProjectInfo> project)
{
    if (!project || !m_envWrapper)
        return nullptr;
    const auto cached = m_projectChangeMgrs.find(project);
    if (cached != m_projectChangeMgrs.end())
        return cached->second;
    QueryAPIErrorList errors;
    auto wrapper = ProjectChangeMgrWrapper::create(project, m_envWrapper->sharedEnv(), m_loggingLevel, errors);
    // Errors from making the wrapper are filed under the project's name, as are the wrapper's
    // later errors.
    reportErrors(errors, project->name());
    if (wrapper) {
        connectProjectChangeMgr(wrapper.get());
        m_projectChangeMgrs.emplace(project, wrapper);
    }
    return wrapper;
}

void NbkEnv::connectEnvWrapper(EnvWrapper* wrapper)
{
    // The error relays are direct and end with the wrapper.
    connect(
        wrapper, &EnvWrapper::errorsOccurred, wrapper,
        [this](const QueryAPIErrorList& errors) {
            // Gates only this wrapper's own error signal; errors passed to reportErrors directly
            // are filed regardless.
            if (m_reportEnvironmentErrors)
                reportErrors(errors);
        },
        Qt::DirectConnection);
    connect(wrapper, &EnvWrapper::operatingModeChanged, this, &NbkEnv::operatingModeChanged);
    // dataReady passes through relayDataReady, which may empty the change-wrapper cache first.
    connect(wrapper, &EnvWrapper::dataReady, this, &NbkEnv::relayDataReady);
    connect(wrapper, &EnvWrapper::dataLoadError, this, &NbkEnv::envDataLoadError);
    connect(wrapper, &EnvWrapper::streamStdout, this, &NbkEnv::envStreamStdout);
    connect(wrapper, &EnvWrapper::streamStderr, this, &NbkEnv::envStreamStderr);
    connect(wrapper, &EnvWrapper::startStep, this, &NbkEnv::envStartStep);
    connect(wrapper, &EnvWrapper::finishStep, this, &NbkEnv::envFinishStep);
    connect(wrapper, &EnvWrapper::verboseOutput, this, &NbkEnv::envVerboseOutput);
}

void NbkEnv::connectAppCreator(AppCreatorWrapper* wrapper)
{
    connect(
        wrapper, &AppCreatorWrapper::errorsOccurred, wrapper,
        [this](const QueryAPIErrorList& errors, const std::optional<QString>& name) {
            // An unnamed list comes from loadAppStructure called without a name.
            if (name)
                reportErrors(errors, *name);
            else
                reportErrors(errors);
        },
        Qt::DirectConnection);
    connect(wrapper, &AppCreatorWrapper::applicationCreated, this, &NbkEnv::acApplicationCreated);
    connect(wrapper, &AppCreatorWrapper::streamStdout, this, &NbkEnv::acStreamStdout);
    connect(wrapper, &AppCreatorWrapper::streamStderr, this, &NbkEnv::acStreamStderr);
    connect(wrapper, &AppCreatorWrapper::startStep, this, &NbkEnv::acStartStep);
    connect(wrapper, &AppCreatorWrapper::finishStep, this, &NbkEnv::acFinishStep);
    connect(wrapper, &AppCreatorWrapper::verboseOutput, this, &NbkEnv::acVerboseOutput);
    connect(wrapper, &AppCreatorWrapper::startingGitCommand, this, &NbkEnv::acStartingGitCommand);
    connect(wrapper, &AppCreatorWrapper::finishedGitCommand, this, &NbkEnv::acFinishedGitCommand);
    connect(wrapper, &AppCreatorWrapper::appStructureReady, this, &NbkEnv::acAppStructureReady);
}

void NbkEnv::connectProjectChangeMgr(ProjectChangeMgrWrapper* wrapper)
{
    connect(
        wrapper, &ProjectChangeMgrWrapper::errorsOccurred, wrapper,
        [this](const QueryAPIErrorList& errors, const QString& name) { reportErrors(errors, name); },
        Qt::DirectConnection);
    connect(wrapper, &ProjectChangeMgrWrapper::commitDone, this, &NbkEnv::pcmCommitDone);
    connect(wrapper, &ProjectChangeMgrWrapper::standardOutReady, this, &NbkEnv::pcmStandardOutReady);
    connect(wrapper, &ProjectChangeMgrWrapper::standardErrorReady, this, &NbkEnv::pcmStandardErrorReady);
    connect(wrapper, &ProjectChangeMgrWrapper::startStep, this, &NbkEnv::pcmStartStep);
    connect(wrapper, &ProjectChangeMgrWrapper::finishStep, this, &NbkEnv::pcmFinishStep);
    connect(wrapper, &ProjectChangeMgrWrapper::verboseOutput, this, &NbkEnv::pcmVerboseOutput);
    connect(wrapper, &ProjectChangeMgrWrapper::startingGitCommand, this, &NbkEnv::pcmStartingGitCommand);
    connect(wrapper, &ProjectChangeMgrWrapper::finishedGitCommand, this, &NbkEnv::pcmFinishedGitCommand);
    connect(wrapper, &ProjectChangeMgrWrapper::assetComplete, this, &NbkEnv::pcmAssetComplete);
}

void NbkEnv::relayDataReady(LoadFlags f)
{
    // Example: flags holding APP_INFO and ASSET_REFS empty the cache, so the next projectChangeMgr
    // call makes a new wrapper; MANIFEST_DATA alone keeps it.
    if (hasAppInfoAndAssetRefs(f)) {
        // Inside a signal delivery nothing may be thrown: a change wrapper a
        // tool still holds is reported, and the cache is emptied all the same.
        if (projectChangeMgrsShared()) {
            reportError(QueryAPIError(
                QueryAPIError::SeverityError,
                tr("A project change manager is still in use while the environment reloads its applications.")));
        }
        m_projectChangeMgrs.clear();
    }
    emit envDataReady(f);
}

bool NbkEnv::projectChangeMgrsShared() const
{
    // A count above 1 means someone besides the cache holds the wrapper.
    return std::any_of(m_projectChangeMgrs.begin(), m_projectChangeMgrs.end(),
                       [](const auto& entry) { return entry.second.use_count() > 1; });
}

void NbkEnv::checkProjectChangeMgrsNotShared() const
{
    if (projectChangeMgrsShared())
        throw std::runtime_error("pcmw.use_count() > 1");
}

void NbkEnv::checkEnvNotShared() const
{
    if (!m_envWrapper)
        return;
    // The singleton's own pointer is the only reference allowed.
    if (m_envWrapper.use_count() > 1)
        throw std::runtime_error("env.use_count() > 1");
    const SharedEnvPtr holder = m_envWrapper->sharedEnv();
    // Without this function's own copy.
    if (holder.use_count() - 1 > 1)
        throw std::runtime_error("env.use_count() > 1");
}

void NbkEnv::checkAppCreatorsReleased() const
{
    const bool alive = std::any_of(m_appCreators.begin(), m_appCreators.end(),
                                   [](const std::weak_ptr<AppCreatorWrapper>& entry) { return !entry.expired(); });
    if (alive)
        throw std::runtime_error("acw.use_count() > 0");
}

// ---- Error reporting

QueryAPIErrorList NbkEnv::keptErrors(const QueryAPIErrorList& errors) const
{
    // At level INT_MAX debug entries are kept; a list with no debug entries is also returned
    // unchanged.
    if (m_loggingLevel == INT_MAX || errors.countOfType(QueryAPIError::SeverityDebug) == 0)
        return errors;
    QueryAPIErrorList kept;
    for (const QueryAPIError& error : errors) {
        // Duplicates within the list stay.
        if (error.type() != QueryAPIError::SeverityDebug)
            kept << error;
    }
    return kept;
}

void NbkEnv::reportErrors(const QueryAPIErrorList& errors, const ErrorReportOptions& options, bool allowDuplicates)
{
    // Filtering comes before the emptiness test, so a list of only debug entries is neither filed
    // nor emitted.
    const QueryAPIErrorList kept = keptErrors(errors);
    if (kept.isEmpty())
        return;
    m_newErrorList.appendList(kept, allowDuplicates);
    emitErrorsOccurred(kept, std::nullopt, options);
}

void NbkEnv::reportErrors(const QueryAPIErrorList& errors, const QString& name, const ErrorReportOptions& options,
                          bool allowDuplicates)
{
    const QueryAPIErrorList kept = keptErrors(errors);
    if (kept.isEmpty())
        return;
    // operator[] creates the named list on the first report under that name.
    m_newNamedErrorLists[name].appendList(kept, allowDuplicates);
    emitErrorsOccurred(kept, name, options);
}

void NbkEnv::reportError(const QueryAPIError& error, const ErrorReportOptions& options, bool allowDuplicates)
{
    QueryAPIErrorList list;
    list << error;
    reportErrors(list, options, allowDuplicates);
}

void NbkEnv::reportError(const QueryAPIError& error, const QString& name, const ErrorReportOptions& options,
                         bool allowDuplicates)
{
    QueryAPIErrorList list;
    list << error;
    reportErrors(list, name, options, allowDuplicates);
}

// Bypasses keptErrors, so even a debug entry is kept, and it goes into the persistent, seen and
// new lists at once.
void NbkEnv::reportPersistentError(const QueryAPIError& error, const ErrorReportOptions& options)
{
    QueryAPIErrorList list;
    list << error;
    m_persistentErrorList.append(error, false);
    m_seenErrorList.append(error, false);
    m_newErrorList.append(error, false);
    emitErrorsOccurred(list, std::nullopt, options);
}

void NbkEnv::emitErrorsOccurred(const QueryAPIErrorList& list, const std::optional<QString>& name,
                                const ErrorReportOptions& options)
{
    // Emitted from the singleton rather than from this object.
    NbkEnv& self = instance();
    // With report set, these options are in force for the whole emission and the previous ones are
    // restored afterwards. Without it, the list is emitted only when an outer report's options are
    // in force, which happens when a receiver of that outer emission reports again.
    if (options.report) {
        const ErrorReportOptions previous = self.m_reportOptions;
        self.m_reportOptions = options;
        emit self.errorsOccurred(list, name);
        self.m_reportOptions = previous;
    } else if (self.m_reportOptions.report) {
        emit self.errorsOccurred(list, name);
    }
}

// ---- Error queries and maintenance

QueryAPIErrorList NbkEnv::newErrors(const std::optional<QString>& name) const
{
    QueryAPIErrorList result = m_newErrorList;
    // With a name, the unnamed list plus that name's list; a name with no entry yields the unnamed
    // list alone. With nullopt or an empty name, every named list is appended. Duplicates across
    // lists are kept.
    if (name && !name->isEmpty()) {
        const auto named = m_newNamedErrorLists.find(*name);
        if (named != m_newNamedErrorLists.end())
            result.appendList(named->second, true);
    } else {
        for (const auto& named : m_newNamedErrorLists)
            result.appendList(named.second, true);
    }
    return result;
}

const QueryAPIErrorList& NbkEnv::seenErrors(const QString& name) const
{
    // A static empty list gives callers a valid reference when the name has no entry.
    static const QueryAPIErrorList none;
    const auto named = m_seenNamedErrorLists.find(name);
    return named != m_seenNamedErrorLists.end() ? named->second : none;
}

int NbkEnv::newErrorCount() const
{
    // errorCount is the library list's own count; warnings are counted separately by
    // newWarningCount.
    int count = m_newErrorList.errorCount();
    for (const auto& named : m_newNamedErrorLists)
        count += named.second.errorCount();
    return count;
}

int NbkEnv::newWarningCount() const
{
    int count = m_newErrorList.countOfType(QueryAPIError::SeverityWarning);
    for (const auto& named : m_newNamedErrorLists)
        count += named.second.countOfType(QueryAPIError::SeverityWarning);
    return count;
}

void NbkEnv::markErrorsSeen()
{
    // Appending with duplicates allowed keeps repeated errors in the seen lists.
    m_seenErrorList.appendList(m_newErrorList, true);
    m_newErrorList.clear();
    for (const auto& named : m_newNamedErrorLists) {
        // A name seen for the first time gets a copy of its list; an existing name gets the new
        // entries appended.
        const auto seen = m_seenNamedErrorLists.find(named.first);
        if (seen == m_seenNamedErrorLists.end())
            m_seenNamedErrorLists.emplace(named.first, named.second);
        else
            seen->second.appendList(named.second, true);
    }
    m_newNamedErrorLists.clear();
}

void NbkEnv::clearNewErrors()
{
    m_newErrorList.clear();
    m_newNamedErrorLists.clear();
}

void NbkEnv::clearAllErrors()
{
    // The persistent list is left as it is; only the seen and new lists are emptied.
    m_seenErrorList.clear();
    m_seenNamedErrorLists.clear();
    clearNewErrors();
}

const ErrorReportOptions& NbkEnv::defaultReportOptions()
{
    // All fields at their defaults: no flags, and report false, so errors reported with these
    // options are emitted only inside a reporting emission.
    static const ErrorReportOptions none;
    return none;
}

// ---- Load-flag tests

bool NbkEnv::hasAppInfoAndAssetRefs(LoadFlags f)
{
    // Both flags are required; APP_INFO alone gives false.
    return hasAll(f, LoadFlags::APP_INFO | LoadFlags::ASSET_REFS);
}

bool NbkEnv::hasManifestData(LoadFlags f)
{
    return hasAll(f, LoadFlags::MANIFEST_DATA);
}

bool NbkEnv::hasToolsWithoutManifestData(LoadFlags f)
{
    // True for TOOLS when MANIFEST_DATA is absent; TOOLS together with MANIFEST_DATA gives false.
    return hasAll(f, LoadFlags::TOOLS) && !hasManifestData(f);
}

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
