#pragma once

#include "environment/packs_and_tools/inimbarrapackdb.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// The pack database the NBK_PACKS load step fills. A new one replaces the
// environment's at every run of that step; holders of an old one keep it
// unchanged.
class NimbarraPackDb : public INimbarraPackDb
{
public:
    std::shared_ptr<NimbarraPack> packByFeatureId(const QString& featureId) const override;
    std::shared_ptr<NimbarraPack> packByGuid(const QString& guid) const override;
    const QVector<std::shared_ptr<NimbarraPack>>& packs() const override { return m_packs; }
    int32_t count() const override { return m_packs.size(); }

    // Appends a shared copy; only the registry scan calls this.
    void addPack(const NimbarraPack& pack);

private:
    QVector<std::shared_ptr<NimbarraPack>> m_packs;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
