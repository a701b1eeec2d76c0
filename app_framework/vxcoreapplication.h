#pragma once

#include <QCoreApplication>

#include <memory>

namespace nimbar {
namespace config_toolkit {

class VxNbkEnv;

// The toolkit's console application object: like VxApplication it owns the
// environment bridge, so that tools and tests without a GUI can use it.
class VxCoreApplication : public QCoreApplication
{
    Q_OBJECT

public:
    VxCoreApplication(int& argc, char** argv);
    // Deletes the bridge (and with it the environment) before anything else.
    ~VxCoreApplication() override;

    VxNbkEnv* nbkEnv() const { return m_env.get(); }

private:
    std::unique_ptr<VxNbkEnv> m_env;
};

} // namespace config_toolkit
} // namespace nimbar
