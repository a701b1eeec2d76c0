#pragma once

#include <QIcon>
#include <QString>

// Registers the shared widgets' resource bundle (the 44 icons under
// ":/images/") and answers 1; usable from the static library, where Qt's
// automatic registration would be dropped by the linker.
int initSharedWidgetResourceData();
// Unregisters it again; answers 1.
int cleanupSharedWidgetResourceData();

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

// Registers the bundle the first time; later calls do nothing. The bundle is
// also registered at program start, but a widget built before that static
// initialisation has run still finds its icons.
void initSharedWidgetResources();

// The icon ":/images/<name>" of the bundle, registered first; decoded once
// per process.
QIcon sharedWidgetIcon(const QString& name);

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
