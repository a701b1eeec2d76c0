#pragma once

#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/operatingmode.h"

#include <QDir>
#include <QFileInfo>
#include <QLatin1String>
#include <QObject>
#include <QString>
#include <QUrl>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// Where the manifest loader finds the system super-manifest of an operating
// mode (0 offline, 1 direct, 2 local content) and the user's "manifest.loc".
// Reads only environment variables and the file system; downloads nothing.
class ManifestDbLocMgr : public QObject
{
    Q_OBJECT

public:
    ManifestDbLocMgr(int mode, const QDir& contentDir);

    // The offline, local-content or remote super-manifest, by mode.
    QUrl superManifestUrl() const;
    // VxRemoteManifestOverride, else the maker's server; paths become file URLs.
    QUrl remoteSuperManifestUrl() const;
    // Invalid when the offline folder holds neither super-manifest.
    QUrl offlineSuperManifestUrl() const;
    // "manifests-v2.X/super-manifest-fv2.xml" below the content folder; the
    // file need not exist.
    QUrl localContentSuperManifestUrl() const;

    // VxManifestLocOverride when it names something that exists, else
    // "manifest.loc" in ~/.nimbarra, then ~/.Nimbarra; empty when none exists.
    // The result may be a folder.
    QFileInfo manifestLocFile() const;

    // Whether superManifestUrl() is valid; explains a bad or missing location
    // in `errors` (no duplicates).
    bool checkLocations(QueryAPIErrorList& errors) const;

    QString remoteOverrideValue() const;
    QString manifestLocOverrideValue() const;
    QDir offlineFolder() const;

    int mode() const { return m_mode; }
    const QDir& contentDir() const { return m_contentDir; }

    const QLatin1String defaultRemoteUrl;
    const QLatin1String remoteOverrideVariable;
    const QLatin1String manifestLocOverrideVariable;

private:
    int m_mode;
    QDir m_contentDir;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
