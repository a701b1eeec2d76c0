/*
 * Builds policy error notices: each pairs the policy error notice type with a newly allocated
 * generic location holding the given text and one property path, plus the message.
 */
#include "policy_model/vxpolicyerrornotice.h"

#include "configurator_core/notices/vxgenericlocation.h"
#include "configurator_core/notices/vxnoticetype.h"

namespace nimbar {
namespace security {

config_toolkit::VxNotice makeErrorNotice(const QString& propertyPath, const QString& locationText,
                                         const QString& message)
{
    return config_toolkit::VxNotice(
        config_toolkit::policyErrorNoticeType(),
        std::make_shared<config_toolkit::VxGenericLocation>(locationText, QStringList {propertyPath}), message);
}

} // namespace security
} // namespace nimbar
