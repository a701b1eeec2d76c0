/*
 * Returns the organisation name, built on the first call and shared by every later one.
 */
#include "app_framework/vxorganization.h"

namespace nimbar {
namespace config_toolkit {

QString organizationName()
{
    static const QString name = QStringLiteral("Tessaro_Technologies_AG");
    return name;
}

} // namespace config_toolkit
} // namespace nimbar
