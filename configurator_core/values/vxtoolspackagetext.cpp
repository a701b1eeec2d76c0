/*
 * One process-wide provider lives in a function-local static: setting replaces it, and each lookup
 * calls it.
 */
#include "configurator_core/values/vxtoolspackagetext.h"

#include <utility>

namespace nimbar {
namespace config_toolkit {

namespace {
VxToolsPackageTextProvider& provider()
{
    static VxToolsPackageTextProvider current;
    return current;
}
} // namespace

void setToolsPackageTextProvider(VxToolsPackageTextProvider newProvider)
{
    provider() = std::move(newProvider);
}

QString toolsPackageText(const QString& programId)
{
    const VxToolsPackageTextProvider& current = provider();
    // An empty std::function would throw when called, so without a provider the text is empty.
    return current ? current(programId) : QString();
}

} // namespace config_toolkit
} // namespace nimbar
