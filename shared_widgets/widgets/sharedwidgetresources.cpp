#include "shared_widgets/widgets/sharedwidgetresources.h"

#include "configurator_core/notices/vxicons.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace; referencing the bundle's
// registration function also keeps its object file in the static library.
int initSharedWidgetResourceData()
{
    Q_INIT_RESOURCE(sharedwidgets);
    return 1;
}

int cleanupSharedWidgetResourceData()
{
    Q_CLEANUP_RESOURCE(sharedwidgets);
    return 1;
}

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

namespace {

bool resourcesRegistered = false;

// Registers the bundle at program start and unregisters it at exit.
struct SharedWidgetResourceRegistration
{
    SharedWidgetResourceRegistration() { initSharedWidgetResourceData(); }
    ~SharedWidgetResourceRegistration() { cleanupSharedWidgetResourceData(); }
} sharedWidgetResourceRegistration;

} // namespace

void initSharedWidgetResources()
{
    if (resourcesRegistered)
        return;
    resourcesRegistered = true;
    initSharedWidgetResourceData();
}

QIcon sharedWidgetIcon(const QString& name)
{
    initSharedWidgetResources();
    return nimbar::config_toolkit::resourceIcon(QStringLiteral(":/images/") + name);
}

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
