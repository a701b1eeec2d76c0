#pragma once

#include <QString>
#include <QVector>

#include <cstdint>
#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class NimbarraPack;

// The installed technology packs, in the order the registry scan added
// them. Lookups compare exactly and return the first match.
class INimbarraPackDb
{
public:
    virtual ~INimbarraPackDb() = default;

    // Null when no pack has this feature id.
    virtual std::shared_ptr<NimbarraPack> packByFeatureId(const QString& featureId) const = 0;
    // Null when no pack has this guid.
    virtual std::shared_ptr<NimbarraPack> packByGuid(const QString& guid) const = 0;
    virtual const QVector<std::shared_ptr<NimbarraPack>>& packs() const = 0;
    virtual int32_t count() const = 0;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
