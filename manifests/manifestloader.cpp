/*
 * Collects every manifest the environment knows of, starting from super-manifests that come from
 * the user's loc file, from each pack and from the system location, and feeds the parsed groups to
 * the database maker. Every file travels through a download manager that is shared with other
 * users. Completion callbacks filtered by download id carry control back here: a parsed
 * super-manifest queues its manifests and capabilities files, and each arrival increments the done
 * counters. checkAllDone emits manifestLoadComplete exactly once, when both done counts reach
 * their requested counts. finishQueueing settles a load that failed before any callback runs, and
 * the m_finished flag keeps that outcome from being reported a second time.
 */
#include "manifests/manifestloader.h"

#include "environment/errors_and_log/logger.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/errors_and_log/queryapiresources.h"
#include "environment/packs_and_tools/nimbarrapack.h"
#include "environment/packs_and_tools/nimbarrapackdb.h"
#include "environment/platform/regularfile.h"
#include "manifests/capabilitiesmanifest.h"
#include "manifests/downloadmanager.h"
#include "manifests/manifestdbmaker.h"
#include "manifests/manifestlocentry.h"
#include "manifests/manifestparser.h"
#include "manifests/supermanparser.h"
#include "manifests/urltexts.h"

#include <QFile>
#include <QFileInfo>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// This resource is registered in the constructor, so reading it needs no file on disk.
const char kEmptySuperManifest[] = "qrc:///manifests/empty-super-manifest.xml";

// A download's client data names it in the log only: a super-manifest's is
// its sequence number, a manifest's the negated number of the super-manifest
// that named it, a capabilities manifest's -1.
int namedBySuperManifest(int sequence)
{
    // Example: the manifests named by super-manifest 3 carry -3.
    return -sequence;
}
const int kCapabilitiesClientData = -1;

bool isWebUrl(const QUrl& url)
{
    // Only http and https count; file and qrc URLs do not.
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

int fatalCount(const QueryAPIErrorList& errors)
{
    return errors.countOfType(QueryAPIError::SeverityFatal);
}

} // namespace

ManifestLoader::ManifestLoader(Logger* logger, DownloadManager* downloads, QueryAPIErrorList* errors,
                               std::shared_ptr<NimbarraPackDb> packDb, std::shared_ptr<ManifestDbMaker> maker, int mode,
                               const QDir& contentDir, QObject* parent)
    : QObject(parent)
    , m_logger(logger)
    , m_downloads(downloads)
    , m_errors(errors)
    , m_packDb(std::move(packDb))
    , m_maker(std::move(maker))
    , m_mode(static_cast<OperatingMode>(mode))
    , m_locations(mode, contentDir)
    , m_cancelToken(std::make_shared<NbkCancelToken>())
{
    // The built-in empty super-manifest lives in the library's resources.
    registerQueryApiResources();
    // Each handler checks m_ownDownloads first, because these signals also carry other loaders'
    // downloads.
    connect(m_downloads, &DownloadManager::redirect, this, &ManifestLoader::onRedirect);
    connect(m_downloads, &DownloadManager::downloadRetried, this, &ManifestLoader::onRetried);
    connect(m_downloads, &DownloadManager::downloadComplete, this, &ManifestLoader::onDownloadComplete);
    connect(m_downloads, &DownloadManager::downloadError, this, &ManifestLoader::onDownloadError);
    connect(m_downloads, &DownloadManager::startStep, this, &ManifestLoader::startStep);
    connect(m_downloads, &DownloadManager::finishStep, this, &ManifestLoader::finishStep);
    connect(m_downloads, &DownloadManager::verboseOutput, this, &ManifestLoader::verboseOutput);
    // Without a maker, the parsed groups, dependencies and URLs are dropped and only the counting
    // and the errors remain.
    if (m_maker) {
        connect(m_maker.get(), &ManifestDb::startStep, this, &ManifestLoader::startStep);
        connect(m_maker.get(), &ManifestDb::finishStep, this, &ManifestLoader::finishStep);
        connect(m_maker.get(), &ManifestDb::verboseOutput, this, &ManifestLoader::verboseOutput);
    }
    m_downloads->setMessageLevel(4);
}

