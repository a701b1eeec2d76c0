#pragma once

#include "manifests/capabilities.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// A provided capability set.
class CapabilitiesProvider : public Capabilities
{
public:
    CapabilitiesProvider() = default;
    explicit CapabilitiesProvider(const QVector<QString>& texts);

    bool match(const Capabilities& other, const QStringList& types,
               const QVector<CapabilityDef>& definitions) const override;
    const QSet<QString>& provided() const override;
    const QSet<QString>& required() const override;
    // "Provided capabilities: x,y".
    QString text() const override;
    bool hasAny() const override;
    QVector<int> bspGenerations() const override;
};

// The provided capabilities of a kind that provides none.
const CapabilitiesProvider& emptyCapabilitiesProvider();

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
