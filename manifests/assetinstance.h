#pragma once

#include "manifests/instance.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// An asset folder found on disk (a library fetched into a project or a
// shared location). Its type is what tells it from a BSP instance.
class AssetInstance : public Instance
{
public:
    AssetInstance();
    QVariant emptyValue() const override;
    ~AssetInstance() override;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