ManifestLoader::~ManifestLoader() = default;

bool ManifestLoader::load(NbkCancelToken::ptr_t token)
{
    // A null token is replaced by a fresh token that is never canceled, so later code can always
    // call m_cancelToken without a null check.
    m_cancelToken = token ? std::move(token) : std::make_shared<NbkCancelToken>();
    logOverrides();
    reportStartStep(2, QStringLiteral("Loading super manfiest files from all sources"));
    // The order sets precedence on duplicates: a URL that is queued a second time is ignored, so a
    // URL listed both in the user file and by the system keeps LocalPrecedence.
    loadUserManifests();
    loadPackManifests();
    loadSystemSuperManifest();
    reportFinishStep(2, QStringLiteral("Finished loading super manifest files from all sources"), true);
    return finishQueueing();
}

bool ManifestLoader::loadLocalContent(NbkCancelToken::ptr_t token)
{
    // The token passed in is not used here; the loader keeps the token it already holds.
    Q_UNUSED(token)
    const QUrl url = m_locations.localContentSuperManifestUrl();
    downloadSuperManifest(url, SystemPrecedence);
    // The empty built-in super-manifest is queued as well whenever the local-content file is not
    // an existing local file, so at least one super-manifest request has a chance of finishing.
    if (!url.isValid() || !url.isLocalFile() || !QFileInfo::exists(url.toLocalFile()))
        downloadSuperManifest(QUrl(QString::fromLatin1(kEmptySuperManifest)), SystemPrecedence);
    return finishQueueing();
}

bool ManifestLoader::finishQueueing()
{
    // When no super-manifest download even started, no callback will ever arrive, so the load has
    // to fail here.
    if (m_superManifestsRequested == 0)
        addError(QueryAPIError::SeverityFatal, QStringLiteral("error - no valid super manifest files were located"));
    const bool result = fatalCount(*m_errors) == 0;
    // A false result is the load's outcome: whatever is still running must
    // not report a second one later.
    if (!result)
        m_finished = true;
    return result;
}

void ManifestLoader::logOverrides()
{
    // Both variables are only logged here; a password in a value is removed before the value is
    // written.
    for (const QString& name :
         {QString(m_locations.manifestLocOverrideVariable), QString(m_locations.remoteOverrideVariable)}) {
        const QString value = qEnvironmentVariable(name.toLatin1().constData()).trimmed();
        if (!value.isEmpty())
            reportVerbose(3,
                          QStringLiteral("Found environment variable %1=%2")
                              .arg(name, withoutPassword(value, QUrl(value, QUrl::TolerantMode))));
    }
}

void ManifestLoader::loadUserManifests()
{
    const QFileInfo list = m_locations.manifestLocFile();
    // A loc file that is absent, or is not a regular file, is not an error: the user simply named
    // no super-manifests.
    if (!list.exists() || !list.isFile())
        return;
    const QString path = list.absoluteFilePath();
    reportVerbose(3, QStringLiteral("Processing manifest loc file '%1'").arg(path));
    QFile file(path);
    if (!openRegularFileForReading(file)) {
        const QString text = QStringLiteral("Cannot open user manifest file '%1' for reading.").arg(path);
        addError(QueryAPIError::SeverityWarning, text);
        logRecord(QueryAPIError::SeverityWarning, 0, {text});
        return;
    }
    // Relative entries are resolved against the loc file's own directory.
    const QVector<ManifestLocEntry> entries = ManifestLocEntry::parseList(file.readAll(), list.absoluteDir());
    reportVerbose(3, QStringLiteral("Found user super-manifest(s):"));
    // The whole list is logged before any download starts.
    for (const ManifestLocEntry& entry : entries)
        reportVerbose(3, QStringLiteral("  '%1'").arg(withoutPassword(entry.text, entry.url)));
    for (const ManifestLocEntry& entry : entries) {
        if (entry.url.isValid()) {
            downloadSuperManifest(entry.url, LocalPrecedence);
        } else {
            const QString text = QStringLiteral("The URL '%1' from '%2' is not valid. This URL will be ignored.")
                                     .arg(withoutPassword(entry.text, QUrl(entry.text, QUrl::TolerantMode)), path);
            addError(QueryAPIError::SeverityWarning, text);
            logRecord(QueryAPIError::SeverityWarning, 0, {text});
        }
    }
}

