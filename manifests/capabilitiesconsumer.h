#pragma once

#include "manifests/capabilities.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// A required capability set.
class CapabilitiesConsumer : public Capabilities
{
public:
    CapabilitiesConsumer() = default;
    explicit CapabilitiesConsumer(const QVector<QString>& texts);

    bool match(const Capabilities& other, const QStringList& types,
               const QVector<CapabilityDef>& definitions) const override;
    const QSet<QString>& provided() const override;
    const QSet<QString>& required() const override;
    // "Required capabilities: [a,c],[b]".
    QString text() const override;
    bool hasAny() const override;
    QVector<int> bspGenerations() const override;
};

// The requirements of a kind that has none.
const CapabilitiesConsumer& emptyCapabilitiesConsumer();

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
