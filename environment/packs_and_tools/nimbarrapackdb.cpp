/*
 * Each lookup walks the packs in the order addPack appended them and returns the first exact
 * match, so with duplicates the earliest added wins. addPack stores a shared copy, leaving the
 * caller's pack apart.
 */
#include "environment/packs_and_tools/nimbarrapackdb.h"

#include "environment/packs_and_tools/nimbarrapack.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

std::shared_ptr<NimbarraPack> NimbarraPackDb::packByFeatureId(const QString& featureId) const
{
    for (const auto& pack : m_packs) {
        if (pack->featureId == featureId)
            return pack;
    }
    return nullptr;
}

std::shared_ptr<NimbarraPack> NimbarraPackDb::packByGuid(const QString& guid) const
{
    for (const auto& pack : m_packs) {
        if (pack->guid == guid)
            return pack;
    }
    return nullptr;
}

void NimbarraPackDb::addPack(const NimbarraPack& pack)
{
    m_packs.append(std::make_shared<NimbarraPack>(pack));
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