void ManifestLoader::loadPackManifests()
{
    if (!m_packDb)
        return;
    for (const std::shared_ptr<NimbarraPack>& pack : m_packDb->packs()) {
        const QFileInfo manifest(pack->location.absoluteFilePath(QStringLiteral("manifest.xml")));
        // A pack without a manifest.xml in its location is skipped silently.
        if (!manifest.exists())
            continue;
        reportVerbose(3, QStringLiteral("Processing manifest pack file '%1'").arg(manifest.absoluteFilePath()));
        downloadSuperManifest(QUrl::fromLocalFile(manifest.absoluteFilePath()), PackPrecedence);
    }
}

void ManifestLoader::loadSystemSuperManifest()
{
    emit verboseOutput(3,
                       m_mode == Offline ? QStringLiteral("Getting manifests from offline contents")
                                   : QStringLiteral("Getting manifests from remote and/or local sources"));
    // When the system locations do not check out, no system super-manifest is queued;
    // finishQueueing then fails only if no other source queued one.
    if (!m_locations.checkLocations(*m_errors))
        return;
    const QUrl url = m_locations.superManifestUrl();
    reportVerbose(3, QStringLiteral("Processing system manifest '%1'").arg(displayUrl(url)));
    downloadSuperManifest(url, SystemPrecedence);
}

int ManifestLoader::startDownload(const QUrl& url, QString& reason, int clientData, Kind kind)
{
    // A negative id means the download did not start and `reason` holds the cause; only ids that
    // started are remembered, so a callback can never match a failed start.
    const int id = m_downloads->download(url, reason, clientData, m_transferTimeoutMs, m_cancelToken);
    if (id >= 0)
        m_ownDownloads.insert(id, kind);
    return id;
}

void ManifestLoader::downloadSuperManifest(const QUrl& url, int precedence)
{
    // Each cancel check adds a fatal error, so finishQueueing returns false once any queueing was
    // refused.
    if (m_cancelToken->isCanceled()) {
        addError(QueryAPIError::SeverityFatal,
                 QStringLiteral("cannot download URL '%1' - operation canceled").arg(displayUrl(url)));
        return;
    }
    // Duplicates are detected by exact URL. A URL whose start failed is never recorded, so a later
    // request for it tries again.
    if (m_superManifestRequests.contains(url))
        return;
    reportStartStep(3, QStringLiteral("Downloading super manifest file '%1'").arg(displayUrl(url)));
    // The counter is raised before the start so that its new value serves as the 1-based sequence
    // number, with the first super-manifest getting 1. A failed start lowers it again, so only
    // started downloads are counted.
    ++m_superManifestsRequested;
    QString reason;
    if (startDownload(url, reason, m_superManifestsRequested, Kind::SuperManifest) < 0) {
        addError(QueryAPIError::SeverityWarning,
                 QStringLiteral("cannot download URL '%1' as super manifest file - %2")
                     .arg(displayUrl(url), withoutPassword(reason, url)));
        --m_superManifestsRequested;
        return;
    }
    m_superManifestRequests.insert(url, precedence);
}

