#include "app_framework/vxcoreapplication.h"

#include "app_framework/bridge/vxnbkenv.h"

namespace nimbar {
namespace config_toolkit {

VxCoreApplication::VxCoreApplication(int& argc, char** argv)
    : QCoreApplication(argc, argv)
{
    m_env = std::make_unique<VxNbkEnv>(argc, argv);
}

VxCoreApplication::~VxCoreApplication()
{
    // The bridge and its environment go before the QCoreApplication state.
    m_env.reset();
}

} // namespace config_toolkit
} // namespace nimbar
