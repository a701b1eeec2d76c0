#include "manifests/assetinstance.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

AssetInstance::AssetInstance() = default;

QVariant AssetInstance::emptyValue() const
{
    return QVariant();
}

AssetInstance::~AssetInstance() = default;

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