void ManifestLoader::downloadManifest(const QUrl& url, const QUrl& capabilitiesUrl, int clientData, int precedence)
{
    if (m_cancelToken->isCanceled()) {
        addError(QueryAPIError::SeverityFatal,
                 QStringLiteral("cannot download URL '%1' - operation canceled").arg(displayUrl(url)));
        return;
    }
    // A manifest named by several super-manifests is fetched once, and it keeps the precedence and
    // capabilities URL of the first request.
    if (m_manifestRequests.contains(url))
        return;
    QString reason;
    if (startDownload(url, reason, clientData, Kind::Manifest) < 0) {
        addError(QueryAPIError::SeverityError,
                 QStringLiteral("cannot download URL '%1' as manifest file - %2")
                     .arg(displayUrl(url), withoutPassword(reason, url)));
        reportFinishStep(3, QStringLiteral("Download of manifest file '%1' failed").arg(displayUrl(url)), false);
        return;
    }
    // Capabilities files share this counter with manifests, because checkAllDone waits on a single
    // manifest count.
    ++m_manifestsRequested;
    m_manifestRequests.insert(url, qMakePair(precedence, capabilitiesUrl));
    reportStartStep(3, QStringLiteral("Downloading manifest file '%1'").arg(displayUrl(url)));
}

void ManifestLoader::downloadCapabilities(const QUrl& url)
{
    if (m_cancelToken->isCanceled()) {
        addError(QueryAPIError::SeverityFatal,
                 QStringLiteral("cannot download URL '%1' - operation canceled").arg(displayUrl(url)));
        return;
    }
    if (m_capabilities.contains(url))
        return;
    QString reason;
    if (startDownload(url, reason, kCapabilitiesClientData, Kind::Capabilities) < 0) {
        addError(QueryAPIError::SeverityError,
                 QStringLiteral("cannot download URL '%1' as manifest file - %2")
                     .arg(displayUrl(url), withoutPassword(reason, url)));
        reportFinishStep(3, QStringLiteral("Download of manifest file '%1' failed").arg(displayUrl(url)), false);
        return;
    }
    ++m_manifestsRequested;
    // The empty placeholder makes the contains() checks here and in storeCapabilities find the URL
    // before its data arrives; storeCapabilities later replaces it with the parsed definitions.
    m_capabilities.insert(url, QVector<CapabilityDef>());
    reportStartStep(3, QStringLiteral("Downloading manifest file '%1'").arg(displayUrl(url)));
}

void ManifestLoader::onDownloadComplete(int id, QUrl orig, QUrl final, QByteArray data, QVariant clientData)
{
    // The download manager is shared: another loader's downloads are not ours.
    if (!m_ownDownloads.contains(id))
        return;
    // take() removes the id, so a second signal for the same id is ignored.
    const Kind kind = m_ownDownloads.take(id);
    reportFinishStep(3, QStringLiteral("Finished download of file '%1'").arg(displayUrl(orig)), true);
    logRecord(QueryAPIError::SeverityInfo, 0,
              {QStringLiteral("download complete: id %1, size %2 bytes").arg(id).arg(data.size()),
               QStringLiteral("original URL '%1'").arg(displayUrl(orig)),
               QStringLiteral("final URL '%1'").arg(displayUrl(final)),
               QStringLiteral("client data: '%1'").arg(clientData.toString())});
    // The whole body is logged only when a logger is enabled, so large files cost nothing
    // otherwise.
    if (!data.isEmpty() && m_logger && m_logger->isEnabled())
        logRecord(QueryAPIError::SeverityInfo, 1, {QString::fromUtf8(data)});

    if (kind == Kind::SuperManifest) {
        // The super-manifest branch does its own counting inside parseSuperManifest; the other two
        // branches count inside countManifestDownload.
        parseSuperManifest(orig, data, clientData.toInt());
    } else {
        if (kind == Kind::Capabilities)
            storeCapabilities(orig, data);
        else
            parseManifest(orig, data);
        m_receivedManifests.append(qMakePair(orig, final));
        if (m_maker)
            m_maker->addManifestUrl(orig, final);
    }
    checkAllDone();
}

