#pragma once

#include "manifests/capabilitydef.h"

#include <QDir>
#include <QVector>

#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class ManifestDb;
class QueryAPIErrorList;

// Writes a manifest database as a local manifest set;
// INimbarraEnv::createManifestWriter hands one out.
class IManifestWriter
{
public:
    virtual ~IManifestWriter() = default;

    // Writes the six files of the set into `folder`, which must exist: the
    // application, board, middleware, dependencies and capabilities manifests
    // and the super-manifest naming them. The database's capability
    // definitions come first, then those of `extraCapabilityDefs` whose token
    // is new. Each file that cannot be written adds one ERROR to `errors`;
    // the others are still written.
    virtual void write(std::shared_ptr<ManifestDb> db, const QVector<CapabilityDef>& extraCapabilityDefs,
                       const QDir& folder, QueryAPIErrorList* errors)
        = 0;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
