#include "app_framework/utilities/toolkitresources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace; referencing the bundle's
// registration function also keeps its object file in the static library.
int initToolkitResourceData()
{
    Q_INIT_RESOURCE(toolkit);
    return 1;
}

int cleanupToolkitResourceData()
{
    Q_CLEANUP_RESOURCE(toolkit);
    return 1;
}

namespace {

// Registers the bundle at program start and unregisters it at exit.
struct ToolkitResourceRegistration
{
    ToolkitResourceRegistration() { initToolkitResourceData(); }
    ~ToolkitResourceRegistration() { cleanupToolkitResourceData(); }
} toolkitResourceRegistration;

} // namespace