void ManifestLoader::onDownloadError(int id, QUrl orig, QUrl final, QString err)
{
    if (!m_ownDownloads.contains(id))
        return;
    const Kind kind = m_ownDownloads.take(id);
    const QString text = withoutPassword(withoutPassword(err, orig), final);
    reportFinishStep(3, QStringLiteral("Finished download of file '%1'").arg(displayUrl(orig)), false);
    logRecord(QueryAPIError::SeverityError, 0,
              {QStringLiteral("download error: id %1").arg(id),
               QStringLiteral("original URL '%1'").arg(displayUrl(orig)),
               QStringLiteral("final URL '%1'").arg(displayUrl(final)), QStringLiteral("error - %1").arg(text)});
    // A failed download is only a warning: the load fails only if every super-manifest failed or
    // some other fatal error was filed.
    addError(QueryAPIError::SeverityWarning,
             QStringLiteral("Error downloading '%1' -- %2").arg(displayUrl(orig), text));
    // Counted by what was requested under this id, so that a URL asked for
    // under two roles still counts once per download.
    if (kind == Kind::SuperManifest) {
        ++m_superManifestsDone;
        ++m_superManifestsFailed;
    } else {
        ++m_manifestsDone;
    }
    checkAllDone();
}

void ManifestLoader::onRedirect(int id, int code, QUrl orig, QUrl prev, QUrl final)
{
    if (!m_ownDownloads.contains(id))
        return;
    // Only logged, because the download manager follows the redirect itself.
    reportVerbose(4, QStringLiteral("Redirect detected '%1' --> '%2'").arg(displayUrl(prev), displayUrl(final)));
    logRecord(QueryAPIError::SeverityInfo, 0,
              {QStringLiteral("download redirect: id %1, code %2").arg(id).arg(code),
               QStringLiteral("original URL '%1'").arg(displayUrl(orig)),
               QStringLiteral("previous URL '%1'").arg(displayUrl(prev)),
               QStringLiteral("new URL '%1'").arg(displayUrl(final))});
}

void ManifestLoader::onRetried(int id, QUrl orig, QUrl final, QString err)
{
    if (!m_ownDownloads.contains(id))
        return;
    const QString text = withoutPassword(withoutPassword(err, orig), final);
    emit verboseOutput(4, QStringLiteral("Retry '%1' (%2)").arg(displayUrl(final), text));
    logRecord(QueryAPIError::SeverityInfo, 0,
              {QStringLiteral("download retry:original URL '%1'").arg(displayUrl(orig)),
               QStringLiteral("new URL '%1'").arg(displayUrl(final)), QStringLiteral("error - %1").arg(text)});
}

