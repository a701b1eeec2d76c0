#include "configurator_core/log/vxlogcategory.h"

namespace nimbar {
namespace config_toolkit {

Q_LOGGING_CATEGORY(lcLocal, "LOCAL")

namespace {
// Builds the category during static initialisation, before main() runs, so it
// exists before any thread can race to create it.
[[maybe_unused]] const QLoggingCategory& s_localCategory = lcLocal();
} // namespace

} // namespace config_toolkit
} // namespace nimbar
