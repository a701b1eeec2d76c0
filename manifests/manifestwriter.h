#pragma once

#include "manifests/imanifestwriter.h"

#include <QByteArray>
#include <QString>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// The manifest writer: the local manifest set (format version 2.0) that a
// local-content load reads back into the same groups, items, dependencies
// and capability definitions. Keeps nothing between calls. Each file is
// replaced whole or not at all; the set as a whole is not atomic, and the
// super-manifest is written last.
class ManifestWriter : public IManifestWriter
{
public:
    ManifestWriter();
    ~ManifestWriter() override;

    void write(std::shared_ptr<ManifestDb> db, const QVector<CapabilityDef>& extraCapabilityDefs, const QDir& folder,
               QueryAPIErrorList* errors) override;

    // The documents, as written.
    static QByteArray appManifest(const ManifestDb& db);
    static QByteArray boardManifest(const ManifestDb& db);
    static QByteArray middlewareManifest(const ManifestDb& db);
    static QByteArray dependenciesManifest(const ManifestDb& db);
    static QByteArray capabilitiesManifest(const ManifestDb& db, const QVector<CapabilityDef>& extraCapabilityDefs);
    // The fixed 748 bytes that name the five other files.
    static QByteArray superManifest();

    // Value texts; any other value gives an empty text.
    static QString precedenceText(int precedence);
    static QString defaultLocationText(int location);
    static QString libTypeText(int libType);
    static QString flowVersionsText(const QVector<int>& flowVersions);

private:
    static void writeManifestFile(const QString& path, const QByteArray& bytes, QueryAPIErrorList* errors);
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