void ManifestLoader::parseSuperManifest(const QUrl& url, const QByteArray& body, int sequence)
{
    // The URL is recorded before any check, so a document that fails to parse is still listed as
    // parsed.
    m_parsedSuperManifests.append(url);
    if (m_maker)
        m_maker->addSuperManifestUrl(url);
    if (!m_superManifestRequests.contains(url)) {
        // Counted all the same, so that the load still ends.
        addError(QueryAPIError::SeverityError,
                 QStringLiteral("Internal error: unable to find url in download list (%1)").arg(displayUrl(url)));
        ++m_superManifestsDone;
        ++m_superManifestsFailed;
        return;
    }
    // Relative paths in a local super-manifest resolve against its folder; a remote one gets an
    // empty QDir.
    const QDir base = url.isLocalFile() ? QFileInfo(url.toLocalFile()).absoluteDir() : QDir();
    // Counted as done before parsing, so a parse failure below only has to add to the failed
    // count.
    ++m_superManifestsDone;

    SuperManParser parser(m_logger, base, QString::fromUtf8(body), url);
    connect(&parser, &SuperManParser::startStep, this, &ManifestLoader::startStep);
    connect(&parser, &SuperManParser::finishStep, this, &ManifestLoader::finishStep);
    connect(&parser, &SuperManParser::verboseOutput, this, &ManifestLoader::verboseOutput);
    if (!parser.parse()) {
        ++m_superManifestsFailed;
        // Each parser error keeps its own severity, with all of its message lines joined by "; "
        // on one line.
        for (const QueryAPIError& error : parser.errors())
            addError(error.type(),
                     QStringLiteral("Error parsing super-manifest -- %1").arg(error.messageLines().join("; ")));
        return;
    }
    m_errors->appendList(parser.errors(), false);

    // The precedence is the one recorded when the download was queued, and it passes on to every
    // manifest this document names.
    const int precedence = m_superManifestRequests.value(url);
    // A document from a web server names only web addresses: it must not make
    // the loader read (and log) local files or resources.
    const bool remote = isWebUrl(url);
    const auto usable = [&](const QUrl& resolved) {
        // Non-remote super-manifests may name anything. For a remote one, a relative entry
        // resolves to a web address and is kept, while an absolute file or resource URL is
        // rejected with a warning.
        if (!remote || isWebUrl(resolved))
            return true;
        addError(QueryAPIError::SeverityWarning,
                 QStringLiteral("The URL '%1' named by the remote super-manifest '%2' is not an http or https URL. "
                                "This URL will be ignored.")
                     .arg(displayUrl(resolved), displayUrl(url)));
        return false;
    };
    QList<QUrl> noted;
    for (const SuperManifestEntry& entry : parser.entries()) {
        // Only pack super-manifests in Local mode are filtered; relative entries pass because they
        // resolve next to the pack's local file.
        if (m_mode == Local && precedence == PackPrecedence && !entry.manifestUrl.isLocalFile() && !entry.manifestUrl.isRelative()) {
            addError(
                QueryAPIError::SeverityInfo,
                QStringLiteral("The manifest (%1) from the supermanifest (%2) is a remote resource. While in Local "
                               "Content mode, remote resources referred to by Tech Packs are skipped. If you want "
                               "to include these resources in your Local Content, use the velmora to add these "
                               "resources.")
                    .arg(displayUrl(entry.manifestUrl), displayUrl(url)));
            continue;
        }
        QUrl capabilitiesUrl;
        // The capabilities download is queued ahead of its manifest, and the manifest request
        // stores the capabilities URL so that its parse can look the definitions up.
        if (!entry.capabilityUrl.isEmpty()) {
            const QUrl resolved = url.resolved(entry.capabilityUrl);
            if (usable(resolved)) {
                noted << entry.capabilityUrl;
                capabilitiesUrl = resolved;
                downloadCapabilities(resolved);
            }
        }
        const QUrl manifestUrl = url.resolved(entry.manifestUrl);
        if (usable(manifestUrl)) {
            noted << entry.manifestUrl;
            downloadManifest(manifestUrl, capabilitiesUrl, namedBySuperManifest(sequence), precedence);
        }
        if (!entry.dependencyUrl.isEmpty()) {
            const QUrl dependencyUrl = url.resolved(entry.dependencyUrl);
            if (usable(dependencyUrl)) {
                noted << entry.dependencyUrl;
                // A dependency manifest gets no capabilities URL, so its parse looks up an empty
                // URL and receives an empty definition list.
                downloadManifest(dependencyUrl, QUrl(), namedBySuperManifest(sequence), precedence);
            }
        }
    }
    // The log lists the entry texts as the document wrote them, not the resolved URLs.
    QStringList lines {QStringLiteral("Read %1 manifest urls from %2.").arg(noted.size()).arg(displayUrl(url))};
    for (const QUrl& each : qAsConst(noted))
        lines << QStringLiteral("Manifest url: %1 (urlcode: %2)").arg(displayUrl(each)).arg(sequence);
    logRecord(QueryAPIError::SeverityInfo, 0, lines);
}

bool ManifestLoader::countManifestDownload(bool requested, const QUrl& url)
{
    if (!requested) {
        addError(QueryAPIError::SeverityError,
                 QStringLiteral("Internal error: unable to find url in download list (%1)").arg(displayUrl(url)));
    }
    // The download is counted even when it was not requested, so that checkAllDone can still reach
    // its totals.
    ++m_manifestsDone;
    return requested;
}

