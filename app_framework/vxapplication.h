#pragma once

#include <QApplication>
#include <QDir>
#include <QString>

#include <memory>

namespace nimbar {
namespace config_toolkit {

class VxNbkEnv;

// The configurator's application object. It records the folder current at
// start-up and owns the environment bridge, which it creates from the same
// command line (the environment reads the "@" arguments from there).
class VxApplication : public QApplication
{
    Q_OBJECT

public:
    VxApplication(int& argc, char** argv);
    // Deletes the bridge (and with it the environment) before anything else.
    ~VxApplication() override;

    VxNbkEnv* nbkEnv() const { return m_env.get(); }
    const QDir& startDir() const { return m_startDir; }

    bool event(QEvent* event) override;

signals:
    // A file the operating system asked to open, absolute against startDir().
    void openFile(QString file);

private:
    QDir m_startDir;
    std::unique_ptr<VxNbkEnv> m_env;
};

} // namespace config_toolkit
} // namespace nimbar
