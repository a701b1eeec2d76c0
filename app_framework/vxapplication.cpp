#include "app_framework/vxapplication.h"

#include "app_framework/bridge/vxnbkenv.h"

#include <QFileOpenEvent>

namespace nimbar {
namespace config_toolkit {

VxApplication::VxApplication(int& argc, char** argv)
    : QApplication(argc, argv)
    , m_startDir(QDir::current())
{
    m_env = std::make_unique<VxNbkEnv>(argc, argv);
}

VxApplication::~VxApplication()
{
    // Explicit: the bridge and its environment go first, then the start
    // folder, then the QApplication state they may still have used.
    m_env.reset();
}

bool VxApplication::event(QEvent* event)
{
    if (event->type() == QEvent::FileOpen) {
        const QString file = static_cast<QFileOpenEvent*>(event)->file();
        // Relative names mean the folder the program was started in, not
        // whatever is current now.
        if (!file.isEmpty())
            emit openFile(m_startDir.absoluteFilePath(file));
    }
    return QApplication::event(event);
}

} // namespace config_toolkit
} // namespace nimbar