void ManifestLoader::parseManifest(const QUrl& url, const QByteArray& body)
{
    if (!countManifestDownload(m_manifestRequests.contains(url), url))
        return;
    const QPair<int, QUrl> request = m_manifestRequests.value(url);
    // A manifest whose capabilities are not stored yet receives the empty placeholder list, and an
    // unknown capabilities URL yields a default-constructed empty list.
    ManifestParser parser(m_logger, url, body, m_errors, request.first, m_capabilities.value(request.second));
    connect(&parser, &ManifestParser::startStep, this, &ManifestLoader::startStep);
    connect(&parser, &ManifestParser::finishStep, this, &ManifestLoader::finishStep);
    connect(&parser, &ManifestParser::verboseOutput, this, &ManifestLoader::verboseOutput);
    parser.parse();
    addGroups(parser.groups());
    if (m_maker) {
        for (const ItemDependency& dependency : parser.dependencies()) {
            // Dependencies with a null end are dropped without a message.
            if (dependency.depender && dependency.dependee)
                m_maker->addDependency(*dependency.depender, *dependency.dependee);
        }
    }
    // These keys are handed to validateDependencies at the end, together with all the other files'
    // keys.
    m_skippedItemKeys.unite(parser.fv1OnlyItems());
}

void ManifestLoader::storeCapabilities(const QUrl& url, const QByteArray& body)
{
    if (!countManifestDownload(m_capabilities.contains(url), url))
        return;
    m_capabilities.insert(url, readCapabilitiesManifest(body, displayUrl(url), m_errors));
}

void ManifestLoader::addGroups(const QVector<std::shared_ptr<ManifestGroup>>& groups)
{
    if (!m_maker)
        return;
    for (const std::shared_ptr<ManifestGroup>& group : groups) {
        // Each group goes to the maker in the loader's mode; messages the maker returns are both
        // logged and filed.
        const QueryAPIErrorList found = m_maker->addGroup(group, m_mode);
        for (const QueryAPIError& error : found) {
            // Info messages are logged at detail 1 and all other severities at detail 0.
            logRecord(error.type(), error.type() == QueryAPIError::SeverityInfo ? 1 : 0,
                      {QString::fromUtf8(error.what())});
            m_errors->append(error, false);
        }
    }
}

void ManifestLoader::checkAllDone()
{
    // Returning while counts differ waits for further callbacks. m_finished also blocks this path
    // after finishQueueing has reported a failure, as happens when no super-manifest was
    // requested.
    if (m_finished || m_superManifestsDone != m_superManifestsRequested || m_manifestsDone != m_manifestsRequested)
        return;
    m_finished = true;
    // Dependencies are validated only after every manifest is in, since a dependee may come from a
    // later file.
    if (m_maker)
        m_maker->validateDependencies(m_errors, m_skippedItemKeys);
    bool success = false;
    // Whatever arrived before a cancel, the load did not get what it was for.
    if (m_cancelToken->isCanceled())
        addError(QueryAPIError::SeverityFatal, QStringLiteral("Operation canceled"));
    // Example: with two super-manifests done and one of them failed, the load goes on and succeeds
    // only if no fatal error was filed; with both failed, it fails here.
    if (m_superManifestsFailed == m_superManifestsDone)
        addError(QueryAPIError::SeverityFatal, QStringLiteral("all super manifests were invalid, no data loaded"));
    else
        success = fatalCount(*m_errors) == 0;
    emit manifestLoadComplete(success);
}

void ManifestLoader::addError(int severity, const QString& text)
{
    m_errors->append(QueryAPIError(severity, text), false);
}

void ManifestLoader::logRecord(int severity, int detail, const QStringList& lines)
{
    if (!m_logger)
        return;
    // Lines after the first are separated by EndLine, and EndMessage closes the whole record.
    Logger& logger = m_logger->beginMessage(LogMessage(severity, detail));
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            logger.end(EndLine);
        logger << lines.at(i);
    }
    logger.end(EndMessage);
}

void ManifestLoader::reportStartStep(int level, const QString& text)
{
    // Each report both logs at debug severity and emits the matching signal, so listeners and the
    // log show the same text.
    logRecord(QueryAPIError::SeverityDebug, level, {text});
    emit startStep(level, text);
}

void ManifestLoader::reportFinishStep(int level, const QString& text, bool success)
{
    logRecord(QueryAPIError::SeverityDebug, level, {text});
    emit finishStep(level, text, success);
}

void ManifestLoader::reportVerbose(int level, const QString& text)
{
    logRecord(QueryAPIError::SeverityDebug, level, {text});
    emit verboseOutput(level, text);
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
