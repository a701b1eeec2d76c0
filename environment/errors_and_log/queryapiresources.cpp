#include "environment/errors_and_log/queryapiresources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace. Naming the bundle's
// initialiser also keeps its object file in links against this static library.
static void initQueryApiResourceBundle()
{
    Q_INIT_RESOURCE(nbkqueryapi);
}

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

int registerQueryApiResources()
{
    // Qt ignores a second registration of the same bundle. The bundle's own
    // static object unregisters it at program exit.
    initQueryApiResourceBundle();
    return 1;
}

namespace {
// Registered at program start for every program that links this unit.
const int resourcesRegistered = registerQueryApiResources();
} // namespace

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
