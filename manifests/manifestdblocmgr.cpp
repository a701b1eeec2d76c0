/*
 * Works out where the super-manifest is read from for the chosen mode: the offline content folder,
 * the local content folder, or a remote URL. An environment variable can override the remote URL.
 * It also finds the manifest.loc file, from its own override variable or in the user's home
 * folder. checkLocations reports problems with the chosen super-manifest location as errors or
 * infos.
 */
#include "manifests/manifestdblocmgr.h"

#include "environment/installation/contentfolders.h"
#include "manifests/urltexts.h"

#ifndef SENTREL_REMOTE_MANIFEST_HOST
#error "SENTREL_REMOTE_MANIFEST_HOST comes from the CMake cache variable of the same name"
#endif

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// The host is fixed at build time; the path after it is fixed here.
const char kDefaultRemoteUrl[]
    = "https://" SENTREL_REMOTE_MANIFEST_HOST "/manifests/nbk-super-manifest/v2.X/nbk-super-manifest-fv2.xml";

// Surrounding whitespace is removed, so a variable holding only spaces counts as unset.
QString trimmedVariable(const QLatin1String& name)
{
    return qEnvironmentVariable(name.data()).trimmed();
}

} // namespace

ManifestDbLocMgr::ManifestDbLocMgr(int mode, const QDir& contentDir)
    : defaultRemoteUrl(kDefaultRemoteUrl)
    , remoteOverrideVariable("VxRemoteManifestOverride")
    , manifestLocOverrideVariable("VxManifestLocOverride")
    , m_mode(mode)
    , m_contentDir(contentDir)
{ }

QString ManifestDbLocMgr::remoteOverrideValue() const
{
    return trimmedVariable(remoteOverrideVariable);
}

QString ManifestDbLocMgr::manifestLocOverrideValue() const
{
    return trimmedVariable(manifestLocOverrideVariable);
}

QDir ManifestDbLocMgr::offlineFolder() const
{
    return QDir(offlineContentDir());
}

// Any mode other than Offline and Local, unknown values included, uses the remote URL.
QUrl ManifestDbLocMgr::superManifestUrl() const
{
    switch (m_mode) {
    case Offline:
        return offlineSuperManifestUrl();
    case Local:
        return localContentSuperManifestUrl();
    default:
        return remoteSuperManifestUrl();
    }
}

QUrl ManifestDbLocMgr::remoteSuperManifestUrl() const
{
    // A set override replaces the default completely; with the home folder as working directory,
    // fromUserInput turns a relative path into a local file URL.
    QString text = remoteOverrideValue();
    if (text.isEmpty())
        text = defaultRemoteUrl;
    return QUrl::fromUserInput(text, QDir::homePath());
}

// The fv2 name is preferred when both exist. With neither present, the path stays empty and
// fromUserInput gives an invalid URL, which checkLocations reports.
QUrl ManifestDbLocMgr::offlineSuperManifestUrl() const
{
    const QDir folder(offlineFolder().filePath(QStringLiteral("manifests-v2.X")));
    QString path;
    for (const QString& name :
         {QStringLiteral("nbk-super-manifest-fv2.xml"), QStringLiteral("nbk-super-manifest.xml")}) {
        // Only a regular file can be read as a super-manifest.
        if (QFileInfo(folder.filePath(name)).isFile()) {
            path = folder.filePath(name);
            break;
        }
    }
    return QUrl::fromUserInput(path);
}

QUrl ManifestDbLocMgr::localContentSuperManifestUrl() const
{
    return QUrl::fromLocalFile(m_contentDir.absoluteFilePath(QStringLiteral("manifests-v2.X"))
                               + QStringLiteral("/super-manifest-fv2.xml"));
}

QFileInfo ManifestDbLocMgr::manifestLocFile() const
{
    QString text = manifestLocOverrideValue();
    // A file: URL is turned into a local path; a plain path is used as it is.
    if (text.startsWith(QLatin1String("file:")))
        text = QUrl(text).toLocalFile();
    if (!text.isEmpty()) {
        const QFileInfo candidate(text);
        if (candidate.exists())
            return candidate;
    }
    const QString home = QDir::cleanPath(QDir::homePath());
    // The lower-case folder is tried before the capitalised one.
    for (const QString& folder : {QStringLiteral("/.nimbarra/"), QStringLiteral("/.Nimbarra/")}) {
        const QFileInfo candidate(home + folder + QStringLiteral("manifest.loc"));
        if (candidate.exists())
            return candidate;
    }
    // An empty QFileInfo when neither the override nor either home file exists.
    return QFileInfo();
}

bool ManifestDbLocMgr::checkLocations(QueryAPIErrorList& errors) const
{
    const QUrl url = superManifestUrl();
    const bool valid = url.isValid();
    if (!valid) {
        // Offline mode gets a more specific message, telling a missing folder apart from a folder
        // without a super-manifest.
        if (m_mode != Offline) {
            errors.append(QueryAPIError(QueryAPIError::SeverityError,
                                        QStringLiteral("Invalid super manifest URI: [%1]").arg(displayUrl(url))),
                          false);
        } else {
            const QDir offline = offlineFolder();
            if (offline.exists()) {
                if (!offlineSuperManifestUrl().isValid())
                    errors.append(
                        QueryAPIError(QueryAPIError::SeverityError,
                                      QStringLiteral("The valid offline content is not found in the dir: [%1]")
                                          .arg(offline.absolutePath())),
                        false);
            } else {
                errors.append(
                    QueryAPIError(
                        QueryAPIError::SeverityError,
                        QStringLiteral("The offline content directory is not found: [%1]").arg(offline.absolutePath())),
                    false);
            }
        }
    }
    // Runs in every mode, even after an invalid URL is reported; it only adds an info and does not
    // change the result.
    if (url.scheme() == QLatin1String("file") && !QFileInfo::exists(url.toLocalFile())) {
        errors.append(QueryAPIError(QueryAPIError::SeverityInfo,
                                    QStringLiteral("You have requested to use Local Content Storage mode, but there is "
                                                   "no local content at '%1'. Create local content using the velmora "
                                                   "tool. Refer to the user guide for more details.")
                                        .arg(m_contentDir.absolutePath())),
                      false);
    }
    // Only URL validity decides the result; a missing local file is merely reported.
    return valid;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
