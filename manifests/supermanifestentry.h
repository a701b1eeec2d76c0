#pragma once

#include <QUrl>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// One manifest a super-manifest names, with its URLs as written there.
struct SuperManifestEntry
{
    QUrl manifestUrl; // always set
    QUrl dependencyUrl; // empty when the super-manifest names none
    QUrl capabilityUrl; // empty when the super-manifest names none

    bool operator==(const SuperManifestEntry& other) const
    {
        return manifestUrl == other.manifestUrl && dependencyUrl == other.dependencyUrl
            && capabilityUrl == other.capabilityUrl;
    }
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
